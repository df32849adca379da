// A table on a PostgreSQL server, opened by PostgresProvider: its statements, which fetch its
// rows and write single-row changes.
//
// Fetching reads every row in one read-only snapshot, in the order of the primary key, through
// a PostgresReader on a connection of its own.
//
// Threads: a table is used on one thread at a time (its writes come one at a time, from the
// thread the data set writes on). Its reader is used on one thread at a time, and Interrupt()
// from any (see RowReader).
// Every write is one statement in a transaction of its own, with quoted identifiers and bound
// values, run by a PgWriter (two round trips, the statement then COMMIT; see the states of a
// write in PgWriter.h):
//  - insert: the assigned writable columns, the stored row read back (RETURNING: generated
//    key, defaults), but for the bytes written, which are stored as sent;
//  - update: the changed writable columns, WHERE the key and the originals of those columns
//    still match, the key, the generated columns and the changed ones but bytes read back: a
//    large unchanged value never travels back (the whole row when a trigger may change it);
//  - delete: WHERE the key and every original still match.
// Each statement returns its transaction's id too, before the COMMIT is sent: when the
// COMMIT's answer is lost, the server is asked for that transaction's outcome, once it can be
// reached again, before any later write; so a change is never written twice, however many
// posts fail meanwhile. A write that finds no row raises EUpdateConflict. A row locked by
// another session is waited for at most the lock timeout, set for each transaction alone;
// constraints, locks, a read-only session and a lost connection raise EProviderError with the
// shared words of ChangeRefusal. Either way nothing was written.
// Reading one row again (after a conflict) is a single SELECT WHERE the key columns match.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ProviderTable.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PostgresColumns.h"

namespace qv {

class PostgresTable : public ProviderTable {
  public:
    // How the table's server is named in messages, and how it is reached again.
    struct Source {
        std::string conninfo;
        std::string server;  // DescribeServer(conninfo)
        int lockTimeoutMs = 0;
    };

    // Which triggers of the table may change the rows written. Those that run after a statement
    // (or at its commit): the row a write returns is read again, after them. Those that run
    // before a row is written: the write returns the whole row, not only what it set.
    struct Triggers {
        bool changeRowsAfterWrites = false;
        bool changeRowsAsWritten = false;
    };

    PostgresTable(PgConnection connection, std::string tableName, std::string quotedTable,
                  std::vector<PgColumn> columns, std::string readOnlyReason, Source source,
                  Triggers triggers);
    ~PostgresTable() override;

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
