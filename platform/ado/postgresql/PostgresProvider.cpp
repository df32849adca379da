/*
 * Opens one table on a PostgreSQL server and gathers what its later use depends on. The open runs
 * in a fixed order: connect, prepare the session, find the table, describe its columns, then ask
 * for rights and triggers. Each catalogue query after the first uses the oid the first one found,
 * and each step that fails raises through one OpenFailure, so later steps may rely on the earlier
 * ones. The answers become column descriptions, a read-only reason and trigger flags, which are
 * handed with the live connection to the PostgresTable.
 */
#include "platform/ado/postgresql/PostgresProvider.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <vector>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ReadOnlyReasons.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PostgresColumns.h"
#include "platform/ado/postgresql/PostgresSession.h"
#include "platform/ado/postgresql/PostgresTable.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// The server's fixed type numbers for text and oid, sent with a parameter so that the server need
// not infer its type.
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;

// Holds the server's description for the length of an open, so that each message names it. Raise
// does not return, so the code after a failed test may take success for granted.
class OpenFailure {
  public:
    explicit OpenFailure(std::string server) : server_(std::move(server)) {}
    // The engine text comes before the SQLSTATE here, but after it in EProviderError's
    // constructor; both are strings, so a swap would compile.
    [[noreturn]] void Raise(const std::string& reason, const std::string& engineText = {},
                            const std::string& sql = {}, const std::string& sqlState = {}) const {
        throw EProviderError(words::CannotOpen(words::OnTheServer(server_), reason), sqlState,
                             engineText, sql);
    }
    const std::string& Server() const noexcept { return server_; }

  private:
    std::string server_;
};

// Why a connection was not made, in words a person can act on, from libpq's text.
std::string ConnectFailureReason(const std::string& text) {
    // The first match wins, so the order of the tests decides when a text fits several. One that
    // fits none, such as a role that does not exist, is returned unchanged at the end.
    auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (has("password authentication failed") || has("authentication failed") ||
        has("no password supplied") || has("fe_sendauth")) {
        return words::AuthenticationFailed(text);
    }
    // The service's name stands between these two pieces in libpq's message, so they are looked
    // for apart.
    if (has("definition of service") && has("not found")) {
        return words::ServiceNotDescribed(text);
    }
    if (has("does not exist") && has("database")) {
        return words::DatabaseDoesNotExist(text);
    }
    if (has("Connection refused") || has("No such file or directory") ||
        has("could not translate host name") || has("timeout expired") ||
        has("Network is unreachable") || has("No route to host")) {
        return words::ServerNotReached(text);
    }
    return text;
}

// Once a connection is made, the process's memory may hold what libpq read for it (a password
// from ~/.pgpass or the environment): no core file of the process is written from then on, and
// no other process of the user may read its memory.
void KeepMemoryToItself() noexcept {
    // The hard limit goes to zero with the soft one, so an unprivileged process cannot raise it
    // again. Both calls act on the whole process, and a refusal of either does not stop the open.
    const rlimit none{0, 0};
    static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
    static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
}

// Values travel apart from the SQL, as text, and the answer comes as text too. `types` needs one
// entry for each value. The pointers lead into `values`, which outlives the call. An error comes
// back as a result, so callers must look at its status.
PgResult Query(PGconn* connection, const std::string& sql, const std::vector<std::string>& values,
               const std::vector<Oid>& types) {
    std::vector<const char*> pointers;
    for (const std::string& value : values) {
        pointers.push_back(value.c_str());
    }
    return PgResult(PQexecParams(connection, sql.c_str(), static_cast<int>(values.size()),
                                 types.data(), pointers.data(), nullptr, nullptr, 0));
}

// Copies the value out, so it outlives the result. SQL NULL reads as an empty string, the same as
// an empty value.
std::string Field(const PgResult& result, int row, int column) {
    return PQgetvalue(result.Handle(), row, column);
}

}  // namespace

PostgresProvider::PostgresProvider(std::string conninfo, std::optional<int> lockTimeoutMs)
    : conninfo_(std::move(conninfo)), lockTimeoutMs_(lockTimeoutMs) {}

// The timeout given at construction wins by being present, not by its size: a zero given there is
// used, and the request's is not.
std::unique_ptr<ProviderTable> PostgresProvider::DoOpenTable(
    const ConnectionString& connectionString, const TableRequest& request) {
    const std::string conninfo =
        conninfo_.empty() ? connectionString.Require("Data Source") : conninfo_;
    // One setting for both engines, handed down with the request.
    const int lockTimeoutMs = lockTimeoutMs_ ? *lockTimeoutMs_ : request.busyTimeoutMs;
    PgConnection connection = ConnectPg(conninfo, lockTimeoutMs);
    const OpenFailure failure(DescribeServer(conninfo, connection.Handle()));
    // No connection object at all means memory ran out, and there is no libpq text to show. A
    // connection that exists but failed, tested next, has one.
    if (!connection) {
        failure.Raise(words::NotEnoughMemoryToConnect());
    }
    if (!connection.Ok()) {
        const std::string text = connection.ErrorText();
        failure.Raise(ConnectFailureReason(text), text);
    }
    KeepMemoryToItself();
    PGconn* handle = connection.Handle();
    // Whether a pooler is between is the writer's to know again: it asks on each connection.
    bool pooled = false;
    // An empty string means the session is ready.
    if (const std::string error = PreparePgSession(handle, lockTimeoutMs, pooled); !error.empty()) {
        failure.Raise(words::SessionNotSetUp(error), error);
    }
    // Without a result, the words are taken from the connection. A query that finds no rows still
    // passes, so emptiness is tested separately where it matters.
    auto check = [&](const PgResult& result, const std::string& sql) {
        if (result.Status() != PGRES_TUPLES_OK) {
            const std::string text = result ? result.ErrorText() : connection.ErrorText();
            failure.Raise(words::TableNotDescribed(text), text, sql, result.SqlState());
        }
    };

    // The table by its name as written first, then by its name in any case.
    // Every function and operator in these queries is named with its schema: the session's
    // search path may hold schemas other roles create in, whose functions would otherwise run
    // as this user wherever they match better than the catalogue's own.
    const std::string findSql =
        "SELECT c.oid, c.relname, n.nspname, c.relkind FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace "
        "WHERE c.relkind OPERATOR(pg_catalog.=) ANY ('{r,p,v,m,f}'::pg_catalog.\"char\"[]) "
        "AND pg_catalog.pg_table_is_visible(c.oid) "
        "AND pg_catalog.lower(c.relname::pg_catalog.text) OPERATOR(pg_catalog.=) "
        "pg_catalog.lower($1::pg_catalog.text) "
        "ORDER BY c.relname::pg_catalog.text OPERATOR(pg_catalog.=) $1::pg_catalog.text DESC, "
        "c.relname";
    // True sorts before false in the descending order, so a table spelled exactly as asked is row
    // 0.
    const PgResult found = Query(handle, findSql, {request.tableName}, {kTextOid});
    check(found, findSql);
    const int matches = PQntuples(found.Handle());
    if (matches == 0) {
        failure.Raise(words::NoTableOnServer(request.tableName));
    }
    // With tables "Orders" and "orders", asking for "orders" opens that one, while "ORDERS" fits
    // neither exactly and is refused with both names listed. A lone match in another case is
    // accepted.
    if (matches > 1 && Field(found, 0, 1) != request.tableName) {
        std::vector<std::string> names;
        for (int i = 0; i < matches; ++i) {
            names.push_back(Field(found, i, 1));
        }
        failure.Raise(words::TablesInSeveralCases(request.tableName, names));
    }
    const std::string oid = Field(found, 0, 0);
    const std::string tableName = Field(found, 0, 1);
    // Naming the schema keeps later statements on this table whatever the search path is.
    const std::string quotedTable =
        QuoteIdentifier(Field(found, 0, 2)) + "." + QuoteIdentifier(tableName);
    const char kind = Field(found, 0, 3).front();

    // The left joins keep columns that have no default, base type or primary key, and coalesce
    // turns their NULLs into '' or false. A table has at most one primary key, so that join
    // repeats no column. Numbers above zero leave out system columns; dropped ones stay in the
    // catalogue and must be filtered.
    const std::string columnsSql =
        "SELECT a.attname, a.atttypid, t.typname, a.atttypmod, a.attnotnull, a.attidentity, "
        "a.attgenerated, a.atthasdef, coalesce(pg_catalog.pg_get_expr(d.adbin, d.adrelid), ''), "
        "coalesce(a.attnum OPERATOR(pg_catalog.=) ANY (i.indkey::pg_catalog.int2[]), false), "
        "tn.nspname, coalesce(b.typname, ''), t.typtype "
        "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t "
        "ON t.oid OPERATOR(pg_catalog.=) a.atttypid "
        "JOIN pg_catalog.pg_namespace tn ON tn.oid OPERATOR(pg_catalog.=) t.typnamespace "
        "LEFT JOIN pg_catalog.pg_type b ON b.oid OPERATOR(pg_catalog.=) t.typbasetype "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid OPERATOR(pg_catalog.=) a.attrelid "
        "AND d.adnum OPERATOR(pg_catalog.=) a.attnum "
        "LEFT JOIN pg_catalog.pg_index i ON i.indrelid OPERATOR(pg_catalog.=) a.attrelid "
        "AND i.indisprimary "
        "WHERE a.attrelid OPERATOR(pg_catalog.=) $1 AND a.attnum OPERATOR(pg_catalog.>) 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum";
    const PgResult described = Query(handle, columnsSql, {oid}, {kOidOid});
    check(described, columnsSql);
    std::vector<PgColumn> columns;
    bool hasKey = false;
    for (int row = 0; row < PQntuples(described.Handle()); ++row) {
        PgColumnInfo info;
        info.name = Field(described, row, 0);
        // An oid is unsigned and may exceed what an int holds, whereas the typmod below is signed,
        // with -1 for none.
        info.typeOid = static_cast<Oid>(std::stoul(Field(described, row, 1)));
        info.typeName = Field(described, row, 2);
        info.typmod = std::stoi(Field(described, row, 3));
        info.notNull = Field(described, row, 4) == "t";
        // The catalogue holds an empty value for a column that is not an identity, kept here as a
        // zero character.
        info.identity = Field(described, row, 5).empty() ? '\0' : Field(described, row, 5)[0];
        info.generated = Field(described, row, 6).empty() ? '\0' : Field(described, row, 6)[0];
        info.hasDefault = Field(described, row, 7) == "t";
        info.defaultExpr = Field(described, row, 8);
        info.primaryKey = Field(described, row, 9) == "t";
        info.typeSchema = Field(described, row, 10);
        info.baseTypeName = Field(described, row, 11);
        info.typeKind = Field(described, row, 12).empty() ? 'b' : Field(described, row, 12)[0];
        hasKey = hasKey || info.primaryKey;
        columns.push_back(MapPgColumn(info));
        if (HasExactMoment(info)) {
            // The size is read before the companion is appended, so it is the companion's index.
            // If this column is at index 1, the size is 2 and the next push lands at 2. From then
            // on, positions in `columns` run ahead of `row`.
            columns.back().compareColumn = static_cast<int>(columns.size());
            columns.push_back(PgExactMomentColumn(info));
        }
    }
    // PostgreSQL permits a table without columns, so this can happen without any query failing.
    if (columns.empty()) {
        failure.Raise(words::TableHasNoColumns(tableName));
    }

    // In tgtype, 1 marks a row trigger, 2 BEFORE, 4 insert, 16 update and 64 INSTEAD OF. An AFTER
    // INSERT row trigger is 5: 5 & 66 is 0 and 5 & 20 is 4, so the first test holds. A BEFORE
    // UPDATE row trigger is 19: 19 & 67 is 3 and 19 & 20 is 16, so the second holds.
    const std::string rightsSql =
        "SELECT pg_catalog.current_setting('transaction_read_only'), "
        "pg_catalog.pg_is_in_recovery(), "
        "pg_catalog.has_table_privilege($1, 'INSERT'), "
        "pg_catalog.has_table_privilege($1, 'UPDATE'), "
        "pg_catalog.has_table_privilege($1, 'DELETE'), current_user, "
        // AFTER triggers of our own (not those of foreign keys) on inserts or updates.
        "EXISTS (SELECT FROM pg_catalog.pg_trigger t WHERE t.tgrelid OPERATOR(pg_catalog.=) $1 "
        "AND NOT t.tgisinternal "
        "AND (t.tgtype::pg_catalog.int4 OPERATOR(pg_catalog.&) 66) OPERATOR(pg_catalog.=) 0 "
        "AND (t.tgtype::pg_catalog.int4 OPERATOR(pg_catalog.&) 20) OPERATOR(pg_catalog.<>) 0), "
        // BEFORE row triggers of our own on inserts or updates.
        "EXISTS (SELECT FROM pg_catalog.pg_trigger t WHERE t.tgrelid OPERATOR(pg_catalog.=) $1 "
        "AND NOT t.tgisinternal "
        "AND (t.tgtype::pg_catalog.int4 OPERATOR(pg_catalog.&) 67) OPERATOR(pg_catalog.=) 3 "
        "AND (t.tgtype::pg_catalog.int4 OPERATOR(pg_catalog.&) 20) OPERATOR(pg_catalog.<>) 0)";
    // has_table_privilege takes a name or an oid; typing the parameter as oid selects the form
    // that looks up this very table.
    const PgResult rights = Query(handle, rightsSql, {oid}, {kOidOid});
    check(rights, rightsSql);
    ReadOnlyFacts facts;
    facts.tableName = tableName;
    facts.isView = kind == 'v' || kind == 'm';
    facts.missingKey =
        hasKey ? ReadOnlyFacts::MissingKey::None : ReadOnlyFacts::MissingKey::PrimaryKey;
    facts.openedForReading = request.readOnly;
    // A standby's transactions are read-only as well, so recovery is tested first; otherwise a
    // standby would be reported as a read-only session.
    if (Field(rights, 0, 1) == "t") {
        facts.storage.kind = StorageBlock::Kind::Standby;
    } else if (Field(rights, 0, 0) == "on") {
        facts.storage.kind = StorageBlock::Kind::ReadOnlySession;
    }
    facts.role = Field(rights, 0, 5);
    // Anything but a clear yes counts as a missing right.
    facts.mayNotInsert = Field(rights, 0, 2) != "t";
    facts.mayNotUpdate = Field(rights, 0, 3) != "t";
    facts.mayNotDelete = Field(rights, 0, 4) != "t";
    std::string readOnlyReason = ReadOnlyReasonOf(facts);
    PostgresTable::Source source{conninfo, failure.Server(), lockTimeoutMs};
    PostgresTable::Triggers triggers;
    triggers.changeRowsAfterWrites = Field(rights, 0, 6) == "t";
    triggers.changeRowsAsWritten = Field(rights, 0, 7) == "t";
    // The table takes over the connection, so the session prepared above goes on serving it.
    return std::make_unique<PostgresTable>(std::move(connection), tableName, quotedTable,
                                           std::move(columns), std::move(readOnlyReason),
                                           std::move(source), triggers);
}

}  // namespace qv
