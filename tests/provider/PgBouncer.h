// A connection pooler of the tests' own in front of their PostgreSQL server: Debian's pgbouncer,
// another process, in transaction pooling (each transaction may run on another server
// connection, shared with the pool's other clients), listening on a Unix socket of its own in a
// temporary folder, with a pool of `poolSize` server connections per database and user. Every
// local user is trusted, as by the server. It tries a server it could not reach again after a
// second (pgbouncer's own wait is 15 s). Stopped, and its folder removed, when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "PgTestServer.h"

namespace qv::test {

class PgBouncer {
  public:
    // Starts pgbouncer in front of `server`; Ok() tells whether it listens (WhyNot() says why
    // not, for GTEST_SKIP when pgbouncer is not installed).
    explicit PgBouncer(const PgTestServer& server, int poolSize = 2);
    ~PgBouncer();
    PgBouncer(const PgBouncer&) = delete;
    PgBouncer& operator=(const PgBouncer&) = delete;

    bool Ok() const noexcept { return pid_ > 0; }
    const std::filesystem::path& SocketFolder() const noexcept { return folder_; }
    const std::string& WhyNot() const noexcept { return why_; }

    // Connection words through the pooler, as PgTestServer::Conninfo gives them.
    std::string Conninfo(const std::string& database = "postgres",
                         const std::string& extra = {}) const;

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace qv::test
