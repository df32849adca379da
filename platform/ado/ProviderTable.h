// One table opened by a provider: its columns, its rows, and single-row writes.
//
// The public operations are the seam the table data set uses; each checks its arguments and
// then calls the protected operation a provider implements, so a second provider needs no change
// above this class. Rows are vectors of Columns().size() values, hidden columns included, in
// column order. Every write either completes in one transaction of its own or raises and leaves
// the stored table as it was: EUpdateConflict when the stored row is no longer the one that was
// read, EProviderError for any other refusal. After a conflict, ReadRow finds what became of the
// row.
//
// Threads: a table is used by one thread at a time: its writes and ReadRow may be called on a
// thread other than the one that opened it (the table data set's worker), never two at once;
// a reader it starts may be used on another, one thread at a time (see RowReader), while the
// table goes on writing.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/FieldDef.h"
#include "platform/data/RowReader.h"
#include "platform/data/RowStore.h"
#include "platform/data/Value.h"

namespace qv {

class ProviderTable {
  public:
    virtual ~ProviderTable();
    ProviderTable(const ProviderTable&) = delete;
    ProviderTable& operator=(const ProviderTable&) = delete;

    const std::string& TableName() const noexcept { return tableName_; }
    const std::vector<FieldDef>& Columns() const noexcept { return columns_; }
    // Whether the writes below may be called: the file is writable, the table has a key, and
    // the table was not opened read-only.
    bool CanModify() const noexcept { return readOnlyReason_.empty(); }
    // Why the writes below may not be called, in the provider's words ("the database file is
    // on a read-only medium"); empty when CanModify().
    const std::string& ReadOnlyReason() const noexcept { return readOnlyReason_; }

    // Appends every stored row, in the order the storage returns them, to `rows` (which has
    // Columns().size() columns). On failure `rows` holds what was read so far.
    void FetchAll(RowStore& rows);
    // A reader of every stored row, in the order the storage returns them, batch by batch, all
    // from one snapshot of the table taken by its first batch (see RowReader): changes made
    // after that, by anyone, are not seen. It reads through a connection of its own, so that
    // its later batches can be read on another thread while this table writes; it may outlive
    // this table. Raises EProviderError when the storage cannot be read.
    [[nodiscard]] std::unique_ptr<RowReader> StartReading();

    // Writes a new row: the assigned, writable columns; the others take their defaults.
    // Returns the row as stored, generated values filled in.
    [[nodiscard]] std::vector<Value> Insert(const std::vector<Value>& row,
                                            const std::vector<bool>& assigned);
    // Writes the changed, writable columns of a stored row, found by its key and the original
    // values of those columns. Returns the row as stored. Without a changed column nothing is
    // written and `original` is returned.
    [[nodiscard]] std::vector<Value> Update(const std::vector<Value>& original,
                                            const std::vector<Value>& edited,
                                            const std::vector<bool>& changed);
    // Removes a stored row, found by its key and its original values.
    void Delete(const std::vector<Value>& original);
    // The row as stored now, found by the key values of `original` alone (the hidden row id
    // when the table declares no key); nullopt when no row has that key any more. Reads only,
    // so it also works on a table that cannot be modified. Raises EDatabaseError when the
    // table has no key column, EProviderError when the file cannot be read.
    [[nodiscard]] std::optional<std::vector<Value>> ReadRow(const std::vector<Value>& original);

    // How long one of the writes above, or ReadRow, may take before the storage is deemed not
    // to answer (a file system that stopped: the call waits in the kernel, and nothing can end
    // it). The caller then runs each on a thread it can abandon (AbandonableCall.h) and, past
    // `wait`, leaves the table to that thread for good. nullopt (the default) when the
    // provider's own calls end within a bound of their own.
    struct WriteBound {
        std::chrono::milliseconds wait{0};
        std::string noAnswer;        // the message: not known whether the change was written
        std::string noAnswerToRead;  // the message for ReadRow, which changes nothing
        std::string readOnlyReason;  // why the data set cannot be changed from then on
    };
    [[nodiscard]] virtual std::optional<WriteBound> BoundOfWrite() const { return std::nullopt; }

  protected:
    // readOnlyReason: empty for a table that can be modified, else why it cannot.
    ProviderTable(std::string tableName, std::vector<FieldDef> columns, std::string readOnlyReason);

    // A provider implements one of these two. One that can read in batches implements
    // DoStartReading; the default reader reads every row through DoFetchAll in its first
    // batch, whose default raises EDatabaseError.
    virtual std::unique_ptr<RowReader> DoStartReading();
    virtual void DoFetchAll(RowStore& rows);
    virtual std::vector<Value> DoInsert(const std::vector<Value>& row,
                                        const std::vector<bool>& assigned) = 0;
    virtual std::vector<Value> DoUpdate(const std::vector<Value>& original,
                                        const std::vector<Value>& edited,
                                        const std::vector<bool>& changed) = 0;
    virtual void DoDelete(const std::vector<Value>& original) = 0;
    virtual std::optional<std::vector<Value>> DoReadRow(const std::vector<Value>& original) = 0;

  private:
    void CheckWritable() const;
    void CheckRow(std::size_t size, const char* what) const;

    std::string tableName_;
    std::vector<FieldDef> columns_;
    std::string readOnlyReason_;
};

}  // namespace qv
