// The grid's widget: a table view over DBGridModel whose current row is always the data set's
// current row, with the grid's keys, clicks and in-place editor.
//
// Every change of the data set is made here, directly from an event handler (key, mouse,
// focus), never from a slot inside the toolkit's model/view machinery. Each handler is the
// boundary: what a refused operation raises is handed to the application's error handling
// (DeliverEvent) before it could reach the toolkit's frames, with the view unchanged: the view
// follows the data set only through the notifications it relays (On*), which run after a change
// has succeeded. A table that cannot be modified is still asked for the change a key means, so
// that its refusal, with its reason, reaches the person.
//
// The editor's text is written to its field as it is typed, whenever it converts, so every
// operation that settles the row (a navigator button too) sees what the person typed. Leaving
// the cell writes it once more and reports a text that does not convert, with the editor kept
// open on the person's text.
//
// The model is a window of a screenful of rows (DBGridModel), so that nothing the toolkit keeps
// grows with the table: the view moves the window as it scrolls, its vertical scroll bar counts
// view rows, and the toolkit's own vertical scrolling is kept at the window's top.
//
// Assistive technology sees a table named after the data set's source (SourceName), and the
// editor as editable text named after its column; GridAccessibility tells it the current cell
// and the row's state.
//
// Threads: the GUI thread only, as every widget.
#pragma once

#include <QPointer>
#include <QTableView>

#include <memory>

#include "platform/data/TDataSet.h"
#include "platform/data/Value.h"

namespace qv {

class DBGridEditor;
class DBGridIndicator;
class DBGridModel;
class GridAccessibility;
class TDataLink;

class DBGridView : public QTableView {
    Q_OBJECT

  public:
    explicit DBGridView(const TDataLink* link, QWidget* parent = nullptr);
    ~DBGridView() override;

    // The link is gone (its grid is being destroyed): the view shows nothing more.
    void Detach();

    DBGridModel& GridModel() const noexcept { return *model_; }
    DBGridIndicator& Indicator() const noexcept { return *indicator_; }
    // The open in-place editor, or nullptr.
    DBGridEditor* Editor() const noexcept;
    int CurrentColumn() const noexcept { return column_; }
    GridAccessibility& Accessibility() const noexcept { return *accessibility_; }
    // Where a view row's cell is in the viewport, whether or not the row is in the window.
    QRect CellRect(int viewRow, int column) const;

    // Notifications of the data link.
    void OnActiveChanged();
    void OnStateChanged();
    void OnDataChanged();
    void OnFieldChanged(int fieldIndex);
    // Writes an open editor's text into the pending row when the field does not hold it yet (a
    // text that did not convert as it was typed); raises what the field raises, editor kept.
    void FlushEditor();
    void OnRowMoved(int from, int to);
    // Rows read in the background were appended: the scroll range grows, the current row and
    // the rows shown stay where they are. While the table is still being read, the pointer over
    // the grid is the busy one that still lets the grid be used, from the grid's first paint on
    // (the pointer's images are read from the desktop's theme, which the first rows shown do
    // not wait for).
    void OnRowsArrived();
    // A post is being refused for this field: its column becomes the current one and the grid
    // takes the focus (the editor's text is already in the pending row).
    void OnFocusField(int fieldIndex);

    // Sizes the rows from the cells' font and the columns from the fields' display widths.
    void ApplyMetrics();

  protected:
    // The open editor's keys come here first (see DBGridEditor): the grid's keys are handled
    // here and the editor never sees them; a first change of the text while the row is browsed
    // puts the row into edit state, or is dropped when that is refused.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

  private:
    // The grid's key handling, for the view's keys and the editor's grid keys. Errors of the
    // data set propagate to the caller, which delivers them. MoveKey and EditKey take the keys
    // that move and those that edit, and return whether they took it.
    void HandleKey(QKeyEvent* event);
    bool MoveKey(QKeyEvent* event);
    bool EditKey(QKeyEvent* event);
    // The editor's key before the editor sees it; true when the key goes no further.
    bool FilterEditorKey(QKeyEvent* event);
    // Puts the current row into edit state for a first change of the editor's text (the data
    // source's auto-edit); false when that does not happen.
    bool BeginEditing();
    // A press on a cell (column -1: on the indicator, keeping the column): settles the pending
    // row and moves there; raises and stays when the row is refused.
    void PressCell(int row, int column);
    // Called when the focus moved away from the view or its editor: leaving the grid while a
    // new row is pending and untouched drops that row.
    void FocusMoved();
    void ShowReading();  // the pointer over the cells: busy while rows arrive
    TDataSet* DataSet() const noexcept;
    bool Pending() const noexcept;
    // Brings the current row into the window, then shows it as current.
    void SyncCurrent();
    // Shows the current cell as selected, where the window is.
    void ShowCurrent();
    // The window of rows (see DBGridModel): sized to the viewport, moved a row at a time, with
    // the vertical scroll bar in view rows.
    int RowHeight() const;
    void FitWindow();
    int LastTop() const;  // the last first row that still fills the viewport
    void UpdateRowScrollBar();
    void ShowRowsFrom(int top);
    void ScrollToRow(int row);
    void SetCurrentColumn(int column);
    bool MoveRows(int distance, bool appendAtEnd);
    void MoveAcross(int direction);
    // True when there is a current row to edit; on an empty table that can be modified, starts
    // the new row first. False (nothing changed) otherwise. Callers check the column first.
    bool EnsureCurrentRow();
    // On a data set that cannot be modified, asks it to edit anyway: it raises, saying why.
    void RefuseIfUnmodifiable();
    void TypeText(const QString& text);
    // Puts the current cell's text on the clipboard (Ctrl+C outside the editor).
    void CopyCell() const;
    // Opens the editor on the current cell; a text longer than the editor holds is refused
    // (RefuseTooLongToEdit), as the editor would cut it and lose the rest.
    void OpenEditor();
    static void RefuseTooLongToEdit(const TDataSet& ds, int column);
    void CommitEditor();
    void CloseEditor();
    void PlaceEditor();
    void Escape();
    void InsertRow();
    void DeleteRow();
    int PageRows() const;
    void BuildColumns();
    void WriteEditorText(const QString& text);
    // Names the view, for assistive technology, after the source of its rows (a table).
    void UpdateAccessibleName();
    // Tells assistive technology that the row's header may now say another state.
    void AnnounceRowState(int row);

    const TDataLink* link_;
    DBGridModel* model_;
    DBGridIndicator* indicator_;
    std::unique_ptr<GridAccessibility> accessibility_;
    QPointer<DBGridEditor> editor_;
    QString editorOpenText_;  // the cell's text when the editor opened
    Value editorOpenValue_;   // and its value, which the first Escape restores
    int column_ = 0;
    bool writing_ = false;        // the view itself is writing a field value
    int fullRows_ = 1;            // rows the viewport shows whole
    bool adjustingRows_ = false;  // the view itself is setting the vertical scroll bar
    bool painted_ = false;        // the viewport has been painted (the busy pointer may show)
};

}  // namespace qv
