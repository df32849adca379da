// The grid's table model: the rows and fields of the data set behind a data link, read on demand.
//
// The model reads nothing ahead: data() asks the data set for one value of one view row, so a
// view that paints only its visible rows reads only those. Row and column counts are cached and
// change only inside the begin/end signals the model sends, so a view never sees a count that
// disagrees with the signals it has received. Refresh() brings the model in line with the data
// set after a notification: a row inserted or removed where the data set inserted or removed it,
// otherwise a change of every cell, and a reset when the field list or the open state changed.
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

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit DBGridModel(const TDataLink* link, QObject* parent = nullptr);

    // The link is gone: the model becomes empty and reads nothing more.
    void Detach();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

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
    // After rows read in the background were appended after the last row: announces them as
    // rows inserted at the end, which moves neither the current row nor the rows shown.
    void AppendArrivedRows();
    // After a field of the current row changed.
    void RefreshCell(int row, int column);
    // After the current row moved: where removals of the current row happen.
    void NoteCurrentRow(int row) noexcept { current_ = row; }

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
    QVariant RowStateName(int row) const;

    const TDataLink* link_;
    int rows_ = 0;
    int columns_ = 0;
    bool active_ = false;
    int current_ = -1;           // the current row as the view last knew it
    int pendingInsertRow_ = -1;  // where the model shows a pending new row, -1 without one
    // While a row insertion or removal is being announced, the data set already holds the new
    // rows but the view must still be shown the old ones: view rows from shiftFrom_ on are the
    // data set's row + shift_, and goneRow_ (a removed row) shows nothing.
    int shiftFrom_ = -1;
    int shift_ = 0;
    int goneRow_ = -1;
    mutable ReadStats reads_;
};

}  // namespace qv
