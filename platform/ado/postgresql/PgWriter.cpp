#include "platform/ado/postgresql/PgWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PgAnswerWait.h"
#include "platform/ado/postgresql/PostgresErrors.h"
#include "platform/ado/postgresql/PostgresSession.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// The limits of a write's transaction, gone with it: $1 for a locked row, $2 for the whole
// statement (in milliseconds). Behind a pooler the settings values are read and written under
// follow them (PgLocalSettingsSql).
constexpr const char* kLockLimitSql =
    "SELECT pg_catalog.set_config('lock_timeout', $1, true), "
    "pg_catalog.set_config('statement_timeout', $2, true)";

// The same limits for the whole session, on a direct connection: set once (again on each new
// connection), the write's first round trip carries only BEGIN and its statement.
constexpr const char* kSessionLimitSql =
    "SELECT pg_catalog.set_config('lock_timeout', $1, false), "
    "pg_catalog.set_config('statement_timeout', $2, false)";

// How much longer than the busy timeout a write's statement may run: the work itself.
constexpr int kStatementAllowanceMs = 2000;

// The name a statement is prepared by on a connection: from its text and the types of its
// values, so that a statement of that name found on a server connection (shared through a
// pooler) is the same statement, or else refused by the server (another of the same name).
std::string StatementName(const std::string& sql, const std::vector<Oid>& types) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    auto add = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : sql) {
        add(static_cast<unsigned char>(c));
    }
    for (const Oid type : types) {
        for (int shift = 0; shift < 32; shift += 8) {
            add(static_cast<unsigned char>(type >> shift));
        }
    }
    char name[48];
    std::snprintf(name, sizeof name, "qv_%016llx_%zx", static_cast<unsigned long long>(hash),
                  sql.size());
    return name;
}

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
    // Sends a Sync and reads every result up to its own; false when the connection failed.
    bool Sync() { return PQpipelineSync(connection_) == 1 && WaitSync(); }
    // Reads every result up to the Sync's; false when the connection failed first.
    bool WaitSync() {
        for (;;) {
            SpinForAnswer(connection_);
            PgResult result(PQgetResult(connection_));
            if (result.Status() == PGRES_PIPELINE_SYNC) {
                return true;
            }
            if (!result && PQstatus(connection_) != CONNECTION_OK) {
                return false;
            }
        }
    }
    // The next statement's result, its end marker read too; empty when the connection failed.
    PgResult Next() {
        SpinForAnswer(connection_);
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

}  // namespace

// How one try of a write ended.
enum class PgWriter::Try {
    kDone,        // committed, or rolled back for touching no row (refusals raise)
    kLost,        // the connection dropped before COMMIT was sent: nothing was written
    kUnanswered,  // COMMIT was sent and its answer lost: it may have been written
    kUnprepared,  // a prepared statement was refused before anything ran: nothing was written
};

// A write whose COMMIT went unanswered, until the server tells its outcome.
struct PgWriter::Doubt {
    PgChange change;
    std::string xactId;           // the transaction's id, as the server wrote it
    std::vector<Value> returned;  // the row the statement returned; empty for a delete
};

PgWriter::PgWriter(PgConnection connection, std::string server, int lockTimeoutMs,
                   bool rereadsWrites, const PgRowReads& rows)
    : connection_(std::move(connection)),
      server_(std::move(server)),
      lockTimeoutMs_(lockTimeoutMs),
      rereadsWrites_(rereadsWrites),
      rows_(rows) {
    // 0 means "do not wait"; to the server it would mean "no limit".
    limits_.Add(Value(std::to_string(std::max(1, lockTimeoutMs_))), 0);
    limits_.Add(Value(std::to_string(std::max(1, lockTimeoutMs_) + kStatementAllowanceMs)), 0);
    const auto limit =
        std::chrono::milliseconds(std::max(1, lockTimeoutMs_) + kStatementAllowanceMs + 1000);
    deadline_ = std::make_unique<PgDeadline>(limit, std::chrono::milliseconds(1000));
    pooledLimitSql_ = std::string(kLockLimitSql) + ", " + PgLocalSettingsSql();
    // pg_current_xact_id and pg_xact_status came with version 13; before, their txid forms.
    const bool xid8 = PQserverVersion(Handle()) >= 130000;
    xactIdSql_ = xid8 ? "pg_catalog.pg_current_xact_id()" : "pg_catalog.txid_current()";
    xactStatusSql_ = xid8 ? "SELECT pg_catalog.pg_xact_status($1::pg_catalog.xid8)"
                          : "SELECT pg_catalog.txid_status($1::pg_catalog.int8)";
}

PgWriter::~PgWriter() = default;

bool PgWriter::CheckConnection() {
    if (!poolerChecked_) {
        const std::optional<bool> pooled = CheckPgPooler(Handle());
        poolerChecked_ = pooled.has_value();
        pooled_ = pooled.value_or(true);  // not told: as behind a pooler until it is
    }
    if (!pooled_ && !sessionLimits_) {
        sessionLimits_ = limits_.Run(Handle(), kSessionLimitSql).Status() == PGRES_TUPLES_OK;
    }
    return pooled_;
}

bool PgWriter::Send(const std::string& sql, const PgParams& params, ExecStatusType ok,
                    std::vector<Sent>& sent) {
    PGconn* h = Handle();
    if (pooled_) {
        sent.push_back(Sent{sql, {}, false, ok, {}});
        return params.Send(h, sql);
    }
    const std::string name = StatementName(sql, params.Types());
    if (!prepared_.contains(name)) {
        sent.push_back(Sent{sql, name, true, PGRES_COMMAND_OK, {}});
        if (!params.SendPrepare(h, name, sql)) {
            return false;
        }
    }
    sent.push_back(Sent{sql, {}, true, ok, {}});
    return params.SendPrepared(h, name);
}

bool PgWriter::Lost() const noexcept {
    return PQstatus(connection_.Handle()) != CONNECTION_OK;
}

void PgWriter::Reconnect() {
    prepared_.clear();
    poolerChecked_ = false;
    sessionLimits_ = false;
    const std::string error = ResetPgSession(Handle(), lockTimeoutMs_, pooled_);
    poolerChecked_ = error.empty();
    if (!error.empty()) {
        throw EProviderError(refusal::ServerUnreachable(server_, error), "", error);
    }
}

PgResult PgWriter::Run(const PgParams& params, const std::string& sql) {
    if (Lost()) {
        return PgResult();
    }
    const PgDeadline::Guard bounded(*deadline_, Handle());
    return params.Run(Handle(), sql);
}

std::optional<std::vector<Value>> PgWriter::Read(const std::vector<Value>& row,
                                                 const std::string& tableName) {
    PgParams params;
    const std::string sql = rows_.KeyRead(row, params);
    // Behind a pooler, in a transaction that sets how values are read: the server connection
    // it runs on need not have our session's settings. It takes one round trip: a pipeline's
    // statements up to its Sync are one transaction, on one server connection.
    auto run = [&] {
        PGconn* h = Handle();
        const PgDeadline::Guard bounded(*deadline_, h);
        if (!CheckConnection()) {
            return params.Run(h, sql);
        }
        Pipeline pipeline(h);
        if (!pipeline.Entered() || !PgParams().Send(h, "SELECT " + PgLocalSettingsSql()) ||
            !params.Send(h, sql) || PQpipelineSync(h) != 1) {
            return PgResult();
        }
        PgResult settings = pipeline.Next();
        PgResult result = pipeline.Next();
        if (!pipeline.WaitSync()) {
            return PgResult();
        }
        return settings.Status() == PGRES_TUPLES_OK ? std::move(result) : std::move(settings);
    };
    PgResult result = run();
    if (result.Status() != PGRES_TUPLES_OK && Lost()) {
        Reconnect();
        result = run();
    }
    if (result.Status() != PGRES_TUPLES_OK) {
        const std::string text = result ? result.ErrorText() : connection_.ErrorText();
        throw EProviderError(words::CannotReadRow(tableName, "the " + server_, text),
                             result.SqlState(), text, sql);
    }
    if (PQntuples(result.Handle()) == 0) {
        return std::nullopt;
    }
    return rows_.RowOf(result, 0);
}

PgWriter::Try PgWriter::TryWrite(const PgWrite& write, Answer& answer, const std::string& tableName,
                                 const std::vector<FieldDef>& defs) {
    answer = Answer();
    PGconn* h = Handle();
    const PgDeadline::Guard bounded(*deadline_, h);
    const bool pooled = CheckConnection();
    Pipeline pipeline(h);
    if (!pipeline.Entered()) {
        if (Lost()) {
            return Try::kLost;
        }
        RaisePgWriteError(PgResult(), connection_.ErrorText(), write.sql, tableName, defs,
                          lockTimeoutMs_);
    }
    // The first round trip, flushed but not synced: a Sync would cost the server a round of its
    // own before it answers.
    std::vector<Sent> sent;
    const bool limitsHere = pooled || !sessionLimits_;
    if (!Send("BEGIN", PgParams(), PGRES_COMMAND_OK, sent) ||
        (limitsHere && !Send(pooled ? pooledLimitSql_ : std::string(kLockLimitSql), limits_,
                             PGRES_TUPLES_OK, sent)) ||
        !Send(write.sql, write.params, PGRES_TUPLES_OK, sent) || PQsendFlushRequest(h) != 1 ||
        PQflush(h) != 0) {
        return Try::kLost;
    }
    for (Sent& each : sent) {
        each.result = pipeline.Next();
    }
    if (Lost()) {
        return Try::kLost;  // the transaction ended with the connection, uncommitted
    }
    // The first step refused; those after it were not run.
    const Sent* refused = nullptr;
    for (const Sent& each : sent) {
        if (each.result.Status() != each.ok) {
            refused = &each;
            break;
        }
        if (!each.name.empty()) {
            prepared_.insert(each.name);
        }
    }
    if (refused != nullptr) {
        // The Sync ends the failed pipeline; the ROLLBACK after it the transaction.
        if (!pipeline.Sync()) {
            return Try::kLost;
        }
        if (PQtransactionStatus(h) != PQTRANS_IDLE &&
            PQsendQueryParams(h, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1) {
            static_cast<void>(pipeline.Sync());
        }
        // A prepared statement gone, another of the same name, or a plan that no longer fits:
        // another server connection than the one it was prepared on (a pooler), or a table
        // changed. Nothing ran: written again without preparing.
        const std::string state = refused->result.SqlState();
        if (refused->prepared && (state == "26000" || state == "42P05" || state == "0A000")) {
            pooled_ = true;
            sessionLimits_ = false;
            prepared_.clear();
            return Try::kUnprepared;
        }
        RaisePgWriteError(refused->result, connection_.ErrorText(), refused->sql, tableName, defs,
                          lockTimeoutMs_);
    }
    const PgResult& result = sent.back().result;
    if (PQntuples(result.Handle()) == 0) {
        // Nothing was written, whether or not the ROLLBACK is answered.
        if (PQsendQueryParams(h, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1) {
            static_cast<void>(pipeline.Sync());
        }
        return Try::kDone;
    }
    answer.touched = true;
    answer.xactId = PQgetvalue(result.Handle(), 0, PQnfields(result.Handle()) - 1);
    if (write.returnedRow) {
        answer.row = write.returnedRow(result);
    }
    // The second round trip: COMMIT, after the row is read again when triggers that run after
    // the statement may have changed it.
    PgResult stored;
    const bool rereads = write.returnedRow && rereadsWrites_;
    if (rereads) {
        PgParams key;
        if (!key.Send(h, rows_.KeyRead(answer.row, key))) {
            return Try::kLost;
        }
    }
    if (PQsendQueryParams(h, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
        PQpipelineSync(h) != 1) {
        return Try::kUnanswered;
    }
    if (rereads) {
        stored = pipeline.Next();
    }
    PgResult commit = pipeline.Next();
    if (commit.Status() == PGRES_COMMAND_OK && pipeline.WaitSync()) {
        if (stored.Status() == PGRES_TUPLES_OK && PQntuples(stored.Handle()) == 1) {
            answer.row = rows_.RowOf(stored, 0);
        }
        return Try::kDone;
    }
    // Refused at its commit, or the connection ended with the refusal (a backend terminated
    // while it committed): only the Sync's own answer tells the first.
    if (Lost() || commit.Status() == PGRES_COMMAND_OK || !pipeline.WaitSync()) {
        return Try::kUnanswered;
    }
    RaisePgWriteError(commit, connection_.ErrorText(), "COMMIT", tableName, defs, lockTimeoutMs_);
}

// Settles the doubt on the server: true when the write in doubt committed (then `stored` is its
// row as stored now, or as it was returned when no row has its key any more), false when it did
// not. The doubt is forgotten only once settled and its row read; raises, keeping it, when the
// server cannot be reached or cannot tell yet.
bool PgWriter::SettleDoubt(const std::string& tableName, std::vector<Value>& stored) {
    if (Lost()) {
        Reconnect();
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(lockTimeoutMs_, 100));
    bool committed = false;
    for (;;) {
        const char* id[] = {doubt_->xactId.c_str()};
        PgResult status;
        {
            const PgDeadline::Guard bounded(*deadline_, Handle());
            status = PgResult(PQexecParams(Handle(), xactStatusSql_.c_str(), 1, nullptr, id,
                                           nullptr, nullptr, 0));
        }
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
            throw EProviderError(PgUndecided(server_), status.SqlState(), status.ErrorText(),
                                 xactStatusSql_);
        }
        const std::string state = PQgetisnull(status.Handle(), 0, 0) != 0
                                      ? std::string()
                                      : PQgetvalue(status.Handle(), 0, 0);
        if (state == "committed" || state == "aborted") {
            committed = state == "committed";
            break;
        }
        if (state != "in progress" || std::chrono::steady_clock::now() >= until) {
            throw EProviderError(PgUndecided(server_), "", state, xactStatusSql_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (committed && doubt_->change.kind != PgChange::kDelete) {
        stored = Read(doubt_->returned, tableName).value_or(doubt_->returned);
    }
    doubt_.reset();
    return committed;
}

PgWriter::Answer PgWriter::Write(const PgWrite& write, const std::string& tableName,
                                 const std::vector<FieldDef>& defs) {
    Answer answer;
    if (doubt_) {
        const bool same = doubt_->change == write.change;
        if (SettleDoubt(tableName, answer.row) && same) {
            answer.touched = true;
            return answer;
        }
    }
    bool reconnected = false;
    auto reconnect = [&] {
        if (reconnected) {
            throw EProviderError(refusal::ServerUnreachable(server_, connection_.ErrorText()), "",
                                 connection_.ErrorText(), write.sql);
        }
        reconnected = true;
        Reconnect();
    };
    if (Lost()) {
        reconnect();
    }
    for (;;) {
        switch (TryWrite(write, answer, tableName, defs)) {
            case Try::kDone:
                return answer;
            case Try::kLost:
                reconnect();
                break;
            case Try::kUnprepared:
                break;
            case Try::kUnanswered:
                doubt_ = std::make_unique<Doubt>(Doubt{write.change, answer.xactId, answer.row});
                reconnect();
                if (SettleDoubt(tableName, answer.row)) {
                    return answer;
                }
                break;
        }
    }
}

}  // namespace qv
