/*
 * Answers the toolkit's questions about a sliding window of view rows, where model row r stands
 * for view row top_ + r. Cell values are read on demand through DataSet(), which yields nullptr
 * without a link or an open data set, and callers then answer with nothing. The row and column
 * counts are cached instead: Refresh and AppendArrivedRows take new ones from the data set, and
 * Reset or MoveWindow announces the result. SetWindow stores the size the view asked for in
 * wanted_, which those later calls fit again to the rows there are.
 */
#include "platform/ui/DBGridModel.h"

#include <algorithm>
#include <exception>

#include "platform/data/TDataLink.h"
#include "platform/data/TField.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

bool IsNumeric(FieldType type) {
    return type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Float;
}

// A cell's text up to its first line break: one line is all a cell shows.
QString ShownText(const std::string& text) {
    // Searching bytes is sound in UTF-8, where CR and LF never occur inside a longer character:
    // "one", CR, LF, "two" is cut to "one".
    const std::size_t end = text.find_first_of("\r\n");
    return QString::fromUtf8(text.data(),
                             static_cast<qsizetype>(end == std::string::npos ? text.size() : end));
}

}  // namespace

DBGridModel::DBGridModel(const TDataLink* link, QObject* parent)
    : QAbstractTableModel(parent), link_(link) {
    if (TDataSet* ds = DataSet()) {
        rows_ = ds->ViewCount();
        columns_ = ds->FieldCount();
        active_ = true;
    }
}

void DBGridModel::Detach() {
    // Cleared before the reset, so a view that asks again during the signals finds no data set.
    link_ = nullptr;
    Reset(0, 0);
}

TDataSet* DBGridModel::DataSet() const noexcept {
    if (link_ == nullptr) {
        return nullptr;
    }
    TDataSet* ds = link_->DataSet();
    return ds != nullptr && ds->Active() ? ds : nullptr;
}

int DBGridModel::CurrentRow() const noexcept {
    const TDataSet* ds = DataSet();
    return ds != nullptr ? ds->RecNo() : -1;
}

DataSetState DBGridModel::State() const noexcept {
    const TDataSet* ds = DataSet();
    return ds != nullptr ? ds->State() : DataSetState::Inactive;
}

bool DBGridModel::ColumnEditable(int column) const noexcept {
    const TDataSet* ds = DataSet();
    return ds != nullptr && ds->CanModify() && column >= 0 && column < ds->FieldCount() &&
           !ds->Field(column).ReadOnly();
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QModelIndex DBGridModel::CellIndex(int viewRow, int column) const {
    const int row = viewRow - top_;
    // With top_ = 100 and shown_ = 20, view row 105 gives model row 5 and view row 120 an invalid
    // index; index() itself refuses a column out of range.
    return row >= 0 && row < shown_ ? index(row, column) : QModelIndex();
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) {
        return {};
    }
    return Cell(top_ + index.row(), index.column(), role);
}

QVariant DBGridModel::Cell(int viewRow, int column, int role) const {
    const TDataSet* ds = DataSet();
    // The cached counts can be ahead of the data set until the next Refresh, so the column is also
    // checked against the live field count and, for values, the row against ViewCount() below.
    if (ds == nullptr || viewRow < 0 || viewRow >= rows_ || column < 0 ||
        column >= std::min(columns_, ds->FieldCount())) {
        return {};
    }
    const TField& field = ds->Field(column);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole: {
            if (viewRow >= ds->ViewCount()) {
                return {};
            }
            ++reads_.values;
            reads_.firstRow = reads_.firstRow < 0 ? viewRow : std::min(reads_.firstRow, viewRow);
            reads_.lastRow = std::max(reads_.lastRow, viewRow);
            try {
                const Value value = ds->ViewValue(viewRow, column, kShownCharacters);
                if (role == Qt::AccessibleTextRole && value.IsNull()) {
                    return texts::NoValue();  // blank on screen, but said
                }
                return ShownText(field.Text(value));
            } catch (const std::exception&) {
                // Asked for while the view paints, inside the toolkit: a cell that cannot be
                // read is shown empty rather than raising through the painting.
                return {};
            }
        }
        case Qt::AccessibleDescriptionRole:
            return texts::CellDescription(
                QString::fromStdString(field.DisplayLabel()), viewRow, rows_,
                viewRow == CurrentRow() ? State() : DataSetState::Inactive);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::AlignVCenter | (IsNumeric(field.DataType()) ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The indicator column shows glyphs, not numbers; it says the current row's state.
        return role == Qt::AccessibleTextRole ? RowStateName(top_ + section) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const TDataSet* ds = DataSet();
    if (ds == nullptr || section < 0 || section >= std::min(columns_, ds->FieldCount())) {
        return {};
    }
    return QString::fromStdString(ds->Field(section).DisplayLabel());
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ColumnEditable(index.column())) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

QVariant DBGridModel::RowStateName(int viewRow) const {
    if (viewRow < 0 || viewRow != CurrentRow()) {
        return {};
    }
    const QString name = texts::RowState(State());
    return name.isEmpty() ? QVariant() : QVariant(name);
}

void DBGridModel::Reset(int rows, int columns) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    // When rows_ falls from 1000 to 50 with top_ at 200, top_ becomes 49 and at most one row is
    // shown until the window is moved. The inner max gives an empty table the valid range 0 to 0.
    top_ = std::clamp(top_, 0, std::max(0, rows_ - 1));
    shown_ = std::clamp(rows_ - top_, 0, wanted_);
    endResetModel();
}

void DBGridModel::SetWindow(int top, int count) {
    // Kept uncut: a request for 20 rows over 5 shows 5, and the window can still fill up when more
    // arrive.
    wanted_ = std::max(0, count);
    MoveWindow(top, wanted_);
}

void DBGridModel::MoveWindow(int top, int count) {
    top = std::clamp(top, 0, std::max(0, rows_ - 1));
    count = std::clamp(rows_ - top, 0, std::max(0, count));
    const bool moved = top != top_;
    // Set before the row signals, so a view that reads while handling them gets the rows of the
    // new position. Going from top 0 to 90 with 20 wanted of 100 rows removes model rows 10 to 19,
    // then reports 0 to 9 as changed.
    top_ = top;
    // The size changes at the window's end; the rows kept show other rows when it moved.
    if (count > shown_) {
        beginInsertRows({}, shown_, count - 1);
        shown_ = count;
        endInsertRows();
    } else if (count < shown_) {
        beginRemoveRows({}, count, shown_ - 1);
        shown_ = count;
        endRemoveRows();
    }
    if (moved && shown_ > 0 && columns_ > 0) {
        emit dataChanged(index(0, 0), index(shown_ - 1, columns_ - 1));
        emit headerDataChanged(Qt::Vertical, 0, shown_ - 1);
    }
}

DBGridModel::Change DBGridModel::Refresh() {
    const TDataSet* ds = DataSet();
    const bool active = ds != nullptr;
    const int rows = active ? ds->ViewCount() : 0;
    const int columns = active ? ds->FieldCount() : 0;

    if (active != active_ || columns != columns_) {
        active_ = active;
        Reset(rows, columns);
        return Change::Reset;
    }
    const Change change = rows != rows_ ? Change::Rows : Change::Cells;
    // MoveWindow cuts the window to rows_, so the new count has to be in place first.
    rows_ = rows;
    MoveWindow(top_, wanted_);
    // Sent even when the window neither moved nor changed size, since values may have changed in
    // place.
    if (shown_ > 0 && columns_ > 0) {
        emit dataChanged(index(0, 0), index(shown_ - 1, columns_ - 1));
    }
    return change;
}

void DBGridModel::AppendArrivedRows() {
    const TDataSet* ds = DataSet();
    if (ds == nullptr || !active_) {
        return;
    }
    const int rows = ds->ViewCount();
    // Only growth is taken here; a smaller count waits for Refresh. With top_ at 0 and 20 wanted,
    // going from 12 rows to 30 inserts model rows 12 to 19; a window already full sends nothing
    // and only Rows() grows.
    if (rows > rows_) {
        rows_ = rows;
        MoveWindow(top_, wanted_);
    }
}

void DBGridModel::RefreshCell(int viewRow, int column) {
    const QModelIndex cell = CellIndex(viewRow, column);
    if (cell.isValid() && column < columns_) {
        emit dataChanged(cell, cell);
    }
}

}  // namespace qv
