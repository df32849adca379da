#include "platform/ado/postgresql/PostgresTable.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PostgresErrors.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

constexpr Oid kBytea = 17;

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

std::string PreparePgSession(PGconn* connection, int lockTimeoutMs) {
    const std::string sql =
        "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
        "SET extra_float_digits = 1; SET IntervalStyle = 'postgres'; SET lock_timeout = " +
        std::to_string(lockTimeoutMs);
    PgResult result(PQexec(connection, sql.c_str()));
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

// How one try of a write ended.
enum class Try {
    kDone,        // committed (or refused: then it raised)
    kLost,        // the connection dropped before COMMIT was sent: nothing was written
    kUnanswered,  // the connection dropped after COMMIT was sent: it may have been written
};

// What a write left on the server when its COMMIT went unanswered, looked for by the row's
// key: true when the write is there (then `stored` is the row as stored, empty for a delete).
// `returned` is what the statement gave back, or nullptr when its answer was lost too.
using ReachedCheck =
    std::function<bool(const std::vector<Value>* returned, std::vector<Value>& stored)>;

// A write whose COMMIT went unanswered and whose server could not be reached again to tell
// whether it was written; the next write of the same change finds out first.
struct Uncertain {
    enum Kind { kInsert, kUpdate, kDelete } kind;
    std::vector<Value> first;   // the row inserted, or the original updated or deleted
    std::vector<Value> second;  // the edited row of an update
    std::vector<bool> flags;    // assigned or changed
    std::optional<std::vector<Value>> returned;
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
    std::optional<Uncertain> uncertain;

    PGconn* Handle() const noexcept { return connection.Handle(); }
    bool Lost() const noexcept { return PQstatus(connection.Handle()) != CONNECTION_OK; }

    std::vector<Value> RowOf(const PgResult& result, int row) const {
        std::vector<Value> values;
        values.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int field = static_cast<int>(c);
            if (PQgetisnull(result.Handle(), row, field) != 0) {
                values.emplace_back();
            } else {
                values.push_back(PgValueFromText(
                    columns[c].kind, std::string_view(PQgetvalue(result.Handle(), row, field),
                                                      static_cast<std::size_t>(PQgetlength(
                                                          result.Handle(), row, field)))));
            }
        }
        return values;
    }

    // Connects again as at open (a multi-host connection finds the server that now takes
    // writes); raises ServerUnreachable when it cannot.
    void Reconnect() {
        PQreset(Handle());
        std::string error = Lost() ? connection.ErrorText() : std::string();
        if (error.empty()) {
            error = PreparePgSession(Handle(), source.lockTimeoutMs);
        }
        if (!error.empty()) {
            throw EProviderError(refusal::ServerUnreachable(source.server, error), "", error);
        }
    }

    // One transaction of one statement. With `commitAlong` the statement is its own
    // transaction, committed when the server reaches the end of what was sent (one round
    // trip, as a bare statement); else the statement is sent with a BEGIN and the COMMIT
    // follows its answer, so that a statement never answered surely committed nothing (an
    // insert's generated key is known from that answer alone). Refusals raise (nothing is
    // left open); a dropped connection is told by the result: kUnanswered when what was sent
    // may have been committed, and then `result` holds the statement's answer if it came.
    Try TryWrite(Params& params, const std::string& sql, bool commitAlong, PgResult& result,
                 const std::string& tableName, const std::vector<FieldDef>& defs) {
        auto refuse = [&](const PgResult& refusal, const std::string& statement) {
            RaisePgWriteError(refusal, connection.ErrorText(), statement, tableName, defs,
                              source.lockTimeoutMs);
        };
        PGconn* h = Handle();
        PgResult refused;  // the answer that refused the write, when one did
        std::string refusedSql;
        {
            Pipeline pipeline(h);
            if (!pipeline.Entered()) {
                if (Lost()) {
                    return Try::kLost;
                }
                refuse(PgResult(), sql);
            }
            const bool sent = (commitAlong || PQsendQueryParams(h, "BEGIN", 0, nullptr, nullptr,
                                                                nullptr, nullptr, 0) == 1) &&
                              params.Send(h, sql) && PQpipelineSync(h) == 1;
            if (!sent) {
                return commitAlong ? Try::kUnanswered : Try::kLost;
            }
            PgResult begin = commitAlong ? PgResult() : pipeline.Next();
            result = pipeline.Next();
            const PgResult sync = pipeline.Next();
            const ExecStatusType status = result.Status();
            const bool statementOk = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            if (Lost() || sync.Status() != PGRES_PIPELINE_SYNC) {
                // Only the server's own refusal of the statement says that nothing was
                // committed; libpq's word for a lost connection says nothing of it.
                const bool refusedByServer = !statementOk && !result.SqlState().empty();
                return commitAlong && !refusedByServer ? Try::kUnanswered : Try::kLost;
            }
            if (!commitAlong && begin.Status() != PGRES_COMMAND_OK) {
                refused = std::move(begin);
                refusedSql = "BEGIN";
            } else if (!statementOk) {
                refused = std::move(result);
                refusedSql = sql;
            }
        }
        if (refused) {
            if (PQtransactionStatus(h) != PQTRANS_IDLE) {
                PQclear(PQexec(h, "ROLLBACK"));
            }
            refuse(refused, refusedSql);
        }
        if (!commitAlong) {
            const PgResult commit(PQexec(h, "COMMIT"));
            if (commit.Status() != PGRES_COMMAND_OK) {
                if (Lost()) {
                    return Try::kUnanswered;
                }
                refuse(commit, "COMMIT");
            }
        }
        return Try::kDone;
    }

    // Runs a write in a transaction of its own. A connection found lost (before or during the
    // write) is made again once: a write that surely did not reach the server is then tried
    // again; one whose COMMIT went unanswered is looked for with `reached`, and tried again
    // only when it is not there, so that it is never written twice; then `found` holds the
    // row as stored (and the result returned is empty). When the server cannot be reached
    // again, the doubt is kept in `uncertain` (`doubt`, with what the statement returned) for
    // the next try of the same change.
    PgResult Write(Params& params, const std::string& sql, bool commitAlong,
                   const std::string& tableName, const std::vector<FieldDef>& defs,
                   const ReachedCheck& reached, Uncertain doubt,
                   std::optional<std::vector<Value>>& found) {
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
            PgResult result;
            const Try how = TryWrite(params, sql, commitAlong, result, tableName, defs);
            if (how == Try::kDone) {
                return result;
            }
            if (how == Try::kLost) {
                reconnect();
                continue;
            }
            std::optional<std::vector<Value>> returned;
            if (PQntuples(result.Handle()) == 1) {
                returned = RowOf(result, 0);
            }
            try {
                reconnect();
            } catch (const EProviderError&) {
                doubt.returned = returned;
                uncertain = std::move(doubt);
                throw;
            }
            std::vector<Value> stored;
            if (reached(returned ? &*returned : nullptr, stored)) {
                found = std::move(stored);
                return PgResult();
            }
        }
    }

    // Whether the doubtful write of an earlier try of this same change is on the server:
    // then `found` is what it left. Forgets the doubt either way.
    bool EarlierTryReached(const Uncertain& now, const ReachedCheck& reached,
                           std::optional<std::vector<Value>>& found) {
        if (!uncertain) {
            return false;
        }
        const Uncertain doubt = std::move(*uncertain);
        uncertain.reset();
        if (doubt.kind != now.kind || doubt.first != now.first || doubt.second != now.second ||
            doubt.flags != now.flags) {
            return false;
        }
        if (Lost()) {
            Reconnect();
        }
        std::vector<Value> stored;
        if (reached(doubt.returned ? &*doubt.returned : nullptr, stored)) {
            found = std::move(stored);
            return true;
        }
        return false;
    }

    // The stored row with the key of `row`, read on the connection as it is.
    std::optional<std::vector<Value>> Read(const std::vector<Value>& row,
                                           const std::string& tableName) {
        Params params;
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].def.key) {
                params.Add(row[i], columns[i].compareType);
                where += (where.empty() ? "" : " AND ") + columns[i].readExpr + " = $" +
                         std::to_string(params.Count());
            }
        }
        const std::string sql = "SELECT " + selectList + " FROM " + quotedTable + " WHERE " + where;
        PgResult result = params.Run(Handle(), sql);
        if (result.Status() != PGRES_TUPLES_OK && Lost()) {
            Reconnect();
            result = params.Run(Handle(), sql);
        }
        if (result.Status() != PGRES_TUPLES_OK) {
            const std::string text = result ? result.ErrorText() : connection.ErrorText();
            throw EProviderError("Cannot read the row of table \"" + tableName + "\" from the " +
                                     source.server + ": " + text + ".",
                                 result.SqlState(), text, sql);
        }
        if (PQntuples(result.Handle()) == 0) {
            return std::nullopt;
        }
        return RowOf(result, 0);
    }

    // "readExpr IS NOT DISTINCT FROM $n" for each column flagged, the key first compared
    // plainly too so that its index finds the row.
    std::string Matches(const std::vector<bool>& flagged, Params& params,
                        const std::vector<Value>& original) const {
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!flagged[i]) {
                continue;
            }
            params.Add(original[i], columns[i].compareType);
            const std::string param = "$" + std::to_string(params.Count());
            where += (where.empty() ? "" : " AND ") + columns[i].readExpr +
                     " IS NOT DISTINCT FROM " + param;
            if (columns[i].def.key) {
                where += " AND " + columns[i].readExpr + " = " + param;
            }
        }
        return where;
    }
};

PostgresTable::PostgresTable(PgConnection connection, std::string tableName,
                             std::string quotedTable, std::vector<PgColumn> columns,
                             std::string readOnlyReason, Source source)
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
            order += (order.empty() ? " ORDER BY " : ", ") + column.readExpr;
        }
    }
    const std::string sql = "SELECT " + impl_->selectList + " FROM " + impl_->quotedTable + order;
    // Connected as the table's own connection was, with the same session settings (the values'
    // text depends on them).
    PgConnection connection(PQconnectdb(source.conninfo.c_str()));
    if (!connection) {
        throw EProviderError("Cannot read " + what + ": there is not enough memory to connect.");
    }
    std::string error = connection.Ok() ? std::string() : connection.ErrorText();
    if (error.empty()) {
        error = PreparePgSession(connection.Handle(), source.lockTimeoutMs);
    }
    if (!error.empty()) {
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
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (assigned[i] && !columns[i].def.readOnly && !columns[i].def.hidden) {
            params.Add(row[i], columns[i].writeType);
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name);
            values += (values.empty() ? "$" : ", $") + std::to_string(params.Count());
        }
    }
    const std::string sql =
        "INSERT INTO " + impl_->quotedTable +
        (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + values + ")") +
        " RETURNING " + impl_->selectList;
    // A generated key is known only from the statement's answer: the COMMIT waits for it.
    const ReachedCheck reached = [&](const std::vector<Value>* returned,
                                     std::vector<Value>& stored) {
        if (returned == nullptr) {
            return false;
        }
        const std::optional<std::vector<Value>> now = impl_->Read(*returned, TableName());
        stored = now.value_or(std::vector<Value>());
        return now == *returned;
    };
    const Uncertain doubt{Uncertain::kInsert, row, {}, assigned, std::nullopt};
    std::optional<std::vector<Value>> found;
    if (impl_->EarlierTryReached(doubt, reached, found)) {
        return *found;
    }
    const PgResult result =
        impl_->Write(params, sql, false, TableName(), Columns(), reached, doubt, found);
    if (found) {
        return *found;
    }
    if (PQntuples(result.Handle()) != 1) {
        throw EProviderError(refusal::Refused("the server stored no row"), "", "", sql);
    }
    return impl_->RowOf(result, 0);
}

std::vector<Value> PostgresTable::DoUpdate(const std::vector<Value>& original,
                                           const std::vector<Value>& edited,
                                           const std::vector<bool>& changed) {
    const std::vector<PgColumn>& columns = impl_->columns;
    Params params;
    std::string set;
    std::vector<bool> checked(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const bool written = changed[i] && !columns[i].def.readOnly && !columns[i].def.hidden;
        checked[i] = columns[i].def.key || written;
        if (written) {
            params.Add(edited[i], columns[i].writeType);
            set += (set.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name) + " = $" +
                   std::to_string(params.Count());
        }
    }
    const std::string where = impl_->Matches(checked, params, original);
    const std::string sql = "UPDATE " + impl_->quotedTable + " SET " + set + " WHERE " + where +
                            " RETURNING " + impl_->selectList;
    // Written when the row holds what the statement returned, or (its answer lost too) the
    // edited values in the columns written.
    const ReachedCheck reached = [&](const std::vector<Value>* returned,
                                     std::vector<Value>& stored) {
        const std::optional<std::vector<Value>> now = impl_->Read(original, TableName());
        if (!now) {
            return false;
        }
        stored = *now;
        if (returned != nullptr) {
            return *now == *returned;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (changed[i] && !columns[i].def.readOnly && !columns[i].def.hidden &&
                (*now)[i] != edited[i]) {
                return false;
            }
        }
        return true;
    };
    const Uncertain doubt{Uncertain::kUpdate, original, edited, changed, std::nullopt};
    std::optional<std::vector<Value>> found;
    if (impl_->EarlierTryReached(doubt, reached, found)) {
        return *found;
    }
    const PgResult result =
        impl_->Write(params, sql, true, TableName(), Columns(), reached, doubt, found);
    if (found) {
        return *found;
    }
    if (PQntuples(result.Handle()) == 0) {
        throw EUpdateConflict(refusal::Conflict(), sql);
    }
    return impl_->RowOf(result, 0);
}

void PostgresTable::DoDelete(const std::vector<Value>& original) {
    Params params;
    const std::vector<bool> every(impl_->columns.size(), true);
    const std::string sql =
        "DELETE FROM " + impl_->quotedTable + " WHERE " + impl_->Matches(every, params, original);
    // Done when no row has the key any more.
    const ReachedCheck reached = [&](const std::vector<Value>*, std::vector<Value>&) {
        return !impl_->Read(original, TableName()).has_value();
    };
    const Uncertain doubt{Uncertain::kDelete, original, {}, {}, std::nullopt};
    std::optional<std::vector<Value>> found;
    if (impl_->EarlierTryReached(doubt, reached, found)) {
        return;
    }
    const PgResult result =
        impl_->Write(params, sql, true, TableName(), Columns(), reached, doubt, found);
    if (found) {
        return;
    }
    if (std::strcmp(PQcmdTuples(result.Handle()), "0") == 0) {
        throw EUpdateConflict(refusal::Conflict(), sql);
    }
}

std::optional<std::vector<Value>> PostgresTable::DoReadRow(const std::vector<Value>& original) {
    if (impl_->Lost()) {
        impl_->Reconnect();
    }
    return impl_->Read(original, TableName());
}

}  // namespace qv
