#include "platform/ui/DBGridModel.h"

#include <algorithm>
#include <exception>

#include "platform/data/TDataLink.h"
#include "platform/data/TField.h"
#include "platform/ui/GridAccessibility.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

bool IsNumeric(FieldType type) {
    return type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Float;
}

}  // namespace

DBGridModel::DBGridModel(const TDataLink* link, QObject* parent)
    : QAbstractTableModel(parent), link_(link) {
    if (TDataSet* ds = DataSet()) {
        rows_ = ds->ViewCount();
        columns_ = ds->FieldCount();
        active_ = true;
        current_ = ds->RecNo();
        pendingInsertRow_ = ds->State() == DataSetState::Insert ? ds->RecNo() : -1;
    }
}

void DBGridModel::Detach() {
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
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    const TDataSet* ds = DataSet();
    if (ds == nullptr || !index.isValid() || index.row() >= rows_ ||
        index.column() >= std::min(columns_, ds->FieldCount())) {
        return {};
    }
    const TField& field = ds->Field(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole: {
            int row = index.row();
            if (row == goneRow_) {
                return {};
            }
            if (shiftFrom_ >= 0 && row >= shiftFrom_) {
                row += shift_;
            }
            if (row < 0 || row >= ds->ViewCount()) {
                return {};
            }
            ++reads_.values;
            reads_.firstRow = reads_.firstRow < 0 ? row : std::min(reads_.firstRow, row);
            reads_.lastRow = std::max(reads_.lastRow, row);
            try {
                const Value value = ds->ViewValue(row, index.column());
                if (role == Qt::AccessibleTextRole && value.IsNull()) {
                    return texts::NoValue();  // blank on screen, but said
                }
                return QString::fromStdString(field.Text(value));
            } catch (const std::exception&) {
                // Asked for while the view paints, inside the toolkit: a cell that cannot be
                // read is shown empty rather than raising through the painting.
                return {};
            }
        }
        case Qt::AccessibleDescriptionRole:
            return GridAccessibility::CellDescription(
                QString::fromStdString(field.DisplayLabel()), index.row(), rows_,
                index.row() == CurrentRow() ? State() : DataSetState::Inactive);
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
        return role == Qt::AccessibleTextRole ? RowStateName(section) : QVariant();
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

QVariant DBGridModel::RowStateName(int row) const {
    if (row < 0 || row != CurrentRow()) {
        return {};
    }
    const QString name = texts::RowState(State());
    return name.isEmpty() ? QVariant() : QVariant(name);
}

void DBGridModel::Reset(int rows, int columns) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
}

DBGridModel::Change DBGridModel::Refresh() {
    const TDataSet* ds = DataSet();
    const bool active = ds != nullptr;
    const int rows = active ? ds->ViewCount() : 0;
    const int columns = active ? ds->FieldCount() : 0;
    const int insertRow = active && ds->State() == DataSetState::Insert ? ds->RecNo() : -1;
    Change change = Change::Cells;

    if (active != active_ || columns != columns_) {
        active_ = active;
        Reset(rows, columns);
        change = Change::Reset;
    } else if (rows == rows_ + 1 && insertRow >= 0 && insertRow <= rows_) {
        // A new pending row, shown at the current position.
        shiftFrom_ = insertRow;
        shift_ = 1;
        beginInsertRows({}, insertRow, insertRow);
        shiftFrom_ = -1;
        rows_ = rows;
        endInsertRows();
        change = Change::Rows;
    } else if (rows == rows_ - 1 && rows_ > 0) {
        // A pending new row dropped, or the current row deleted.
        const int removed = pendingInsertRow_ >= 0 ? pendingInsertRow_ : current_;
        if (removed >= 0 && removed < rows_) {
            goneRow_ = removed;
            shiftFrom_ = removed + 1;
            shift_ = -1;
            beginRemoveRows({}, removed, removed);
            goneRow_ = -1;
            shiftFrom_ = -1;
            rows_ = rows;
            endRemoveRows();
            change = Change::Rows;
        } else {
            Reset(rows, columns);
            change = Change::Reset;
        }
    } else if (rows != rows_) {
        Reset(rows, columns);
        change = Change::Reset;
    }
    if (change != Change::Reset && rows_ > 0 && columns_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    }
    pendingInsertRow_ = insertRow;
    current_ = active ? ds->RecNo() : -1;
    return change;
}

void DBGridModel::AppendArrivedRows() {
    const TDataSet* ds = DataSet();
    if (ds == nullptr || !active_) {
        return;
    }
    const int rows = ds->ViewCount();
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
}

void DBGridModel::RefreshCell(int row, int column) {
    if (row >= 0 && row < rows_ && column >= 0 && column < columns_) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell);
    }
}

}  // namespace qv
