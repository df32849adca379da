/*
 * Plays the table behind a TDataSet with a plain vector of rows. Opening copies rows out of that
 * vector, so the data set's own edits reach it only through the insert, update and delete
 * overrides, which check for a set refusal first and count a write once the vector has changed.
 * Update and delete look their row up by all its values, while reading a row again goes by the key
 * columns; that difference lets a test provoke a conflict and then fetch what is stored now.
 */
#include "support/MemoryDataSet.h"

#include "platform/core/Exceptions.h"

namespace qv::test {

MemoryDataSet::MemoryDataSet(std::vector<FieldDef> columns, std::vector<std::vector<Value>> rows,
                             bool canModify)
    : columns_(std::move(columns)), stored_(std::move(rows)), canModify_(canModify) {
    // Generated keys start above the highest integer in the first column: rows with 1, 2 and 7
    // make the next key 8, and no rows leave it at 1.
    for (const auto& row : stored_) {
        if (!row.empty() && row[0].IsInteger()) {
            nextKey_ = std::max(nextKey_, row[0].Integer() + 1);
        }
    }
}

MemoryDataSet::~MemoryDataSet() {
    // Has to happen here: once the base destructor runs, this class's members are gone and a
    // virtual call no longer reaches its InternalClose.
    CloseInDestructor();
}

std::vector<FieldDef> MemoryDataSet::Columns() {
    return {
        {"ID", FieldType::AutoInc, 0, true, true, true, false},
        {"Name", FieldType::String, 10, true, false, false, false},
        {"Phone", FieldType::String, 24, false, false, false, false},
    };
}

std::vector<std::vector<Value>> MemoryDataSet::Rows(int count) {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back(
            {Value(i), Value("Name" + std::to_string(i)), Value("Phone" + std::to_string(i))});
    }
    return rows;
}

std::vector<FieldDef> MemoryDataSet::ShipperColumns() {
    return {
        {"ShipperID", FieldType::AutoInc, 0, true, true, true, false},
        {"CompanyName", FieldType::String, 40, true, false, false, false},
        {"Phone", FieldType::String, 24, false, false, false, false},
    };
}

std::vector<std::vector<Value>> MemoryDataSet::ShipperRows(int count) {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back({Value(i), Value("Carrier " + std::to_string(i)),
                        Value("(11) 5555-" + std::to_string(1000 + i))});
    }
    return rows;
}

// Goes round the refusal check and the write count, since it acts as another writer; an index out
// of range throws std::out_of_range.
void MemoryDataSet::ChangeStored(std::size_t row, std::size_t column, Value value) {
    stored_.at(row).at(column) = std::move(value);
}

void MemoryDataSet::DeleteStored(std::size_t row) {
    // `row` must be a valid index; the rows after it move down by one.
    stored_.erase(stored_.begin() + static_cast<std::ptrdiff_t>(row));
}

TDataSet::OpenResult MemoryDataSet::InternalOpen() {
    if (openRefusal_) {
        throw EDatabaseError(*openRefusal_);
    }
    OpenResult result;
    result.columns = columns_;
    result.rows = RowStore(columns_.size());
    // Without a script every row is returned at once. With one, firstRows_ = 3 and ten stored
    // rows, three are returned and seven go to the reader; if firstRows_ covers them all, no
    // reader is made.
    const std::size_t first = script_ ? std::min(firstRows_, stored_.size()) : stored_.size();
    for (std::size_t i = 0; i < first; ++i) {
        result.rows.Insert(result.rows.size(), stored_[i]);
    }
    if (first < stored_.size()) {
        // The rest as they are now: what changes in stored_ from here on is not seen.
        result.rest = std::make_unique<ScriptedReader>(
            script_, std::vector<std::vector<Value>>(
                         stored_.begin() + static_cast<std::ptrdiff_t>(first), stored_.end()));
    }
    result.canModify = canModify_;
    result.tableName = tableName_;
    result.readOnlyReason = readOnlyReason_;
    return result;
}

void MemoryDataSet::CheckRefusal() const {
    if (refusal_) {
        throw EDatabaseError(*refusal_);
    }
}

// Compares whole rows, so a change to any column since the read counts as a conflict. Of identical
// rows the first is taken.
std::size_t MemoryDataSet::Find(const std::vector<Value>& original) const {
    for (std::size_t i = 0; i < stored_.size(); ++i) {
        if (stored_[i] == original) {
            return i;
        }
    }
    throw EUpdateConflict("The row was changed or removed since it was read; nothing was written.");
}

std::vector<Value> MemoryDataSet::InternalInsert(const std::vector<Value>& row,
                                                 const std::vector<bool>& /*assigned*/) {
    CheckRefusal();
    std::vector<Value> stored = row;
    // Replaces whatever the caller put in the key column; the returned row carries the new key
    // back.
    if (!columns_.empty() && columns_[0].type == FieldType::AutoInc) {
        stored[0] = Value(nextKey_++);
    }
    stored_.push_back(stored);
    ++writes_;
    return stored;
}

std::vector<Value> MemoryDataSet::InternalUpdate(const std::vector<Value>& original,
                                                 const std::vector<Value>& edited,
                                                 const std::vector<bool>& changed) {
    CheckRefusal();
    // Find throws before anything is assigned, so a conflict leaves the row, lastChanged_ and the
    // write count as they were. The whole row is replaced; `changed` is only recorded.
    stored_[Find(original)] = edited;
    lastChanged_ = changed;
    ++writes_;
    return edited;
}

void MemoryDataSet::InternalDelete(const std::vector<Value>& original) {
    CheckRefusal();
    stored_.erase(stored_.begin() + static_cast<std::ptrdiff_t>(Find(original)));
    ++writes_;
}

std::optional<std::vector<Value>> MemoryDataSet::InternalReadRow(
    const std::vector<Value>& original) {
    if (readRefusal_) {
        throw EDatabaseError(*readRefusal_);
    }
    for (const auto& row : stored_) {
        bool same = true;
        // Non-key columns are skipped, so a row whose Name was changed by another writer is still
        // found and returned with its new values.
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            same = same && (!columns_[c].key || row[c] == original[c]);
        }
        if (same) {
            return row;
        }
    }
    return std::nullopt;
}

}  // namespace qv::test
