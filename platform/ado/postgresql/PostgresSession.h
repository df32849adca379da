// A connection to a PostgreSQL server set up for the provider's use: the one connect function of
// every path that connects (opening a table, reading its rows, reconnecting after a lost
// connection) and the session's set-up each of them runs before any other statement.
//
// Threads: each call works on the connection given alone, from any thread that owns it.
#pragma once

#include <string>

#include "platform/ado/postgresql/PgHandles.h"

namespace qv {

// Connects with the connection words as given, over a connect timeout of `waitMs` (libpq counts
// whole seconds, at least 2; the words' own connect_timeout wins) and the application name
// "quelvar" unless the words name one. Never null but when memory ran out; check Ok().
[[nodiscard]] PgConnection ConnectPg(const std::string& conninfo, int waitMs);

// Sets up a session the way the provider reads and writes: UTF-8, ISO dates, hex bytea, the
// shortest exact float text. Limits on waits are set per transaction, never on the session,
// so that a pooler in transaction mode neither loses nor leaks them. The exchange is bounded
// as a write's is, by `waitMs` (the busy timeout) and three seconds more, then cut: a pooler
// that accepted the connection may wait far longer for a server it cannot reach. Returns
// libpq's or the server's text on failure, empty on success.
[[nodiscard]] std::string PreparePgSession(PGconn* connection, int waitMs);

// Connects `connection` again with the words it was made with (PQreset: a multi-host connection
// finds the server that now takes writes) and sets the session up again, bounded as
// PreparePgSession. Returns libpq's or the server's text on failure, empty on success.
[[nodiscard]] std::string ResetPgSession(PGconn* connection, int waitMs);

}  // namespace qv
