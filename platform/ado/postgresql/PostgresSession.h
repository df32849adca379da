// A connection to a PostgreSQL server set up for the provider's use: the one connect function of
// every path that connects (opening a table, reading its rows, reconnecting after a lost
// connection) and the session's set-up each of them runs before any other statement.
//
// Threads: each call works on the connection given alone, from any thread that owns it.
#pragma once

#include <optional>
#include <string>

#include "platform/ado/postgresql/PgHandles.h"

namespace qv {

// Connects with the connection words as given, over a connect timeout of `waitMs` (libpq counts
// whole seconds, at least 2; the words' own connect_timeout wins), the application name
// "quelvar" unless the words name one, and UTF-8 (a pooler keeps the client's encoding for each
// of its transactions). Never null but when memory ran out; check Ok().
[[nodiscard]] PgConnection ConnectPg(const std::string& conninfo, int waitMs);

// Tells whether a pooler is between `connection` and the server: the server's process id is
// not the one the connection was given. Nothing when the server did not answer.
[[nodiscard]] std::optional<bool> CheckPgPooler(PGconn* connection);

// The settings the provider reads and writes values under (ISO dates, hex bytea, the shortest
// exact float text, the server's own interval text), each set for the current transaction
// alone: the select list of a SELECT, for a transaction behind a pooler.
[[nodiscard]] const std::string& PgLocalSettingsSql();

// Sets up a session the way the provider reads and writes (see PgLocalSettingsSql). On a
// direct connection they are set on the session; behind a pooler in transaction mode
// (`pooled` set) nothing is: a session's settings would land on one shared server connection,
// stay there for the pool's other clients and be missing from our later transactions, so each
// of our transactions sets them for itself. Limits on waits are always set per transaction.
// The exchange is bounded as a write's is, by `waitMs` (the busy timeout) and three seconds
// more, then cut: a pooler that accepted the connection may wait far longer for a server it
// cannot reach. Returns libpq's or the server's text on failure, empty on success.
[[nodiscard]] std::string PreparePgSession(PGconn* connection, int waitMs, bool& pooled);

// Connects `connection` again with the words it was made with (PQreset: a multi-host connection
// finds the server that now takes writes) and sets the session up again, bounded as
// PreparePgSession. Returns libpq's or the server's text on failure, empty on success.
[[nodiscard]] std::string ResetPgSession(PGconn* connection, int waitMs, bool& pooled);

}  // namespace qv
