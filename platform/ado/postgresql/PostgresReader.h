// The background reader of a table on a PostgreSQL server: every row, in one read-only snapshot
// (a REPEATABLE READ READ ONLY transaction), on a connection of its own made with the same
// connection words and session settings as the table's, from the first row to the last. The
// query is sent, in single-row mode, when the reader is made (measured beside COPY in text and
// in binary and the whole result at once, it held a million rows soonest); each ReadBatch takes
// the next rows the server sent. Interrupting the reader cancels the query on the server
// (PQcancel); a reader dropped before its last row cancels it too, and its connection, closed,
// ends the transaction.
//
// Threads: made on any thread; read on one thread at a time; Interrupt() from any (PQcancel, on
// a PGcancel made here, is safe from any thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ProviderTable.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PostgresColumns.h"

namespace qv {

// Reads the rows of a query sent in single-row mode on `connection` into `rows`, at most
// `maxRows` of them; returns how many were read: fewer than maxRows when the rows have ended,
// and then `end` holds the query's last result (PGRES_TUPLES_OK, an error, or none for a lost
// connection) and nothing is left to read. `kinds` has one entry per column. Raises
// EProviderError (`what` names what is read) for rows of another width; `rows` then holds the
// rows read before.
std::size_t ReadRows(PGconn* connection, const std::vector<PgValueKind>& kinds, RowStore& rows,
                     std::size_t maxRows, PgResult& end, const std::string& what);

class PostgresReader : public RowReader {
  public:
    // Connects (ConnectPg, over `waitMs`), sets the session up and sends `sql`, whose columns
    // arrive as `kinds`. Raises EProviderError with `what` (what is read, from which server)
    // when it cannot connect or the server refuses: in words of their own when the server
    // allows no second connection.
    static std::unique_ptr<PostgresReader> Start(const std::string& conninfo, int waitMs,
                                                 const std::string& sql,
                                                 std::vector<PgValueKind> kinds,
                                                 const std::string& what);

    // `pooled`: a pooler is between the connection and the server (see PreparePgSession).
    PostgresReader(PgConnection connection, bool pooled, const std::string& sql,
                   std::vector<PgValueKind> kinds, std::string what);
    ~PostgresReader() override;

    bool ReadBatch(RowStore& rows, std::size_t maxRows) override;
    void Interrupt() noexcept override { Cancel(); }

  private:
    struct FreeCancel {
        void operator()(PGcancel* cancel) const noexcept { PQfreeCancel(cancel); }
    };

    void Cancel() noexcept;
    [[noreturn]] void Fail(const PgResult& result) const;

    PgConnection connection_;
    std::vector<PgValueKind> kinds_;
    std::string what_;
    std::string sql_;
    bool sending_ = false;
    std::unique_ptr<PGcancel, FreeCancel> cancel_;
};

}  // namespace qv
