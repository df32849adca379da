#include "platform/ado/postgresql/PostgresReader.h"

#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PostgresSession.h"
#include "platform/core/Words.h"

namespace qv {

std::size_t ReadRows(PGconn* connection, const std::vector<PgValueKind>& kinds, RowStore& rows,
                     std::size_t maxRows, PgResult& end, const std::string& what) {
    const int columns = static_cast<int>(kinds.size());
    std::size_t read = 0;
    while (read < maxRows) {
        PgResult result(PQgetResult(connection));
        if (result.Status() != PGRES_SINGLE_TUPLE) {
            // The end of the rows, a failure, or (no result) a lost connection.
            end = std::move(result);
            while (PGresult* rest = PQgetResult(connection)) {
                PQclear(rest);
            }
            return read;
        }
        PGresult* row = result.Handle();
        if (PQnfields(row) != columns) {
            throw EProviderError(words::CannotReadWhat(
                what, words::ServerRowsOfWrongWidth(PQnfields(row), columns)));
        }
        rows.BeginRow();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(row, 0, c) != 0) {
                rows.AddNull();
            } else {
                AddPgValue(rows, kinds[static_cast<std::size_t>(c)],
                           std::string_view(PQgetvalue(row, 0, c),
                                            static_cast<std::size_t>(PQgetlength(row, 0, c))));
            }
        }
        rows.EndRow();
        ++read;
    }
    return read;
}

std::unique_ptr<PostgresReader> PostgresReader::Start(const std::string& conninfo, int waitMs,
                                                      const std::string& sql,
                                                      std::vector<PgValueKind> kinds,
                                                      const std::string& what) {
    PgConnection connection = ConnectPg(conninfo, waitMs);
    if (!connection) {
        throw EProviderError(words::CannotReadWhat(what, words::NotEnoughMemoryToConnect()));
    }
    std::string error = connection.Ok() ? std::string() : connection.ErrorText();
    bool pooled = false;
    if (error.empty()) {
        error = PreparePgSession(connection.Handle(), waitMs, pooled);
    }
    if (!error.empty()) {
        // The server's words when it refuses a connection over a limit (of the role, the
        // database, or the server): the reading connection is one beside the table's own.
        if (error.find("too many connections") != std::string::npos ||
            error.find("too many clients") != std::string::npos ||
            error.find("remaining connection slots are reserved") != std::string::npos) {
            throw EProviderError(words::CannotReadWhat(what, words::NoConnectionLeft()), "53300",
                                 error);
        }
        throw EProviderError(words::CannotReadWhat(what, error), "", error);
    }
    return std::make_unique<PostgresReader>(std::move(connection), pooled, sql, std::move(kinds),
                                            what);
}

PostgresReader::PostgresReader(PgConnection connection, bool pooled, const std::string& sql,
                               std::vector<PgValueKind> kinds, std::string what)
    : connection_(std::move(connection)),
      kinds_(std::move(kinds)),
      what_(std::move(what)),
      sql_(sql) {
    PGconn* handle = connection_.Handle();
    // Behind a pooler the transaction sets how values are read: the server connection it runs
    // on need not have our session's settings.
    const std::string beginSql =
        pooled ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT " + PgLocalSettingsSql()
               : std::string("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const PgResult begin(PQexec(handle, beginSql.c_str()));
    if (begin.Status() != (pooled ? PGRES_TUPLES_OK : PGRES_COMMAND_OK)) {
        Fail(begin);
    }
    cancel_.reset(PQgetCancel(handle));
    if (PQsendQuery(handle, sql_.c_str()) != 1) {
        Fail(PgResult());
    }
    sending_ = true;
    if (PQsetSingleRowMode(handle) != 1) {
        Fail(PgResult());
    }
}

PostgresReader::~PostgresReader() {
    // A query still sending rows is stopped rather than read to its end; closing the
    // connection then rolls the transaction back.
    if (sending_) {
        Cancel();
    }
}

bool PostgresReader::ReadBatch(RowStore& rows, std::size_t maxRows) {
    if (!sending_) {
        return false;
    }
    PgResult end;
    if (ReadRows(connection_.Handle(), kinds_, rows, maxRows, end, what_) == maxRows) {
        return true;
    }
    sending_ = false;  // ReadRows read the query's last result
    if (end.Status() != PGRES_TUPLES_OK) {
        Fail(end);
    }
    const PgResult commit(PQexec(connection_.Handle(), "COMMIT"));
    if (commit.Status() != PGRES_COMMAND_OK) {
        Fail(commit);
    }
    return false;
}

void PostgresReader::Cancel() noexcept {
    if (cancel_) {
        char error[256];
        static_cast<void>(PQcancel(cancel_.get(), error, sizeof error));
    }
}

void PostgresReader::Fail(const PgResult& result) const {
    const std::string text = result ? result.ErrorText() : connection_.ErrorText();
    throw EProviderError(words::CannotReadWhat(what_, text), result.SqlState(), text, sql_);
}

}  // namespace qv
