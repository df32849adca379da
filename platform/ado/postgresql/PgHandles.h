// Owners of the two libpq resources the PostgreSQL provider holds: a connection and a result.
// Each frees its handle when it goes (PQfinish, PQclear), so that no path through a failure
// leaks one; neither can be copied.
#pragma once

#include <libpq-fe.h>

#include "platform/ado/SqlIdentifier.h"
#include "platform/ado/postgresql/PgCalls.h"

#include <memory>
#include <string>

namespace qv {

class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) noexcept : result_(result) {}

    PGresult* Handle() const noexcept { return result_.get(); }
    explicit operator bool() const noexcept { return result_ != nullptr; }
    ExecStatusType Status() const noexcept { return PQresultStatus(result_.get()); }
    // The five characters of the server's SQLSTATE; empty when there is none (a lost
    // connection, a failure inside libpq).
    std::string SqlState() const;
    // The server's primary message with its hint in brackets, or libpq's when the server sent
    // none.
    std::string ErrorText() const;
    // A field of the error (PG_DIAG_CONSTRAINT_NAME, PG_DIAG_COLUMN_NAME...); empty when absent.
    std::string ErrorField(int field) const;

  private:
    struct Clear {
        void operator()(PGresult* result) const noexcept { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> result_;
};

class PgConnection {
  public:
    PgConnection() = default;
    explicit PgConnection(PGconn* connection) noexcept : connection_(connection) {}

    PGconn* Handle() const noexcept { return connection_.get(); }
    explicit operator bool() const noexcept { return connection_ != nullptr; }
    bool Ok() const noexcept { return connection_ && PQstatus(connection_.get()) == CONNECTION_OK; }
    // libpq's last message for this connection, on one line, without any password in it.
    std::string ErrorText() const;

  private:
    struct Finish {
        void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Finish> connection_;
};

// libpq's last message for a connection, on one line, without any password in it.
[[nodiscard]] std::string PgErrorText(PGconn* connection);

// The text with any password in it replaced by "***": libpq keyword values
// ("password=secret", "password='a b'", to the next white space, an '&' included) and the
// password part of a URI
// ("postgresql://user:secret@host"). For messages and logs.
[[nodiscard]] std::string WithoutPassword(const std::string& text);

// What a connection string names, for messages: server "<host>" port <port>, database "<name>",
// from the words as written and, for what they leave out, what libpq settled on for
// `connection` (when given); never the password.
[[nodiscard]] std::string DescribeServer(const std::string& conninfo, PGconn* connection = nullptr);

}  // namespace qv
