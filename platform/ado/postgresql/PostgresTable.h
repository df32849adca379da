// A table on a PostgreSQL server, opened by PostgresProvider: fetches its rows and writes
// single-row changes.
//
// Fetching reads every row in one read-only snapshot (a REPEATABLE READ READ ONLY transaction),
// in the order of the primary key, in single-row mode (see ReadRows): measured beside COPY in
// text and in binary and the whole result at once, it held a million rows soonest.
// Reading every row (StartReading) goes through a connection of its own, made with the same
// connection words and session settings as the table's, in that transaction from its first row
// to its last: one snapshot, taken by the query sent when the reader is made. Interrupting the
// reader cancels the query on the server (PQcancel); a reader dropped before its last row
// cancels it too, and its connection, closed, ends the transaction.
//
// Threads: a table is used on one thread. Its reader is used on one thread at a time, and
// Interrupt() from any (see RowReader).
// Every write is one statement in a transaction of its own, with quoted identifiers and bound
// values, in two round trips (the statement, then COMMIT; see the states of a write in
// PostgresTable.cpp):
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

// Connects as every path of the provider does (open, reading, and reconnecting through
// PQreset, which keeps these words): the connection words as given, over a connect timeout of
// `waitMs` (libpq counts whole seconds, at least 2; the words' own connect_timeout wins) and
// the application name "quelvar" unless the words name one. Never null but when memory ran
// out; check Ok().
[[nodiscard]] PgConnection ConnectPg(const std::string& conninfo, int waitMs);

// Sets up a session the way the provider reads and writes: UTF-8, ISO dates, hex bytea, the
// shortest exact float text. Limits on waits are set per transaction, never on the session,
// so that a pooler in transaction mode neither loses nor leaks them. Returns libpq's or the
// server's text on failure, empty on success.
[[nodiscard]] std::string PreparePgSession(PGconn* connection);

// Reads the rows of a query sent in single-row mode on `connection` into `rows`, at most
// `maxRows` of them; returns how many were read: fewer than maxRows when the rows have ended,
// and then `end` holds the query's last result (PGRES_TUPLES_OK, an error, or none for a lost
// connection) and nothing is left to read. `kinds` has one entry per column. Raises
// EProviderError (`what` names what is read) for rows of another width; `rows` then holds the
// rows read before.
std::size_t ReadRows(PGconn* connection, const std::vector<PgValueKind>& kinds, RowStore& rows,
                     std::size_t maxRows, PgResult& end, const std::string& what);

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
    void DoFetchAll(RowStore& rows) override;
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
