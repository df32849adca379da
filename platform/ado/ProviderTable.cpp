/*
 * Checks the arguments of each table operation and then hands it to the engine's protected
 * counterpart. Reading goes through a RowReader: FetchAll drains one from StartReading, and an
 * engine without its own reader gets one that calls DoFetchAll once. Writes pass CheckWritable
 * first and the width checks second, so a read-only table reports its reason even when the row is
 * of the wrong width.
 */
#include "platform/ado/ProviderTable.h"

#include <functional>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"

namespace qv {

namespace {
// The most rows FetchAll asks for at once, 65,536; the default reader below ignores it.
constexpr std::size_t kFetchAllBatchRows = 64 * 1024;
}  // namespace

ProviderTable::ProviderTable(std::string tableName, std::vector<FieldDef> columns,
                             std::string readOnlyReason)
    : tableName_(std::move(tableName)),
      columns_(std::move(columns)),
      readOnlyReason_(std::move(readOnlyReason)) {}

ProviderTable::~ProviderTable() = default;

void ProviderTable::CheckWritable() const {
    if (!readOnlyReason_.empty()) {
        throw EDatabaseError(words::CannotBeChanged(tableName_, readOnlyReason_));
    }
}

void ProviderTable::CheckRow(std::size_t size, const char* what) const {
    if (size != columns_.size()) {
        throw EDatabaseError(words::RowChangeOfWrongWidth(tableName_, size, what, columns_.size()));
    }
}

void ProviderTable::FetchAll(RowStore& rows) {
    // Checked before a reader is started, so a store of the wrong width is refused with nothing
    // appended to it.
    if (rows.columns() != columns_.size()) {
        throw EDatabaseError(
            words::RowStoreOfWrongWidth(tableName_, rows.columns(), columns_.size()));
    }
    std::unique_ptr<RowReader> reader = StartReading();
    // The body is empty because ReadBatch itself appends to rows; false ends the loop, and that
    // last call may still have added rows.
    while (reader->ReadBatch(rows, kFetchAllBatchRows)) {
    }
}

std::unique_ptr<RowReader> ProviderTable::StartReading() {
    std::unique_ptr<RowReader> reader = DoStartReading();
    if (!reader) {
        throw EDatabaseError(words::NoReader(tableName_));
    }
    return reader;
}

namespace {

// Reads every row in one batch, through a provider's DoFetchAll.
class FetchAllReader : public RowReader {
  public:
    explicit FetchAllReader(std::function<void(RowStore&)> fetch) : fetch_(std::move(fetch)) {}
    bool ReadBatch(RowStore& rows, std::size_t /*maxRows*/) override {
        fetch_(rows);
        // False says that no further batch follows, not that this one was empty.
        return false;
    }

  private:
    std::function<void(RowStore&)> fetch_;
};

}  // namespace

std::unique_ptr<RowReader> ProviderTable::DoStartReading() {
    return std::make_unique<FetchAllReader>([this](RowStore& rows) { DoFetchAll(rows); });
}

void ProviderTable::DoFetchAll(RowStore& /*rows*/) {
    throw EDatabaseError(words::CannotReadItsRows(tableName_));
}

std::vector<Value> ProviderTable::Insert(const std::vector<Value>& row,
                                         const std::vector<bool>& assigned) {
    // Unlike Update, there is no shortcut for a row without an assigned column: it still reaches
    // DoInsert, which stores a row of defaults.
    CheckWritable();
    CheckRow(row.size(), "values");
    CheckRow(assigned.size(), "flags");
    return DoInsert(row, assigned);
}

std::vector<Value> ProviderTable::Update(const std::vector<Value>& original,
                                         const std::vector<Value>& edited,
                                         const std::vector<bool>& changed) {
    CheckWritable();
    CheckRow(original.size(), "original values");
    CheckRow(edited.size(), "values");
    CheckRow(changed.size(), "flags");
    bool any = false;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        // A flag on a read-only or hidden column does not count as a change. With two columns, the
        // first read-only, the flags true, false leave any false and nothing is written. The
        // indexing relies on CheckRow having matched the lengths, and DoUpdate receives the flags
        // unfiltered.
        any = any || (changed[i] && !columns_[i].readOnly && !columns_[i].hidden);
    }
    if (!any) {
        return original;
    }
    return DoUpdate(original, edited, changed);
}

void ProviderTable::Delete(const std::vector<Value>& original) {
    CheckWritable();
    CheckRow(original.size(), "values");
    DoDelete(original);
}

std::optional<std::vector<Value>> ProviderTable::ReadRow(const std::vector<Value>& original) {
    CheckRow(original.size(), "values");
    // A hidden row id counts as a key here, since only the key flag is looked at.
    bool hasKey = false;
    for (const FieldDef& column : columns_) {
        hasKey = hasKey || column.key;
    }
    if (!hasKey) {
        throw EDatabaseError(words::NoKeyToReadAgain(tableName_));
    }
    return DoReadRow(original);
}

}  // namespace qv
