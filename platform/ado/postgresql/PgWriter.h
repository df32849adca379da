// The writes of a table on a PostgreSQL server and their proof of having been done: each write
// is one transaction on the table's connection, and a write whose COMMIT went unanswered is
// settled on the server, never by comparing values.
//
// A write takes two round trips, in one pipeline:
//   1. BEGIN, the transaction's limits (behind a pooler set_config local to it, so that the
//      pooler neither loses nor leaks them, with the session's settings; on a direct connection
//      they are set on the session once instead) and the statement, which returns
//      its row and the transaction's id, each prepared on the connection on its first use (but
//      behind a pooler), sent with a Flush rather than a Sync: their answers come without the
//      server's round of a Sync;
//   2. COMMIT and the Sync (after the row is read again when triggers that run after the
//      statement may have changed it); or ROLLBACK when no row was touched.
// The id is known before COMMIT is sent. That is the write's proof: the server keeps the
// outcome of every transaction (pg_xact_status), so a write whose answer was lost is settled
// by asking the server.
//
// The states of one write, and what moves it on:
//
//   sent     --connection lost before the statement's answer--> nothing committed (COMMIT
//              was never sent): written again, on a new connection          [Try::kLost]
//   sent     --no row touched--> rolled back: nothing written               [Try::kDone]
//   sent     --a prepared statement refused as missing, or of another text, or its plan
//              stale (a pooler between, a table changed)--> rolled back, nothing ran: sent
//              again whole, never prepared again on this connection        [Try::kUnprepared]
//   sent     --refused by the server--> rolled back, raised                 [RaisePgWriteError]
//   answered --COMMIT answered--> written                                   [Try::kDone]
//   answered --COMMIT refused (a deferred check)--> rolled back, raised     [RaisePgWriteError]
//   answered --COMMIT's answer lost--> in doubt (Doubt: the change, the id, the row returned)
//                                                                           [Try::kUnanswered]
//   in doubt --the server reached again, pg_xact_status(id)--> [SettleDoubt]
//                committed: written, the row as stored now read by the key returned;
//                aborted, or an id the server never kept ("in the future"): written again;
//                in progress: asked again for at most the busy timeout, then still in doubt
//   in doubt --the server cannot be reached--> still in doubt, for any number of tries
//
// A doubt is settled before any later write of the table, whichever change it is; a post of
// the same change whose earlier try committed is done without writing again. A connection
// found lost is made again once per post.
//
// Every exchange (a write, a settling, a read of a row) is bounded on our side too: cancelled
// a second after the server's own statement limit, its socket shut a second after that.
//
// Threads: a writer is used on one thread at a time (the table's writes come one at a time,
// from whichever thread the data set writes on).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ado/postgresql/PgDeadline.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PgParams.h"
#include "platform/data/FieldDef.h"
#include "platform/data/Value.h"

namespace qv {

// One change, to tell whether a later post is the same one.
struct PgChange {
    enum Kind { kInsert, kUpdate, kDelete } kind;
    std::vector<Value> first;   // the row inserted, or the original updated or deleted
    std::vector<Value> second;  // the edited row of an update
    std::vector<bool> flags;    // assigned or changed
    bool operator==(const PgChange&) const = default;
};

// How the writer reads a row of the table it writes.
class PgRowReads {
  public:
    virtual ~PgRowReads() = default;
    // The SELECT of the stored row with the key of `row`, its values bound in `params`.
    virtual std::string KeyRead(const std::vector<Value>& row, PgParams& params) const = 0;
    // The row of a result holding every column the SELECT reads.
    virtual std::vector<Value> RowOf(const PgResult& result, int row) const = 0;
};

// One write as the writer sends it.
struct PgWrite {
    const PgParams& params;
    const std::string& sql;  // returns the row (if any), then the transaction's id, last
    PgChange change;
    // The row of the statement's result (its first); none for a delete.
    std::function<std::vector<Value>(const PgResult&)> returnedRow;
};

class PgWriter {
  public:
    // What a write gave back.
    struct Answer {
        bool touched = false;    // the statement found its row
        std::vector<Value> row;  // the row returned (or, once settled, as stored); not for a delete
        std::string xactId;      // the transaction's id
    };

    // Writes on `connection`, described in messages as `server`; a locked row is waited for
    // `lockTimeoutMs` (0: not at all). `rereadsWrites`: the row a write returns is read again
    // with its COMMIT (triggers that run after the statement may change it).
    PgWriter(PgConnection connection, std::string server, int lockTimeoutMs, bool rereadsWrites,
             const PgRowReads& rows);
    ~PgWriter();
    PgWriter(const PgWriter&) = delete;
    PgWriter& operator=(const PgWriter&) = delete;

    PGconn* Handle() const noexcept { return connection_.Handle(); }
    bool Lost() const noexcept;
    // The transaction's id in a RETURNING list.
    const std::string& XactIdSql() const noexcept { return xactIdSql_; }

    // Runs a write in a transaction of its own (see the states above). Returns what the write
    // gave back; raises the server's refusal (nothing written), or ServerUnreachable, with the
    // change kept in doubt when its COMMIT went unanswered.
    Answer Write(const PgWrite& write, const std::string& tableName,
                 const std::vector<FieldDef>& defs);

    // The stored row with the key of `row`, read on the connection as it is (made again once
    // when found lost).
    std::optional<std::vector<Value>> Read(const std::vector<Value>& row,
                                           const std::string& tableName);

    // Runs `sql` with `params` bounded by the deadline; an empty result when the connection is
    // lost (it is not made again).
    PgResult Run(const PgParams& params, const std::string& sql);

    // Connects again as at open (a multi-host connection finds the server that now takes
    // writes); raises ServerUnreachable when it cannot.
    void Reconnect();

  private:
    enum class Try;
    struct Doubt;
    // One step of a write's first round trip, with the result it must give, once read.
    struct Sent {
        std::string sql;
        std::string name;  // of the statement this step prepares; empty when it runs one
        bool prepared;     // whether the step prepares or runs a prepared statement
        ExecStatusType ok;
        PgResult result;
    };

    // Whether a pooler is between the connection and the server, asked once per connection;
    // when none is, sets the transactions' limits on the session the first time.
    bool CheckConnection();
    // Queues `sql` bound to `params` (see prepared_), its steps added to `sent`; false when
    // it cannot be sent.
    bool Send(const std::string& sql, const PgParams& params, ExecStatusType ok,
              std::vector<Sent>& sent);

    Try TryWrite(const PgWrite& write, Answer& answer, const std::string& tableName,
                 const std::vector<FieldDef>& defs);
    bool SettleDoubt(const std::string& tableName, std::vector<Value>& stored);

    PgConnection connection_;
    std::string server_;
    int lockTimeoutMs_;
    bool rereadsWrites_;
    const PgRowReads& rows_;
    std::unique_ptr<PgDeadline> deadline_;
    std::unique_ptr<Doubt> doubt_;
    // The statements of a write's first round trip are prepared on the connection on their
    // first use and run by name afterwards, but behind a pooler (whose clients share server
    // connections, each holding its own statements) or once the server said a prepared
    // statement is missing: then each is sent whole. Both are forgotten on reconnecting.
    std::unordered_set<std::string> prepared_;
    bool pooled_ = false;
    bool poolerChecked_ = false;
    bool sessionLimits_ = false;  // the limits are set on the session (a direct connection)
    PgParams limits_;             // the values of the transaction's limits
    std::string pooledLimitSql_;  // the limits and the session's settings, behind a pooler
    // The transaction's id in a RETURNING list, and the query of its outcome ($1 the id).
    std::string xactIdSql_;
    std::string xactStatusSql_;
};

}  // namespace qv
