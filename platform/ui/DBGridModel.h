// The grid's table model: a window of the rows and fields of the data set behind a data link,
// read on demand.
//
// The model shows the toolkit only the view rows the grid has room for: model row r is the data
// set's view row Top() + r. The toolkit's views keep state for every row of their model (a
// header entry, a position), which at millions of rows costs as much memory and time as the
// rows themselves; a window of a screenful keeps all of it as small as the screen. The view
// moves the window (SetWindow) as it scrolls, and keeps the scroll range in view rows itself.
//
// The model reads nothing ahead: data() asks the data set for one value of one view row, so a
// view that paints only its window reads only those. Row and column counts are cached and
// change only inside the begin/end signals the model sends, so a view never sees a count that
// disagrees with the signals it has received. Refresh() brings the model in line with the data
// set after a notification: a change of every cell of the window (and its size, when the rows
// no longer fill it), and a reset when the field list or the open state changed.
//
// A long text is shown by its first kShownCharacters characters, up to its first line break:
// no more fits in a cell, and laying out or eliding a text of millions of characters at every
// paint would hold the window for seconds.
//
// For assistive technology (Qt::AccessibleTextRole) a cell holding NULL, blank on screen, reads
// as "no value" (texts::NoValue), a cell is described (Qt::AccessibleDescriptionRole) by its
// column, its row's position and, on the current row, the row's state (GridAccessibility), and
// the indicator's header of the current row names the row's state as its glyph shows it; the
// other rows' headers have no name.
#pragma once

#include <QAbstractTableModel>

#include "platform/data/TDataSet.h"

namespace qv {

class TDataLink;

// The most characters of a text a cell shows.
inline constexpr int kShownCharacters = 1000;

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit DBGridModel(const TDataLink* link, QObject* parent = nullptr);

    // The link is gone: the model becomes empty and reads nothing more.
    void Detach();

    // The rows of the window (model rows), and the columns.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every view row of the data set as the model last knew it, and the window's first one.
    int Rows() const noexcept { return rows_; }
    int Top() const noexcept { return top_; }
    // Shows `count` view rows from `top` (both cut to the rows there are).
    void SetWindow(int top, int count);
    // The model index of a view row's cell; invalid when the row is outside the window.
    QModelIndex CellIndex(int viewRow, int column) const;
    // What data() gives for a view row's cell, wherever the window is.
    QVariant Cell(int viewRow, int column, int role = Qt::DisplayRole) const;

    // The open data set, or nullptr.
    TDataSet* DataSet() const noexcept;
    // The current view row, -1 without one; the state (Inactive without a data set).
    int CurrentRow() const noexcept;
    DataSetState State() const noexcept;
    // Whether a person may change the cells of a column.
    bool ColumnEditable(int column) const noexcept;

    enum class Change { None, Cells, Rows, Reset };
    // After a data-changed or active-changed notification. Returns what the model sent.
    Change Refresh();
    // After rows read in the background were appended after the last row: the window grows
    // when it is not full yet; the current row and the rows shown stay where they are.
    void AppendArrivedRows();
    // After a field of a view row changed.
    void RefreshCell(int viewRow, int column);

    // How many values were read from the data set, and the lowest and highest view row read,
    // since the last ResetReadStats(); lets a test or a benchmark see that only shown rows are
    // read.
    struct ReadStats {
        long long values = 0;
        int firstRow = -1;
        int lastRow = -1;
    };
    const ReadStats& Reads() const noexcept { return reads_; }
    void ResetReadStats() noexcept { reads_ = {}; }

  private:
    void Reset(int rows, int columns);
    // Brings the window to `top` and `count` (cut to rows_), announcing what changed.
    void MoveWindow(int top, int count);
    QVariant RowStateName(int viewRow) const;

    const TDataLink* link_;
    int rows_ = 0;  // view rows of the data set
    int columns_ = 0;
    int top_ = 0;     // the window's first view row
    int shown_ = 0;   // model rows: the window's rows
    int wanted_ = 0;  // the rows the view has asked the window to hold
    bool active_ = false;
    mutable ReadStats reads_;
};

}  // namespace qv
