// The provider over a PostgreSQL server, reached through libpq.
//
// The database is a libpq connection string (a "postgresql://" URI, "host=... dbname=..."
// words or "service=NAME"): the one it was constructed with, else the "Data Source" of the
// connection string each table is opened with (which is how the database setting hands it
// over). Passwords come only through libpq's own means (~/.pgpass, PGPASSFILE, the service
// file, PGPASSWORD), and no message shows one.
//
// Opening creates nothing. The table is found by its name as written, then without regard to
// case (the server folds unquoted names to lower case); among the tables the session's search
// path shows. Each way an open fails has its own message naming the server and the database:
// the server refuses the connection or is not there, authentication fails, the database or the
// table does not exist.
//
// A table that cannot be changed opens read-only, and ProviderTable::ReadOnlyReason says why:
// it is a view, it has no primary key, it was asked for reading only, the server is a standby,
// the session is read-only, or the role may not insert, update or delete its rows.
#pragma once

#include <optional>
#include <string>

#include "platform/ado/Provider.h"

namespace qv {

class PostgresProvider : public Provider {
  public:
    // lockTimeoutMs: how long a write waits for a row another session holds; without one, the
    // busy timeout every provider waits for (BusyTimeout.h), given with each open's request.
    // conninfo: the database of every table; empty for each table's "Data Source".
    explicit PostgresProvider(std::string conninfo = {}, std::optional<int> lockTimeoutMs = {});

    const std::string& Conninfo() const noexcept { return conninfo_; }

  protected:
    std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString& connection,
                                               const TableRequest& request) override;

  private:
    std::string conninfo_;
    std::optional<int> lockTimeoutMs_;
};

}  // namespace qv
