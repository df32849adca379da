// A table of an SQLite file, opened by SqliteProvider: fetches its rows and writes single-row
// changes.
//
// Every write is one immediate transaction (the write lock is taken, or waited for up to the
// busy timeout, before anything is written) holding one statement with quoted identifiers and
// bound values:
//  - insert: the assigned writable columns, the stored row read back in the same statement
//    (generated key, defaults);
//  - update: the changed writable columns, WHERE the key and the original values of those
//    columns still match (of every column, when the key is the engine's row id, which a VACUUM
//    may renumber), the stored row read back;
//  - delete: WHERE the key and every original value still match.
// Originals match exactly: the same type and the same bytes, whatever the column's collation.
// A write that finds no row raises EUpdateConflict. A constraint, a busy or read-only file, a
// file moved, replaced or deleted since it was opened (checked before every write; from then on
// every write is refused), and a full disk raise EProviderError with a message of their own.
// Either way the transaction is rolled back and nothing was written. No transaction stays open
// between calls, and in WAL mode a committed write is copied from the log into the file at once
// (so that a log left at the path never reaches another file moved there).
// Reading one row again (after a conflict) is a single SELECT WHERE the key columns match, with
// no transaction of its own.
// Reading every row (StartReading) goes through a SqliteReader on a second connection, opened
// as the first was (SqliteSession::OpenAnother): one snapshot. In rollback-journal mode a write
// of this table while the rows are read goes through the reader's connection (SnapshotLoan); in
// WAL mode it goes ahead on the table's connection, unseen by the reader, and stays in the log
// until the reader has read its last row, which then empties the log. A log that another program's
// snapshot keeps from emptying after a write is tried again every 25 ms by a thread of the
// table's own until it is empty, with no call of the user's: a file moved over the path later
// finds no log of ours to apply. That thread calls the engine only on the table's own
// connection, for a checkpoint that never waits for a lock, and only under the table's mutex,
// which every call of the table into its connection holds; it sleeps while no log is pending.
//
// Threads: a table is used on one thread. Its reader is used on one thread at a time, and
// Interrupt() from any (see RowReader). The log's retry thread is the table's own, started by
// the first log left pending and joined by the destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ProviderTable.h"
#include "platform/ado/sqlite/SqliteDatabase.h"
#include "platform/ado/sqlite/SqliteSession.h"

namespace qv {

class SqliteTable : public ProviderTable {
  public:
    // readOnlyReason: empty when the table can be modified, else why it cannot. session: the
    // session `db` was opened by, which names the file in messages and opens the reader's
    // connection.
    SqliteTable(SqliteDatabase db, std::string tableName, std::vector<FieldDef> columns,
                std::string readOnlyReason, SqliteSession session);
    ~SqliteTable() override;

    // The busy timeout and the margin of a step: a write waits for a lock at most the busy
    // timeout, so one still running past that waits on its file system.
    [[nodiscard]] std::optional<WriteBound> BoundOfWrite() const override;

  protected:
    std::unique_ptr<RowReader> DoStartReading() override;
    std::vector<Value> DoInsert(const std::vector<Value>& row,
                                const std::vector<bool>& assigned) override;
    std::vector<Value> DoUpdate(const std::vector<Value>& original,
                                const std::vector<Value>& edited,
                                const std::vector<bool>& changed) override;
    void DoDelete(const std::vector<Value>& original) override;
    std::optional<std::vector<Value>> DoReadRow(const std::vector<Value>& original) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
