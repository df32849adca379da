#include "platform/ado/postgresql/PostgresReader.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PgAnswerWait.h"
#include "platform/ado/postgresql/PostgresSession.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// The start of the binary form: its signature, a word of flags and the length of an extension
// of the header that follows.
constexpr char kSignature[] = "PGCOPY\n\377\r\n";  // and its terminating zero: 11 bytes
constexpr std::size_t kHeaderBytes = sizeof kSignature + 4 + 4;

// How long a wait for the COPY's next message asks again before it sleeps until the message
// comes, and how long it lets pass between two askings. A thread asleep on the socket must be
// woken for each message the server sends (every eight kilobytes), which on a virtual machine
// costs the server about as much as making the rows; asked again meanwhile, the server never
// waits for it, and asked every 20 us rather than at once, the two do not vie for the socket.
// Measured at a million rows on a local server, the server sent them in 0.74 to 0.82 of the
// time, within which most waits end; a longer wait (a slow query, a distant server) sleeps
// after it. With one processor the asking would take the server's own time: then the wait
// sleeps at once.
constexpr auto kAskAgainFor = std::chrono::microseconds(200);
constexpr auto kAskEvery = std::chrono::microseconds(20);

// Lets `pause` pass without a call into the system.
void Spin(std::chrono::microseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// The next message of the COPY (PQgetCopyData): its length, or -1 at its end, -2 on failure.
int NextMessage(PGconn* handle, char** message) {
    int length = PQgetCopyData(handle, message, 1);
    if (length != 0 || !MayRunOnSeveralCpus()) {
        return length != 0 ? length : PQgetCopyData(handle, message, 0);
    }
    const auto until = std::chrono::steady_clock::now() + kAskAgainFor;
    while (std::chrono::steady_clock::now() < until) {
        Spin(kAskEvery);
        if (PQconsumeInput(handle) != 1) {
            break;  // a failure: the waiting call below tells it
        }
        length = PQgetCopyData(handle, message, 1);
        if (length != 0) {
            return length;
        }
    }
    return PQgetCopyData(handle, message, 0);
}

std::string Join(const std::vector<std::string>& exprs) {
    std::string list;
    for (const std::string& expr : exprs) {
        list += (list.empty() ? "" : ", ") + expr;
    }
    return list;
}

}  // namespace

std::unique_ptr<PostgresReader> PostgresReader::Start(const std::string& conninfo, int waitMs,
                                                      PgRowsQuery query, const std::string& what) {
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
    return std::make_unique<PostgresReader>(std::move(connection), pooled, std::move(query), what);
}

PostgresReader::PostgresReader(PgConnection connection, bool pooled, PgRowsQuery query,
                               std::string what)
    : connection_(std::move(connection)), query_(std::move(query)), what_(std::move(what)) {
    PGconn* handle = connection_.Handle();
    const std::size_t columns = query_.kinds.size();
    // One exchange starts the transaction and learns the types of the query's columns, without
    // a row. Behind a pooler the transaction sets how values are read: the server connection it
    // runs on need not have our session's settings.
    const std::string select = "SELECT " + Join(query_.exprs) + query_.from;
    sql_ = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; " +
           (pooled ? "SELECT " + PgLocalSettingsSql() + "; " : std::string()) + select + " LIMIT 0";
    const PgResult begin(PQexec(handle, sql_.c_str()));
    if (begin.Status() != PGRES_TUPLES_OK) {
        Fail(begin);
    }
    if (PQnfields(begin.Handle()) != static_cast<int>(columns)) {
        FailRows(
            words::ServerRowsOfWrongWidth(PQnfields(begin.Handle()), static_cast<int>(columns)));
    }
    std::vector<std::string> copied;
    for (std::size_t c = 0; c < columns; ++c) {
        binary_.push_back(
            PgReadsKindInBinary(query_.kinds[c], PQftype(begin.Handle(), static_cast<int>(c))));
        copied.push_back(binary_.back() ? query_.exprs[c]
                                        : "(" + query_.exprs[c] + ")::pg_catalog.text");
    }
    values_.resize(columns);
    sql_ = "COPY (SELECT " + Join(copied) + query_.from + ") TO STDOUT (FORMAT binary)";
    cancel_.reset(PQgetCancel(handle));
    if (PQsendQuery(handle, sql_.c_str()) != 1) {
        Fail(PgResult());
    }
    sending_ = true;
}

PostgresReader::~PostgresReader() {
    // A COPY still sending rows is stopped rather than read to its end; closing the
    // connection then rolls the transaction back.
    if (sending_) {
        Cancel();
    }
}

bool PostgresReader::ReadBatch(RowStore& rows, std::size_t maxRows) {
    if (!sending_) {
        return false;
    }
    PGconn* handle = connection_.Handle();
    if (!copying_) {
        const PgResult start(PQgetResult(handle));
        if (start.Status() != PGRES_COPY_OUT) {
            sending_ = false;
            while (PGresult* rest = PQgetResult(handle)) {
                PQclear(rest);
            }
            Fail(start);
        }
        copying_ = true;
    }
    std::size_t read = 0;
    if (!carry_.empty()) {
        carry_.erase(0, TakeRows(carry_, rows, read, maxRows));
    }
    while (read < maxRows && !trailer_) {
        char* message = nullptr;
        const int length = NextMessage(handle, &message);
        if (length < 0) {
            // The end of the COPY, a failure or a lost connection: Finish tells which.
            ended_ = true;
            break;
        }
        struct Free {
            void operator()(char* p) const noexcept { PQfreemem(p); }
        };
        const std::unique_ptr<char, Free> owned(message);
        const std::string_view data(message, static_cast<std::size_t>(length));
        if (carry_.empty()) {
            const std::size_t taken = TakeRows(data, rows, read, maxRows);
            carry_.assign(data.substr(taken));
        } else {
            carry_.append(data);
            carry_.erase(0, TakeRows(carry_, rows, read, maxRows));
        }
    }
    if (read == maxRows && !trailer_) {
        return true;
    }
    Finish();
    return false;
}

std::size_t PostgresReader::TakeRows(std::string_view data, RowStore& rows, std::size_t& read,
                                     std::size_t until) {
    const char* p = data.data();
    const std::size_t size = data.size();
    std::size_t at = 0;
    if (!header_) {
        if (size < kHeaderBytes) {
            return 0;
        }
        const auto extension =
            static_cast<std::int32_t>(PgBigEndian<std::uint32_t>(p + sizeof kSignature + 4));
        if (std::memcmp(p, kSignature, sizeof kSignature) != 0 || extension < 0) {
            FailRows(words::ServerRowsInAnotherForm());
        }
        if (size - kHeaderBytes < static_cast<std::size_t>(extension)) {
            return 0;
        }
        at = kHeaderBytes + static_cast<std::size_t>(extension);
        header_ = true;
    }
    const std::size_t columns = values_.size();
    while (read < until && size - at >= 2) {
        const auto count = static_cast<std::int16_t>(PgBigEndian<std::uint16_t>(p + at));
        if (count == -1) {
            trailer_ = true;
            return at + 2;
        }
        if (count != static_cast<std::int16_t>(columns)) {
            FailRows(words::ServerRowsOfWrongWidth(count, static_cast<int>(columns)));
        }
        // The whole row is there, each value of its form, before any of it is appended.
        std::size_t next = at + 2;
        bool whole = true;
        for (std::size_t c = 0; c < columns && whole; ++c) {
            if (size - next < 4) {
                whole = false;
                break;
            }
            const std::int32_t length =
                static_cast<std::int32_t>(PgBigEndian<std::uint32_t>(p + next));
            next += 4;
            if (length == -1) {
                values_[c] = {};
                continue;
            }
            if (length < 0) {
                FailRows(words::ServerRowsInAnotherForm());
            }
            if (size - next < static_cast<std::size_t>(length)) {
                whole = false;
                break;
            }
            // A value is never null here: an empty one points into the message.
            values_[c] = std::string_view(p + next, static_cast<std::size_t>(length));
            if (binary_[c] && !IsPgBinaryOfKind(query_.kinds[c], values_[c])) {
                FailRows(words::ServerRowsInAnotherForm());
            }
            next += static_cast<std::size_t>(length);
        }
        if (!whole) {
            break;
        }
        rows.BeginRow();
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string_view value = values_[c];
            if (value.data() == nullptr) {
                rows.AddNull();
            } else if (binary_[c]) {
                AddPgBinaryValue(rows, query_.kinds[c], value);
            } else {
                AddPgValue(rows, query_.kinds[c], value);
            }
        }
        rows.EndRow();
        ++read;
        at = next;
    }
    return at;
}

void PostgresReader::Finish() {
    PGconn* handle = connection_.Handle();
    sending_ = false;
    // Nothing follows the mark after the last row but the end of the COPY.
    bool after = false;
    while (!ended_) {
        char* message = nullptr;
        if (PQgetCopyData(handle, &message, 0) < 0) {
            ended_ = true;
        } else {
            PQfreemem(message);
            after = true;
        }
    }
    // Then the COPY's own result, then none. A failure (an error in a row, a cancel) comes as
    // the result; a lost connection as none.
    PgResult end(PQgetResult(handle));
    while (PGresult* rest = PQgetResult(handle)) {
        PQclear(rest);
    }
    if (end.Status() != PGRES_COMMAND_OK) {
        Fail(end);
    }
    if (!trailer_ || after || !carry_.empty()) {
        FailRows(words::ServerRowsInAnotherForm());
    }
    const PgResult commit(PQexec(handle, "COMMIT"));
    if (commit.Status() != PGRES_COMMAND_OK) {
        Fail(commit);
    }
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

void PostgresReader::FailRows(const std::string& reason) const {
    throw EProviderError(words::CannotReadWhat(what_, reason), "", "", sql_);
}

}  // namespace qv
