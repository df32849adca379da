#include "platform/ui/DBGridView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/data/TDataLink.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/DBGridEditor.h"
#include "platform/ui/DBGridIndicator.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/GridAccessibility.h"
#include "platform/ui/TControl.h"

namespace qv {

namespace {

constexpr int kCellMargin = 4;        // design pixels on either side of a cell's text
constexpr int kRowPadding = 3;        // design pixels added to the text height of a row
constexpr int kNarrowestColumn = 24;  // design pixels
// The longest text the in-place editor holds: the toolkit's line editor cuts a longer one to
// this many UTF-16 units, and lays out all of it at every key.
constexpr int kLongestEditedText = 32767;

// Sets a flag for the life of a scope, then gives it back what it held.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
    const bool before_;
};

}  // namespace

DBGridView::DBGridView(const TDataLink* link, QWidget* parent)
    : QTableView(parent),
      link_(link),
      model_(new DBGridModel(link, this)),
      accessibility_(std::make_unique<GridAccessibility>(GridAccessibility::Grid{
          *this, *model_, [this] { return column_; }, [this] { return Editor(); }})) {
    indicator_ = new DBGridIndicator(*model_, this);
    setVerticalHeader(indicator_);
    connect(indicator_, &DBGridIndicator::RowPressed, this,
            [this](int row) { DeliverEvent([this, row] { PressCell(row, -1); }); });
    setModel(model_);

    setEditTriggers(QAbstractItemView::NoEditTriggers);  // the view opens its own editor
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the window moves a row at a time
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setSectionsMovable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(titles, &QHeaderView::sectionResized, this,
            [this] { DeliverEvent([this] { PlaceEditor(); }); });

    ApplyMetrics();
    FitWindow();
    SyncCurrent();
}

DBGridView::~DBGridView() = default;

void DBGridView::Detach() {
    CloseEditor();
    link_ = nullptr;
    model_->Detach();
}

DBGridEditor* DBGridView::Editor() const noexcept {
    return editor_.data();
}

TDataSet* DBGridView::DataSet() const noexcept {
    return link_ != nullptr ? model_->DataSet() : nullptr;
}

bool DBGridView::Pending() const noexcept {
    const TDataSet* ds = DataSet();
    return ds != nullptr &&
           (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

// ---- notifications -------------------------------------------------------------------------

void DBGridView::OnActiveChanged() {
    UpdateAccessibleName();
    CloseEditor();
    if (model_->Refresh() == DBGridModel::Change::Reset) {
        BuildColumns();
    }
    FitWindow();
    SyncCurrent();
    ShowReading();
}

void DBGridView::OnRowsArrived() {
    model_->AppendArrivedRows();
    UpdateRowScrollBar();
    ShowReading();
}

void DBGridView::ShowReading() {
    const TDataSet* ds = DataSet();
    if (ds != nullptr && ds->Reading()) {
        if (painted_) {
            viewport()->setCursor(Qt::BusyCursor);
        }
    } else {
        viewport()->unsetCursor();
    }
}

void DBGridView::UpdateAccessibleName() {
    const TDataSet* ds = link_ != nullptr ? link_->DataSet() : nullptr;
    setAccessibleName(ds != nullptr ? QString::fromStdString(ds->SourceName()) : QString());
}

void DBGridView::OnStateChanged() {
    if (!Pending()) {
        CloseEditor();
    }
    indicator_->viewport()->update();
    if (const TDataSet* ds = DataSet()) {
        AnnounceRowState(ds->RecNo());
    }
    accessibility_->StateChanged();
}

void DBGridView::OnDataChanged() {
    // Rows were added, removed or replaced: the editor's cell may now be another row's.
    CloseEditor();
    if (model_->Refresh() == DBGridModel::Change::Reset) {
        BuildColumns();
    }
    FitWindow();
    SyncCurrent();
}

void DBGridView::OnFieldChanged(int fieldIndex) {
    TDataSet* ds = DataSet();
    if (ds == nullptr) {
        return;
    }
    model_->RefreshCell(ds->RecNo(), fieldIndex);
    if (editor_ && !writing_ && fieldIndex == column_) {
        editor_->ShowText(QString::fromStdString(ds->Field(fieldIndex).AsString()));
    }
}

void DBGridView::OnRowMoved(int from, int to) {
    if (from != to) {
        CloseEditor();  // a move that changed only a position flag leaves the cell as it is
    }
    SyncCurrent();
    if (from != to) {
        AnnounceRowState(from);
        AnnounceRowState(to);
    }
}

void DBGridView::AnnounceRowState(int row) {
    // The row header's name is the row's state (DBGridModel); a screen reader keeps names it
    // has read until it is told they changed.
    const int columns = model_->columnCount();
    if (!QAccessible::isActive() || row < 0 || row >= model_->Rows() || columns == 0) {
        return;
    }
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    // The table's children go row by row, the title row first, each row led by its header; its
    // rows are those of the window.
    const int shown = row - model_->Top();
    if (shown < 0 || shown >= model_->rowCount()) {
        return;
    }
    QAccessibleInterface* header =
        table != nullptr ? table->child((shown + 1) * (columns + 1)) : nullptr;
    if (header != nullptr && header->role() == QAccessible::RowHeader) {
        QAccessibleEvent event(header, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void DBGridView::OnFocusField(int fieldIndex) {
    if (DataSet() == nullptr || fieldIndex < 0 || fieldIndex >= model_->columnCount()) {
        return;
    }
    if (fieldIndex != column_) {
        CloseEditor();  // the row was asked for what it held before the check
    }
    SetCurrentColumn(fieldIndex);
    if (editor_) {
        editor_->setFocus(Qt::OtherFocusReason);  // open on that field
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void DBGridView::SyncCurrent() {
    const TDataSet* ds = DataSet();
    const int row = ds != nullptr ? ds->RecNo() : -1;
    if (row >= 0 && row < model_->Rows()) {
        ScrollToRow(row);
    }
    ShowCurrent();
}

void DBGridView::ShowCurrent() {
    const TDataSet* ds = DataSet();
    const int row = ds != nullptr ? ds->RecNo() : -1;
    const int columns = model_->columnCount();
    if (columns > 0) {
        column_ = std::clamp(column_, 0, columns - 1);
    }
    const QModelIndex cell = model_->CellIndex(row, column_);
    if (!cell.isValid() || columns == 0) {
        selectionModel()->clear();  // the current row is outside the window
    } else if (selectionModel()->currentIndex() != cell || !selectionModel()->isSelected(cell)) {
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    }
    if (cell.isValid()) {
        scrollTo(cell);  // across: the rows are in the window already
    }
    indicator_->viewport()->update();
    PlaceEditor();
}

// ---- the window of rows --------------------------------------------------------------------

int DBGridView::RowHeight() const {
    return std::max(1, indicator_->defaultSectionSize());
}

QRect DBGridView::CellRect(int viewRow, int column) const {
    // As the toolkit's cells: the grid line at the right and the bottom is not the cell's.
    const int grid = showGrid() ? 1 : 0;
    const int height = RowHeight();
    return QRect(columnViewportPosition(column), (viewRow - model_->Top()) * height,
                 columnWidth(column) - grid, height - grid);
}

void DBGridView::FitWindow() {
    const int height = RowHeight();
    const int viewportHeight = std::max(0, viewport()->height());
    fullRows_ = std::max(1, viewportHeight / height);
    const int shown = std::max(1, (viewportHeight + height - 1) / height);  // the last in part
    model_->SetWindow(std::clamp(model_->Top(), 0, LastTop()), shown);
    UpdateRowScrollBar();
}

int DBGridView::LastTop() const {
    return std::max(0, model_->Rows() - fullRows_);
}

void DBGridView::UpdateRowScrollBar() {
    FlagScope adjusting(adjustingRows_);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, LastTop());
    bar->setPageStep(fullRows_);
    bar->setSingleStep(1);
    bar->setValue(model_->Top());
    // The toolkit scrolls within its model; the window is its model, always shown from its top.
    indicator_->setOffset(0);
}

void DBGridView::ShowRowsFrom(int top) {
    top = std::clamp(top, 0, LastTop());
    if (top != model_->Top()) {
        model_->SetWindow(top, model_->rowCount() > 0 ? model_->rowCount() : 1);
        viewport()->update();
        indicator_->viewport()->update();
    }
    UpdateRowScrollBar();
}

void DBGridView::ScrollToRow(int row) {
    const int top = model_->Top();
    if (row < top) {
        ShowRowsFrom(row);
    } else if (row >= top + fullRows_) {
        ShowRowsFrom(row - fullRows_ + 1);
    } else {
        UpdateRowScrollBar();
    }
}

void DBGridView::SetCurrentColumn(int column) {
    column_ = column;
    SyncCurrent();
}

// ---- metrics -------------------------------------------------------------------------------

void DBGridView::ApplyMetrics() {
    const int rowHeight = QFontMetrics(font()).height() + TControl::Scale(kRowPadding);
    indicator_->setMinimumSectionSize(1);
    indicator_->setDefaultSectionSize(rowHeight);
    BuildColumns();
}

void DBGridView::BuildColumns() {
    const TDataSet* ds = DataSet();
    if (ds == nullptr) {
        return;
    }
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    const int margin = 2 * TControl::Scale(kCellMargin);
    // No column wider than the grid's client area, so every column can be brought into view.
    const int widest = std::max(TControl::Scale(kNarrowestColumn * 4),
                                width() - indicator_->sizeHint().width() - 2 * frameWidth() -
                                    verticalScrollBar()->sizeHint().width());
    for (int i = 0; i < ds->FieldCount() && i < model_->columnCount(); ++i) {
        const TField& field = ds->Field(i);
        const int byValue = field.DisplayWidth() * cells.averageCharWidth() + margin;
        const int byTitle =
            titles.horizontalAdvance(QString::fromStdString(field.DisplayLabel())) + margin;
        const int w =
            std::clamp(std::max(byValue, byTitle), TControl::Scale(kNarrowestColumn), widest);
        horizontalHeader()->resizeSection(i, w);
    }
}

int DBGridView::PageRows() const {
    return std::max(1, viewport()->height() / RowHeight());
}

// ---- keys ----------------------------------------------------------------------------------

void DBGridView::keyPressEvent(QKeyEvent* event) {
    DeliverEvent([this, event] { HandleKey(event); });
}

void DBGridView::HandleKey(QKeyEvent* event) {
    event->accept();
    if (!editor_ && event->matches(QKeySequence::Copy)) {
        CopyCell();  // with the editor open, the editor copies its selection
        return;
    }
    if (MoveKey(event) || EditKey(event)) {
        return;
    }
    if (DBGridEditor::TypesText(*event)) {
        TypeText(event->text());
        return;
    }
    event->ignore();  // not the grid's: let the form's shortcuts see it
}

bool DBGridView::MoveKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    TDataSet* ds = DataSet();
    switch (event->key()) {
        case Qt::Key_Up:
            CommitEditor();
            MoveRows(-1, false);
            return true;
        case Qt::Key_Down:
            CommitEditor();
            MoveRows(1, true);
            return true;
        case Qt::Key_PageUp:
            CommitEditor();
            MoveRows(-PageRows(), false);
            return true;
        case Qt::Key_PageDown:
            CommitEditor();
            MoveRows(PageRows(), false);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (ctrl && ds != nullptr) {
                CommitEditor();
                if (event->key() == Qt::Key_Home) {
                    ds->First();
                } else {
                    ds->Last();
                }
            } else if (plain && !editor_) {
                SetCurrentColumn(event->key() == Qt::Key_Home ? 0 : model_->columnCount() - 1);
            }
            return true;
        case Qt::Key_Left:
            if (!editor_ && column_ > 0) {
                SetCurrentColumn(column_ - 1);
            }
            return true;
        case Qt::Key_Right:
            if (!editor_ && column_ < model_->columnCount() - 1) {
                SetCurrentColumn(column_ + 1);
            }
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Shift+Tab arrives as Backtab on most keyboards, as Tab with Shift on others.
            const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
            if (mods & Qt::ControlModifier) {
                CommitEditor();
                QWidget::focusNextPrevChild(!back);  // leaves the grid
                return true;
            }
            MoveAcross(back ? -1 : 1);
            return true;
        }
        default:
            return false;
    }
}

bool DBGridView::EditKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editor_) {
                CommitEditor();
            } else {
                OpenEditor();
            }
            return true;
        case Qt::Key_F2:
            if (!editor_) {
                OpenEditor();
            }
            return true;
        case Qt::Key_Escape:
            Escape();
            return true;
        case Qt::Key_Insert:
            if (mods == Qt::NoModifier) {
                InsertRow();
                return true;
            }
            return false;
        case Qt::Key_Delete:
            if (mods == Qt::ControlModifier) {
                DeleteRow();
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool DBGridView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Paint && !painted_) {
        // The busy pointer only after this first paint: setting it reads its images from the
        // desktop's theme, which would keep the first rows from the screen for a few ms.
        painted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ShowReading(); }, Qt::QueuedConnection);
    }
    return handled;
}

bool DBGridView::eventFilter(QObject* watched, QEvent* event) {
    if (editor_ && watched == editor_.data() && event->type() == QEvent::KeyPress) {
        return FilterEditorKey(static_cast<QKeyEvent*>(event));
    }
    return QTableView::eventFilter(watched, event);
}

bool DBGridView::FilterEditorKey(QKeyEvent* event) {
    if (DBGridEditor::IsGridKey(*event)) {
        DeliverEvent([this, event] { HandleKey(event); });
        return true;
    }
    if (editor_->isReadOnly() && DBGridEditor::ChangesText(*event)) {
        bool editing = false;
        DeliverEvent([this, &editing] { editing = BeginEditing(); });
        if (!editing || !editor_) {
            event->accept();
            return true;
        }
        editor_->setReadOnly(false);
    }
    return false;  // the editor's own handling; a change of its text comes back as textEdited
}

void DBGridView::CopyCell() const {
    const TDataSet* ds = DataSet();
    if (ds == nullptr || ds->RecNo() < 0 || column_ >= model_->columnCount()) {
        return;
    }
    // The cell's text as shown: a NULL value copies as an empty text.
    // A long text copies whole, not as the cell shows its start.
    QGuiApplication::clipboard()->setText(QString::fromStdString(ds->Field(column_).AsString()));
}

void DBGridView::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed by an input method (a dead key and a letter) starts editing as a key does.
    event->accept();
    if (!event->commitString().isEmpty()) {
        DeliverEvent([this, event] { TypeText(event->commitString()); });
    }
}

bool DBGridView::MoveRows(int distance, bool appendAtEnd) {
    TDataSet* ds = DataSet();
    if (ds == nullptr || distance == 0) {
        return false;
    }
    const int before = ds->RecNo();
    if (ds->State() == DataSetState::Insert && !ds->Modified()) {
        // An untouched new row: leaving it drops it; below it there is nothing to add.
        const int last = ds->ViewCount() - 1;
        if (distance > 0 && before >= last && !ds->Reading()) {
            return false;
        }
        // Rows still arriving lie below the last one shown: the move waits for them.
        const int target = ds->Reading() && distance > 0
                               ? static_cast<int>(std::min<long long>(
                                     static_cast<long long>(before) + distance, INT_MAX))
                               : std::clamp(before + distance, 0, last);
        if (target != before) {
            ds->MoveTo(target);
        } else {
            ds->Cancel();
        }
        return ds->RecNo() != before;
    }
    const int moved = ds->MoveBy(distance);
    if (appendAtEnd && distance > 0 && moved < distance && ds->Eof()) {
        ds->Append();  // refused, with its reason, on a table that cannot be modified
        return true;
    }
    return moved != 0;
}

void DBGridView::MoveAcross(int direction) {
    CommitEditor();
    const int last = model_->columnCount() - 1;
    if (last < 0) {
        return;
    }
    if (direction > 0) {
        if (column_ < last) {
            SetCurrentColumn(column_ + 1);
        } else if (MoveRows(1, true)) {
            SetCurrentColumn(0);
        }
    } else {
        if (column_ > 0) {
            SetCurrentColumn(column_ - 1);
        } else if (MoveRows(-1, false)) {
            SetCurrentColumn(last);
        }
    }
}

void DBGridView::InsertRow() {
    TDataSet* ds = DataSet();
    if (ds == nullptr) {
        return;
    }
    CommitEditor();
    ds->Insert();  // refused, with its reason, on a table that cannot be modified
}

void DBGridView::DeleteRow() {
    TDataSet* ds = DataSet();
    if (ds == nullptr || ds->IsEmpty()) {
        return;
    }
    if (!ds->CanModify()) {
        ds->Delete();  // refused with its reason: nothing to confirm
        return;
    }
    if (!ConfirmDelete(this)) {
        return;
    }
    ds = DataSet();  // the box ran an event loop: look again
    if (ds == nullptr || ds->IsEmpty()) {
        return;
    }
    CloseEditor();
    ds->Delete();
}

void DBGridView::Escape() {
    TDataSet* ds = DataSet();
    if (editor_ && editor_->text() != editorOpenText_) {
        // First Escape: the cell goes back to what it held when the editor opened.
        editor_->setText(editorOpenText_);
        editor_->selectAll();
        if (ds != nullptr && Pending() && !(ds->FieldValue(column_) == editorOpenValue_)) {
            FlagScope writing(writing_);
            ds->SetFieldValue(column_, editorOpenValue_);
        }
        return;
    }
    CloseEditor();
    if (Pending()) {
        const GridAccessibility::Cancelling said(*accessibility_);
        ds->Cancel();
    }
}

// ---- the in-place editor -------------------------------------------------------------------

bool DBGridView::BeginEditing() {
    TDataSet* ds = DataSet();
    if (ds == nullptr || !model_->ColumnEditable(column_)) {
        return false;
    }
    if (Pending()) {
        return true;
    }
    TDataSource* source = link_->DataSource();
    return source != nullptr && source->Edit();
}

bool DBGridView::EnsureCurrentRow() {
    TDataSet* ds = DataSet();
    if (ds == nullptr) {
        return false;
    }
    if (ds->RecNo() >= 0) {
        return true;
    }
    // No current row: only an empty table that can be modified gets one, through the data
    // source's auto-edit (Edit on an empty table starts a new row as Insert does).
    if (!ds->IsEmpty() || !BeginEditing()) {
        return false;
    }
    ds = DataSet();
    return ds != nullptr && ds->RecNo() >= 0;
}

void DBGridView::RefuseIfUnmodifiable() {
    TDataSet* ds = DataSet();
    if (ds != nullptr && !ds->CanModify()) {
        ds->Edit();  // raises, saying why the table cannot be changed
    }
}

void DBGridView::TypeText(const QString& text) {
    RefuseIfUnmodifiable();
    if (!model_->ColumnEditable(column_) || !EnsureCurrentRow()) {
        return;
    }
    if (!editor_) {
        RefuseTooLongToEdit(*DataSet(), column_);  // before the row goes into edit state
        if (!BeginEditing()) {
            return;
        }
        OpenEditor();
        if (!editor_) {
            return;
        }
    } else {
        if (editor_->isReadOnly()) {
            if (!BeginEditing()) {
                return;
            }
            editor_->setReadOnly(false);
        }
        editor_->setFocus(Qt::OtherFocusReason);
    }
    editor_->InsertText(text);  // replaces the selected text; cut to the field's size
}

void DBGridView::OpenEditor() {
    if (editor_) {
        return;
    }
    RefuseIfUnmodifiable();
    if (!model_->ColumnEditable(column_) || !EnsureCurrentRow()) {
        return;
    }
    TDataSet* ds = DataSet();
    const TField& field = ds->Field(column_);
    RefuseTooLongToEdit(*ds, column_);
    auto* editor = new DBGridEditor(viewport());
    editor_ = editor;
    editor->installEventFilter(this);
    editor->setFont(font());
    editor->SetCharacterLimit(field.MaxTextLength());
    editorOpenValue_ = field.AsValue();
    editorOpenText_ = QString::fromStdString(field.Text(editorOpenValue_));
    editor->ShowText(editorOpenText_);
    editor->setAlignment(
        model_->Cell(ds->RecNo(), column_, Qt::TextAlignmentRole).value<Qt::Alignment>());
    editor->setReadOnly(!Pending());
    connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        DeliverEvent([this, &text] { WriteEditorText(text); });
    });
    connect(editor, &DBGridEditor::FocusLeft, this,
            [this] { DeliverEvent([this] { FocusMoved(); }); });
    editor->setAccessibleName(QString::fromStdString(field.DisplayLabel()));  // the column
    editor->setAccessibleDescription(
        model_->data(model_->index(ds->RecNo(), column_), Qt::AccessibleDescriptionRole)
            .toString());
    PlaceEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

void DBGridView::RefuseTooLongToEdit(const TDataSet& ds, int column) {
    if (ds.RecNo() < 0) {
        return;  // a new row starts empty
    }
    // Read no further than the limit: the value may be hundreds of megabytes.
    const Value start = ds.ViewValue(ds.RecNo(), column, kLongestEditedText + 1);
    if (!start.IsText() || QString::fromStdString(start.Text()).size() <= kLongestEditedText) {
        return;
    }
    throw EDatabaseError(words::TooLongToEdit(ds.Field(column).DisplayLabel(), kLongestEditedText));
}

void DBGridView::WriteEditorText(const QString& text) {
    // As the text is typed: written whenever it converts, so a settling move or a post sees it.
    // A text that does not convert yet (a lone "-") waits for the cell to be left, which reports.
    TDataSet* ds = DataSet();
    if (ds == nullptr || !Pending() || !model_->ColumnEditable(column_)) {
        return;
    }
    const TField& field = ds->Field(column_);
    if (text == editorOpenText_) {
        // Typed back to what was shown: the value as it was, byte for byte (a stored text that
        // is not valid UTF-8 shows a replacement character, which would be written otherwise).
        FlagScope writing(writing_);
        ds->SetFieldValue(column_, editorOpenValue_);
        return;
    }
    Value value;
    try {
        value = field.Parse(text.toStdString());
    } catch (const EConvertError&) {
        return;
    } catch (const EDatabaseError&) {
        return;
    }
    FlagScope writing(writing_);
    ds->SetFieldValue(column_, std::move(value));
}

void DBGridView::FlushEditor() {
    TDataSet* ds = DataSet();
    if (!editor_ || writing_ || ds == nullptr || !Pending() || !model_->ColumnEditable(column_)) {
        return;
    }
    const TField& field = ds->Field(column_);
    const QString text = editor_->text();
    if (text == QString::fromStdString(field.AsString())) {
        return;
    }
    FlagScope writing(writing_);
    ds->Field(column_).SetAsString(text.toStdString());
}

void DBGridView::CommitEditor() {
    if (!editor_) {
        return;
    }
    TDataSet* ds = DataSet();
    if (ds != nullptr && Pending() && editor_->text() != editorOpenText_) {
        FlagScope writing(writing_);
        ds->Field(column_).SetAsString(editor_->text().toStdString());  // raises: editor stays
    }
    CloseEditor();
}

void DBGridView::CloseEditor() {
    if (!editor_) {
        return;
    }
    DBGridEditor* editor = editor_.data();
    editor_ = nullptr;
    editor->disconnect(this);
    editor->removeEventFilter(this);
    if (editor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);  // before hiding, so the focus stays in the grid
    }
    editor->hide();
    editor->deleteLater();  // may be inside the editor's own key handler
}

void DBGridView::PlaceEditor() {
    const TDataSet* ds = DataSet();
    if (!editor_ || ds == nullptr || ds->RecNo() < 0) {
        return;
    }
    editor_->setGeometry(CellRect(ds->RecNo(), column_));
}

// ---- mouse and focus -----------------------------------------------------------------------

void DBGridView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (!cell.isValid() || DataSet() == nullptr) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    const int row = model_->Top() + cell.row();
    DeliverEvent([this, row, cell] { PressCell(row, cell.column()); });
}

void DBGridView::PressCell(int row, int column) {
    TDataSet* ds = DataSet();
    if (ds == nullptr || row < 0 || row >= model_->Rows()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    CommitEditor();
    setFocus(Qt::MouseFocusReason);
    if (row != ds->RecNo()) {
        ds->MoveTo(row);  // settles the pending row; raises and stays when refused
    }
    SetCurrentColumn(column >= 0 ? column : column_);
}

void DBGridView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        event->accept();  // no drag selection: the current row is the data set's
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DBGridView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void DBGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QModelIndex cell = indexAt(event->position().toPoint());
    const TDataSet* ds = DataSet();
    if (event->button() == Qt::LeftButton && cell.isValid() && ds != nullptr &&
        model_->Top() + cell.row() == ds->RecNo()) {
        DeliverEvent([this, cell] {
            SetCurrentColumn(cell.column());
            OpenEditor();
        });
    }
}

void DBGridView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    DeliverEvent([this] {
        SyncCurrent();
        if (editor_) {
            editor_->setFocus(Qt::OtherFocusReason);
        } else {
            accessibility_->FocusCurrentCell();
        }
    });
}

void DBGridView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    DeliverEvent([this] { FocusMoved(); });
}

void DBGridView::FocusMoved() {
    const QWidget* now = QApplication::focusWidget();
    if (now == nullptr || now == this || isAncestorOf(now) || now->window() != window()) {
        return;  // still in the grid, or the window only lost activation
    }
    TDataSet* ds = DataSet();
    if (ds != nullptr && ds->State() == DataSetState::Insert && !ds->Modified()) {
        CloseEditor();
        ds->Cancel();
    }
}

// ---- geometry ------------------------------------------------------------------------------

void DBGridView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        DeliverEvent([this] { ApplyMetrics(); });  // the cells' font, set here or the form's
    }
}

void DBGridView::scrollContentsBy(int dx, int /*dy*/) {
    // Across, the toolkit scrolls its columns. Down, the scroll bar counts view rows and the
    // window moves to its value; the toolkit's own scrolling within the window is undone.
    if (dx != 0) {
        QTableView::scrollContentsBy(dx, 0);
    }
    if (!adjustingRows_ && verticalScrollBar()->value() != model_->Top()) {
        DeliverEvent([this] {
            ShowRowsFrom(verticalScrollBar()->value());
            ShowCurrent();
        });
    }
    DeliverEvent([this] { PlaceEditor(); });
}

void DBGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Only across: a row is brought into view by moving the window (ScrollToRow).
    {
        FlagScope adjusting(adjustingRows_);
        QTableView::scrollTo(index, hint);
    }
    UpdateRowScrollBar();
}

void DBGridView::updateGeometries() {
    {
        FlagScope adjusting(adjustingRows_);
        QTableView::updateGeometries();
    }
    DeliverEvent([this] {
        FitWindow();
        PlaceEditor();
    });
}

}  // namespace qv
