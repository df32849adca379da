#include "platform/ado/postgresql/PostgresTable.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PgDeadline.h"
#include "platform/ado/postgresql/PostgresErrors.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

constexpr Oid kBytea = 17;

// The limits of a write's transaction, gone with it: $1 for a locked row, $2 for the whole
// statement (in milliseconds).
constexpr const char* kLockLimitSql =
    "SELECT pg_catalog.set_config('lock_timeout', $1, true), "
    "pg_catalog.set_config('statement_timeout', $2, true)";

// How much longer than the busy timeout a write's statement may run: the work itself.
constexpr int kStatementAllowanceMs = 2000;

// Values bound to one statement, each as text in the type given (bytes as binary).
class Params {
  public:
    void Add(const Value& value, Oid type) {
        types_.push_back(type);
        formats_.push_back(0);
        null_.push_back(value.IsNull());
        if (value.IsInteger()) {
            texts_.push_back(std::to_string(value.Integer()));
        } else if (value.IsReal()) {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.Real());
            texts_.emplace_back(buffer, result.ptr);
        } else if (value.IsText()) {
            texts_.push_back(value.Text());
        } else if (value.IsBlob()) {
            const Blob& bytes = value.Bytes();
            texts_.emplace_back(bytes.begin(), bytes.end());
            formats_.back() = type == kBytea ? 1 : 0;
        } else {
            texts_.emplace_back();
        }
    }
    int Count() const noexcept { return static_cast<int>(types_.size()); }

    PgResult Run(PGconn* connection, const std::string& sql) {
        std::vector<const char*> values(types_.size());
        std::vector<int> lengths(types_.size());
        for (std::size_t i = 0; i < types_.size(); ++i) {
            values[i] = null_[i] ? nullptr : texts_[i].c_str();
            lengths[i] = static_cast<int>(texts_[i].size());
        }
        return PgResult(PQexecParams(connection, sql.c_str(), Count(), types_.data(), values.data(),
                                     lengths.data(), formats_.data(), 0));
    }

    // Queues the statement (in pipeline mode); false when it cannot be sent.
    bool Send(PGconn* connection, const std::string& sql) {
        std::vector<const char*> values(types_.size());
        std::vector<int> lengths(types_.size());
        for (std::size_t i = 0; i < types_.size(); ++i) {
            values[i] = null_[i] ? nullptr : texts_[i].c_str();
            lengths[i] = static_cast<int>(texts_[i].size());
        }
        return PQsendQueryParams(connection, sql.c_str(), Count(), types_.data(), values.data(),
                                 lengths.data(), formats_.data(), 0) == 1;
    }

  private:
    std::vector<Oid> types_;
    std::vector<std::string> texts_;
    std::vector<int> formats_;
    std::vector<bool> null_;
};

// Reads a table's rows on a connection of its own, in one REPEATABLE READ READ ONLY transaction
// from the first row to the last: the query is sent, in single-row mode, when the reader is
// made, and each ReadBatch takes the next rows the server sent. Made on the GUI thread; read on
// one thread at a time; Interrupt() from any (PQcancel, on a PGcancel made here, is safe from
// any thread). The connection goes with the reader, which ends the transaction on the server.
class PgRowReader : public RowReader {
  public:
    PgRowReader(PgConnection connection, const std::string& sql, std::vector<PgValueKind> kinds,
                std::string what)
        : connection_(std::move(connection)),
          kinds_(std::move(kinds)),
          what_(std::move(what)),
          sql_(sql) {
        PGconn* handle = connection_.Handle();
        const PgResult begin(PQexec(handle, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (begin.Status() != PGRES_COMMAND_OK) {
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
    ~PgRowReader() override {
        // A query still sending rows is stopped rather than read to its end; closing the
        // connection then rolls the transaction back.
        if (sending_) {
            Cancel();
        }
    }

    bool ReadBatch(RowStore& rows, std::size_t maxRows) override {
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

    void Interrupt() noexcept override { Cancel(); }

  private:
    struct FreeCancel {
        void operator()(PGcancel* cancel) const noexcept { PQfreeCancel(cancel); }
    };

    void Cancel() noexcept {
        if (cancel_) {
            char error[256];
            static_cast<void>(PQcancel(cancel_.get(), error, sizeof error));
        }
    }
    [[noreturn]] void Fail(const PgResult& result) const {
        const std::string text = result ? result.ErrorText() : connection_.ErrorText();
        throw EProviderError("Cannot read " + what_ + ": " + text + ".", result.SqlState(), text,
                             sql_);
    }

    PgConnection connection_;
    std::vector<PgValueKind> kinds_;
    std::string what_;
    std::string sql_;
    bool sending_ = false;
    std::unique_ptr<PGcancel, FreeCancel> cancel_;
};

}  // namespace

PgConnection ConnectPg(const std::string& conninfo, int waitMs) {
    const std::string seconds = std::to_string(std::max(2, (waitMs + 999) / 1000));
    // Later words win over earlier ones: the setting's own, expanded from "dbname", come last.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), "quelvar", conninfo.c_str(), nullptr};
    return PgConnection(PQconnectdbParams(keywords, values, 1));
}

std::string PreparePgSession(PGconn* connection) {
    const char* sql =
        "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
        "SET extra_float_digits = 1; SET IntervalStyle = 'postgres'";
    PgResult result(PQexec(connection, sql));
    if (result.Status() != PGRES_COMMAND_OK) {
        return result ? result.ErrorText() : PgErrorText(connection);
    }
    return {};
}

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
            throw EProviderError("Cannot read " + what + ": the server sent rows of " +
                                 std::to_string(PQnfields(row)) + " values for " +
                                 std::to_string(columns) + " columns.");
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

// Every write is one transaction on the table's connection, in two round trips:
//   1. BEGIN, the transaction's lock limit (SET LOCAL, so that a pooler neither loses nor
//      leaks it) and the statement, which returns its row and the transaction's id, in one
//      pipeline;
//   2. COMMIT, or ROLLBACK when the statement touched no row.
// The id is known before COMMIT is sent. That is the write's proof: the server keeps the
// outcome of every transaction (pg_xact_status), so a write whose answer was lost is settled
// by asking the server, never by comparing values. The states of a write:
//
//   sent     --connection lost before the statement's answer--> nothing committed (COMMIT
//              was never sent): written again, on a new connection
//   sent     --no row touched--> rolled back: a conflict, nothing written
//   answered --COMMIT answered--> written
//   answered --COMMIT's answer lost--> in doubt (Doubt: the change, the id, the row returned)
//   in doubt --the server reached again, pg_xact_status(id)-->
//                committed: written, the row as stored now read by the key returned;
//                aborted, or an id the server never kept ("in the future"): written again;
//                in progress: asked again for at most the busy timeout, then still in doubt
//   in doubt --the server cannot be reached--> still in doubt, for any number of tries
//
// A doubt is settled before any later write of the table, whichever change it is; a post of
// the same change whose earlier try committed is done without writing again.

// How one try of a write ended.
enum class Try {
    kDone,        // committed, or rolled back for touching no row (refusals raise)
    kLost,        // the connection dropped before COMMIT was sent: nothing was written
    kUnanswered,  // COMMIT was sent and its answer lost: it may have been written
};

// One change, to tell whether a later post is the same one.
struct Change {
    enum Kind { kInsert, kUpdate, kDelete } kind;
    std::vector<Value> first;   // the row inserted, or the original updated or deleted
    std::vector<Value> second;  // the edited row of an update
    std::vector<bool> flags;    // assigned or changed
    bool operator==(const Change&) const = default;
};

// A write whose COMMIT went unanswered, until the server tells its outcome.
struct Doubt {
    Change change;
    std::string xactId;           // the transaction's id, as the server wrote it
    std::vector<Value> returned;  // the row the statement returned; empty for a delete
};

// What a try of a write gave back.
struct Answer {
    bool touched = false;    // the statement found its row
    std::vector<Value> row;  // the row returned (or, once settled, as stored); not for a delete
    std::string xactId;      // the transaction's id
};

// Which columns a write returns (RETURNING), and the values of the others: those it wrote as
// they were sent, or the originals.
struct Returned {
    std::vector<bool> columns;
    std::vector<Value> base;
};

// Leaves pipeline mode when it goes, whatever is left unread (a lost connection).
class Pipeline {
  public:
    explicit Pipeline(PGconn* connection) : connection_(connection) {
        entered_ = PQenterPipelineMode(connection) == 1;
    }
    ~Pipeline() {
        if (entered_) {
            while (PQpipelineStatus(connection_) != PQ_PIPELINE_OFF &&
                   PQexitPipelineMode(connection_) != 1) {
                PGresult* rest = PQgetResult(connection_);
                if (rest == nullptr && PQstatus(connection_) != CONNECTION_OK) {
                    break;
                }
                PQclear(rest);
            }
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    bool Entered() const noexcept { return entered_; }
    // The next statement's result, its end marker read too; empty when the connection failed.
    PgResult Next() {
        PgResult result(PQgetResult(connection_));
        if (result && result.Status() != PGRES_PIPELINE_SYNC) {
            while (PGresult* more = PQgetResult(connection_)) {
                PQclear(more);
            }
        }
        return result;
    }

  private:
    PGconn* connection_;
    bool entered_ = false;
};

struct PostgresTable::Impl {
    PgConnection connection;
    std::string quotedTable;
    std::vector<PgColumn> columns;
    std::string selectList;
    Source source;
    // Every exchange of a write, a settling or a read of a row is bounded on our side too:
    // cancelled a second after the server's own statement limit, cut a second after that.
    std::unique_ptr<PgDeadline> deadline;
    std::optional<Doubt> doubt;
    // The transaction's id in a RETURNING list, and the query of its outcome ($1 the id).
    std::string xactIdSql;
    std::string xactStatusSql;
    // Whether the row a write returns is read again before its COMMIT, and whether a write
    // returns its whole row (see Triggers).
    bool rereadsWrites = false;
    bool returnsWholeRow = false;

    PGconn* Handle() const noexcept { return connection.Handle(); }
    bool Lost() const noexcept { return PQstatus(connection.Handle()) != CONNECTION_OK; }

    // The row of a result holding every column (selectList).
    std::vector<Value> RowOf(const PgResult& result, int row) const {
        return RowOf(result, row, Returned{std::vector<bool>(columns.size(), true), {}});
    }

    // The row of a result holding the columns `shape` returns, the others from its base.
    std::vector<Value> RowOf(const PgResult& result, int row, const Returned& shape) const {
        std::vector<Value> values;
        values.reserve(columns.size());
        int field = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!shape.columns[c]) {
                values.push_back(shape.base[c]);
            } else if (PQgetisnull(result.Handle(), row, field) != 0) {
                values.emplace_back();
            } else {
                values.push_back(PgValueFromText(
                    columns[c].kind, std::string_view(PQgetvalue(result.Handle(), row, field),
                                                      static_cast<std::size_t>(PQgetlength(
                                                          result.Handle(), row, field)))));
            }
            field += shape.columns[c] ? 1 : 0;
        }
        return values;
    }

    // The RETURNING list of the columns `shape` returns, and the transaction's id.
    std::string Returning(const Returned& shape) const {
        std::string list;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (shape.columns[c]) {
                list += columns[c].readExpr + ", ";
            }
        }
        return " RETURNING " + list + xactIdSql;
    }

    // What a write reads back: every column when a trigger may change the row; else the key,
    // what the server sets, and what was written but bytes, which are stored as sent (so that
    // a large value is never sent back); the rest is `base`. A moment's hidden exact form comes
    // back with it.
    Returned Shape(const std::vector<bool>& written, std::vector<Value> base) const {
        Returned shape{std::vector<bool>(columns.size(), returnsWholeRow), std::move(base)};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const PgColumn& column = columns[c];
            if (column.def.key || column.setByServer ||
                (written[c] && column.kind != PgValueKind::Bytes)) {
                shape.columns[c] = true;
            }
            if (shape.columns[c] && column.compareColumn >= 0) {
                shape.columns[static_cast<std::size_t>(column.compareColumn)] = true;
            }
        }
        return shape;
    }

    // Connects again as at open (a multi-host connection finds the server that now takes
    // writes); raises ServerUnreachable when it cannot.
    void Reconnect() {
        PQreset(Handle());
        std::string error = Lost() ? connection.ErrorText() : std::string();
        if (error.empty()) {
            error = PreparePgSession(Handle());
        }
        if (!error.empty()) {
            throw EProviderError(refusal::ServerUnreachable(source.server, error), "", error);
        }
    }

    // One try of a write (see the states above). Refusals raise, after a ROLLBACK; a dropped
    // connection is told by the result.
    // `shape` tells the row the statement returns; none for a delete.
    Try TryWrite(Params& params, const std::string& sql, const Returned* shape, Answer& answer,
                 const std::string& tableName, const std::vector<FieldDef>& defs) {
        answer = Answer();
        PGconn* h = Handle();
        const PgDeadline::Guard bounded(*deadline, h);
        PgResult begin;
        PgResult limits;
        PgResult result;
        std::string refusedSql;
        {
            Pipeline pipeline(h);
            if (!pipeline.Entered()) {
                if (Lost()) {
                    return Try::kLost;
                }
                RaisePgWriteError(PgResult(), connection.ErrorText(), sql, tableName, defs,
                                  source.lockTimeoutMs);
            }
            // 0 means "do not wait"; to the server it would mean "no limit".
            const std::string limit = std::to_string(std::max(1, source.lockTimeoutMs));
            const std::string statementLimit =
                std::to_string(std::max(1, source.lockTimeoutMs) + kStatementAllowanceMs);
            const char* limitValue[] = {limit.c_str(), statementLimit.c_str()};
            const bool sent =
                PQsendQueryParams(h, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                PQsendQueryParams(h, kLockLimitSql, 2, nullptr, limitValue, nullptr, nullptr, 0) ==
                    1 &&
                params.Send(h, sql) && PQpipelineSync(h) == 1;
            if (!sent) {
                return Try::kLost;
            }
            begin = pipeline.Next();
            limits = pipeline.Next();
            result = pipeline.Next();
            const PgResult sync = pipeline.Next();
            if (Lost() || sync.Status() != PGRES_PIPELINE_SYNC) {
                return Try::kLost;
            }
        }
        // The first statement refused; those after it were not run.
        const PgResult* refused = nullptr;
        if (begin.Status() != PGRES_COMMAND_OK) {
            refused = &begin;
            refusedSql = "BEGIN";
        } else if (limits.Status() != PGRES_TUPLES_OK) {
            refused = &limits;
            refusedSql = kLockLimitSql;
        } else if (result.Status() != PGRES_TUPLES_OK) {
            refused = &result;
            refusedSql = sql;
        }
        if (refused != nullptr) {
            if (PQtransactionStatus(h) != PQTRANS_IDLE) {
                PQclear(PQexec(h, "ROLLBACK"));
            }
            RaisePgWriteError(*refused, connection.ErrorText(), refusedSql, tableName, defs,
                              source.lockTimeoutMs);
        }
        if (PQntuples(result.Handle()) == 0) {
            // Nothing was written, whether or not the ROLLBACK is answered.
            PQclear(PQexec(h, "ROLLBACK"));
            return Try::kDone;
        }
        answer.touched = true;
        answer.xactId = PQgetvalue(result.Handle(), 0, PQnfields(result.Handle()) - 1);
        if (shape != nullptr) {
            answer.row = RowOf(result, 0, *shape);
        }
        PgResult commit;
        if (shape != nullptr && rereadsWrites) {
            // Triggers that run after the statement may change the row again: it is read
            // back with the COMMIT, in the same round trip.
            Params key;
            const std::string reread = KeyRead(answer.row, key);
            Pipeline pipeline(h);
            if (!pipeline.Entered()) {
                return Lost() ? Try::kLost : Try::kUnanswered;
            }
            if (!key.Send(h, reread) ||
                PQsendQueryParams(h, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
                PQpipelineSync(h) != 1) {
                return Try::kUnanswered;
            }
            const PgResult stored = pipeline.Next();
            commit = pipeline.Next();
            const PgResult sync = pipeline.Next();
            if (Lost() || sync.Status() != PGRES_PIPELINE_SYNC) {
                return Try::kUnanswered;
            }
            if (commit.Status() == PGRES_COMMAND_OK) {
                if (stored.Status() == PGRES_TUPLES_OK && PQntuples(stored.Handle()) == 1) {
                    answer.row = RowOf(stored, 0);
                }
                return Try::kDone;
            }
        } else {
            commit = PgResult(PQexec(h, "COMMIT"));
            if (commit.Status() == PGRES_COMMAND_OK) {
                return Try::kDone;
            }
        }
        if (Lost()) {
            return Try::kUnanswered;
        }
        RaisePgWriteError(commit, connection.ErrorText(), "COMMIT", tableName, defs,
                          source.lockTimeoutMs);
    }

    // Settles the doubt on the server: true when the write in doubt committed (then `stored`
    // is its row as stored now, or as it was returned when no row has its key any more), false
    // when it did not. The doubt is forgotten only once settled and its row read; raises,
    // keeping it, when the server cannot be reached or cannot tell yet.
    bool SettleDoubt(const std::string& tableName, std::vector<Value>& stored) {
        if (Lost()) {
            Reconnect();
        }
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::max(source.lockTimeoutMs, 100));
        bool committed = false;
        for (;;) {
            const char* id[] = {doubt->xactId.c_str()};
            const PgDeadline::Guard bounded(*deadline, Handle());
            const PgResult status(
                PQexecParams(Handle(), xactStatusSql.c_str(), 1, nullptr, id, nullptr, nullptr, 0));
            if (status.Status() != PGRES_TUPLES_OK) {
                if (Lost()) {
                    Reconnect();
                    continue;
                }
                // An id past the server's next one: the transaction was never kept (lost in a
                // crash before its commit was on disk).
                if (status.SqlState() == "22023") {
                    break;
                }
                throw EProviderError(PgUndecided(source.server), status.SqlState(),
                                     status.ErrorText(), xactStatusSql);
            }
            const std::string state = PQgetisnull(status.Handle(), 0, 0) != 0
                                          ? std::string()
                                          : PQgetvalue(status.Handle(), 0, 0);
            if (state == "committed" || state == "aborted") {
                committed = state == "committed";
                break;
            }
            if (state != "in progress" || std::chrono::steady_clock::now() >= until) {
                throw EProviderError(PgUndecided(source.server), "", state, xactStatusSql);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (committed && doubt->change.kind != Change::kDelete) {
            stored = Read(doubt->returned, tableName).value_or(doubt->returned);
        }
        doubt.reset();
        return committed;
    }

    // Runs a write in a transaction of its own (see the states above): an earlier write in
    // doubt is settled first; a connection found lost is made again once per post. Returns
    // what the write gave back; raises, with the change kept in doubt when its COMMIT went
    // unanswered, when the server cannot be reached.
    Answer Write(Params& params, const std::string& sql, const Returned* shape,
                 const Change& change, const std::string& tableName,
                 const std::vector<FieldDef>& defs) {
        Answer answer;
        if (doubt) {
            const bool same = doubt->change == change;
            if (SettleDoubt(tableName, answer.row) && same) {
                answer.touched = true;
                return answer;
            }
        }
        bool reconnected = false;
        auto reconnect = [&] {
            if (reconnected) {
                throw EProviderError(
                    refusal::ServerUnreachable(source.server, connection.ErrorText()), "",
                    connection.ErrorText(), sql);
            }
            reconnected = true;
            Reconnect();
        };
        if (Lost()) {
            reconnect();
        }
        for (;;) {
            switch (TryWrite(params, sql, shape, answer, tableName, defs)) {
                case Try::kDone:
                    return answer;
                case Try::kLost:
                    reconnect();
                    break;
                case Try::kUnanswered:
                    doubt = Doubt{change, answer.xactId, answer.row};
                    reconnect();
                    if (SettleDoubt(tableName, answer.row)) {
                        return answer;
                    }
                    break;
            }
        }
    }

    // The stored row with the key of `row`, read on the connection as it is.
    std::optional<std::vector<Value>> Read(const std::vector<Value>& row,
                                           const std::string& tableName) {
        Params params;
        const std::string sql = KeyRead(row, params);
        auto run = [&] {
            const PgDeadline::Guard bounded(*deadline, Handle());
            return params.Run(Handle(), sql);
        };
        PgResult result = run();
        if (result.Status() != PGRES_TUPLES_OK && Lost()) {
            Reconnect();
            result = run();
        }
        if (result.Status() != PGRES_TUPLES_OK) {
            const std::string text = result ? result.ErrorText() : connection.ErrorText();
            throw EProviderError(words::CannotReadRow(tableName, "the " + source.server, text),
                                 result.SqlState(), text, sql);
        }
        if (PQntuples(result.Handle()) == 0) {
            return std::nullopt;
        }
        return RowOf(result, 0);
    }

    // Raises for an update or a delete that touched no row: a conflict, unless the row still
    // matches `where` (the statement's own condition, on the server's values, in their own
    // types), when a row security policy or a trigger of the table kept it from being changed.
    [[noreturn]] void RaiseNoRow(Params& params, const std::string& where,
                                 const std::string& tableName, const std::string& sql) {
        const std::string check = "SELECT FROM " + quotedTable + " WHERE " + where;
        PgResult result;
        if (!Lost()) {
            const PgDeadline::Guard bounded(*deadline, Handle());
            result = params.Run(Handle(), check);
        }
        if (result.Status() == PGRES_TUPLES_OK && PQntuples(result.Handle()) > 0) {
            throw EProviderError(refusal::Refused("a row security policy or a trigger of table \"" +
                                                  tableName + "\" kept the row from being changed"),
                                 "", "", sql);
        }
        throw EUpdateConflict(refusal::Conflict(), sql);
    }

    // "compareExpr = $n::type" for column `i` of `row`, "compareExpr IS NULL" for a null: the
    // value as stored exactly, in the column's own type, so that an index finds the row.
    std::string Condition(std::size_t i, const std::vector<Value>& row, Params& params) const {
        const PgColumn& column = columns[i];
        const Value& value =
            row[column.compareColumn < 0 ? i : static_cast<std::size_t>(column.compareColumn)];
        if (value.IsNull()) {
            return column.compareExpr + " IS NULL";
        }
        params.Add(value, column.writeType == kBytea ? kBytea : 0);
        return PgEquals(column, params.Count());
    }

    // The SELECT of the stored row with the key of `row`, its values bound in `params`.
    std::string KeyRead(const std::vector<Value>& row, Params& params) const {
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].def.key) {
                where += (where.empty() ? "" : " AND ") + Condition(i, row, params);
            }
        }
        return "SELECT " + selectList + " FROM " + quotedTable + " WHERE " + where;
    }

    // The condition of each column flagged (hidden ones are compared through the column they
    // go with): the original stored exactly, and a condition the key's index finds the row by.
    std::string Matches(const std::vector<bool>& flagged, Params& params,
                        const std::vector<Value>& original) const {
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (flagged[i] && !columns[i].def.hidden) {
                where += (where.empty() ? "" : " AND ") + Condition(i, original, params);
            }
        }
        return where;
    }
};

PostgresTable::PostgresTable(PgConnection connection, std::string tableName,
                             std::string quotedTable, std::vector<PgColumn> columns,
                             std::string readOnlyReason, Source source, Triggers triggers)
    : ProviderTable(
          std::move(tableName),
          [&] {
              std::vector<FieldDef> defs;
              for (const PgColumn& column : columns) {
                  defs.push_back(column.def);
              }
              return defs;
          }(),
          std::move(readOnlyReason)),
      impl_(std::make_unique<Impl>()) {
    impl_->connection = std::move(connection);
    impl_->quotedTable = std::move(quotedTable);
    impl_->columns = std::move(columns);
    for (const PgColumn& column : impl_->columns) {
        impl_->selectList += (impl_->selectList.empty() ? "" : ", ") + column.readExpr;
    }
    impl_->source = std::move(source);
    const auto limit = std::chrono::milliseconds(std::max(1, impl_->source.lockTimeoutMs) +
                                                 kStatementAllowanceMs + 1000);
    impl_->deadline = std::make_unique<PgDeadline>(limit, std::chrono::milliseconds(1000));
    impl_->rereadsWrites = triggers.changeRowsAfterWrites;
    impl_->returnsWholeRow = triggers.changeRowsAsWritten;
    // pg_current_xact_id and pg_xact_status came with version 13; before, their txid forms.
    const bool xid8 = PQserverVersion(impl_->Handle()) >= 130000;
    impl_->xactIdSql = xid8 ? "pg_catalog.pg_current_xact_id()" : "pg_catalog.txid_current()";
    impl_->xactStatusSql = xid8 ? "SELECT pg_catalog.pg_xact_status($1::pg_catalog.xid8)"
                                : "SELECT pg_catalog.txid_status($1::pg_catalog.int8)";
}

PostgresTable::~PostgresTable() = default;

std::unique_ptr<RowReader> PostgresTable::DoStartReading() {
    const Source& source = impl_->source;
    const std::string what = "the rows of table \"" + TableName() + "\" from the " + source.server;
    // In key order, as the file provider's rows come: the server's own order changes with
    // every update.
    std::string order;
    std::vector<PgValueKind> kinds;
    for (const PgColumn& column : impl_->columns) {
        kinds.push_back(column.kind);
        if (column.def.key) {
            // The column itself, named with its table: an output column of the same name
            // (its shown form) would be taken instead.
            order += (order.empty() ? " ORDER BY " : ", ") + impl_->quotedTable + "." +
                     QuoteIdentifier(column.def.name);
        }
    }
    const std::string sql = "SELECT " + impl_->selectList + " FROM " + impl_->quotedTable + order;
    // Connected as the table's own connection was, with the same session settings (the values'
    // text depends on them).
    PgConnection connection = ConnectPg(source.conninfo, source.lockTimeoutMs);
    if (!connection) {
        throw EProviderError("Cannot read " + what + ": there is not enough memory to connect.");
    }
    std::string error = connection.Ok() ? std::string() : connection.ErrorText();
    if (error.empty()) {
        error = PreparePgSession(connection.Handle());
    }
    if (!error.empty()) {
        // The server's words when it refuses a connection over a limit (of the role, the
        // database, or the server): the reading connection is one beside the table's own.
        if (error.find("too many connections") != std::string::npos ||
            error.find("too many clients") != std::string::npos ||
            error.find("remaining connection slots are reserved") != std::string::npos) {
            throw EProviderError(
                "Cannot read " + what +
                    ": reading the rows needs a second connection beside the table's own, and "
                    "the server allows this user no more connections. Ask the database's "
                    "administrator to raise the user's connection limit by one.",
                "53300", error);
        }
        throw EProviderError("Cannot read " + what + ": " + error + ".", "", error);
    }
    return std::make_unique<PgRowReader>(std::move(connection), sql, std::move(kinds), what);
}

void PostgresTable::DoFetchAll(RowStore& rows) {
    constexpr std::size_t kBatch = 4096;
    const std::unique_ptr<RowReader> reader = DoStartReading();
    while (reader->ReadBatch(rows, kBatch)) {
    }
}

std::vector<Value> PostgresTable::DoInsert(const std::vector<Value>& row,
                                           const std::vector<bool>& assigned) {
    const std::vector<PgColumn>& columns = impl_->columns;
    Params params;
    std::string names;
    std::string values;
    std::vector<bool> written(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = assigned[i] && !columns[i].def.readOnly && !columns[i].def.hidden;
        if (written[i]) {
            params.Add(row[i], columns[i].writeType);
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name);
            values += (values.empty() ? "$" : ", $") + std::to_string(params.Count());
        }
    }
    // Every column but the bytes written comes back: the others hold defaults.
    Returned shape = impl_->Shape(written, row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        shape.columns[i] = shape.columns[i] || !written[i];
    }
    const std::string sql =
        "INSERT INTO " + impl_->quotedTable +
        (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + values + ")") +
        impl_->Returning(shape);
    const Change change{Change::kInsert, row, {}, assigned};
    const Answer answer = impl_->Write(params, sql, &shape, change, TableName(), Columns());
    if (!answer.touched) {
        throw EProviderError(refusal::Refused("the server stored no row"), "", "", sql);
    }
    return answer.row;
}

std::vector<Value> PostgresTable::DoUpdate(const std::vector<Value>& original,
                                           const std::vector<Value>& edited,
                                           const std::vector<bool>& changed) {
    const std::vector<PgColumn>& columns = impl_->columns;
    Params params;
    std::string set;
    std::vector<bool> written(columns.size());
    std::vector<bool> checked(columns.size());
    std::vector<Value> base = original;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = changed[i] && !columns[i].def.readOnly && !columns[i].def.hidden;
        checked[i] = columns[i].def.key || written[i];
        if (written[i]) {
            params.Add(edited[i], columns[i].writeType);
            set += (set.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name) + " = $" +
                   std::to_string(params.Count());
            base[i] = edited[i];
        }
    }
    const std::string where = impl_->Matches(checked, params, original);
    const Returned shape = impl_->Shape(written, std::move(base));
    const std::string sql = "UPDATE " + impl_->quotedTable + " SET " + set + " WHERE " + where +
                            impl_->Returning(shape);
    const Change change{Change::kUpdate, original, edited, changed};
    const Answer answer = impl_->Write(params, sql, &shape, change, TableName(), Columns());
    if (!answer.touched) {
        impl_->RaiseNoRow(params, where, TableName(), sql);
    }
    return answer.row;
}

void PostgresTable::DoDelete(const std::vector<Value>& original) {
    Params params;
    const std::vector<bool> every(impl_->columns.size(), true);
    const std::string where = impl_->Matches(every, params, original);
    const std::string sql =
        "DELETE FROM " + impl_->quotedTable + " WHERE " + where + " RETURNING " + impl_->xactIdSql;
    const Change change{Change::kDelete, original, {}, {}};
    if (!impl_->Write(params, sql, nullptr, change, TableName(), Columns()).touched) {
        impl_->RaiseNoRow(params, where, TableName(), sql);
    }
}

std::optional<std::vector<Value>> PostgresTable::DoReadRow(const std::vector<Value>& original) {
    if (impl_->Lost()) {
        impl_->Reconnect();
    }
    return impl_->Read(original, TableName());
}

}  // namespace qv
