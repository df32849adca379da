// A PostgreSQL server of the tests' own: a cluster made by initdb in a temporary folder, run by
// pg_ctl with its Unix socket in that folder and no TCP listener, stopped and removed when the
// object goes. As root, the cluster belongs to the unprivileged user "nobody" and the server runs
// as that user (the server refuses to run as root).
//
// The cluster trusts every local connection, except the role "pw_user", which must give the
// password "pw-secret" (for the tests of failed authentication).
#pragma once

#include <libpq-fe.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/data/Value.h"

namespace qv {
// Values in test failures as NULL, 42, 0.5, "text" or x'0a1b'.
void PrintTo(const Value& value, std::ostream* out);
}  // namespace qv

namespace qv::test {

class PgTestServer {
  public:
    // The process's server, started on first use; nullptr when it cannot run here, and then
    // WhyNot() says why (for GTEST_SKIP).
    static PgTestServer* Shared();
    static const std::string& WhyNot();
    // A server of its own; nullptr, with `why` told, when it cannot start.
    static std::unique_ptr<PgTestServer> Make(std::string& why);
    // A hot standby streaming from `primary`, in a folder of its own.
    static std::unique_ptr<PgTestServer> MakeStandby(const PgTestServer& primary, std::string& why);

    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    const std::filesystem::path& SocketFolder() const noexcept { return folder_; }
    // Connection words for a database of the server, as the superuser, with `extra` words.
    std::string Conninfo(const std::string& database = "postgres",
                         const std::string& extra = {}) const;

    // Stops the server (fast: sessions are ended) and starts it again on the same folder.
    void Restart();
    // Stops the server as a crash would (every process killed at once, nothing written out)
    // and starts it again.
    void RestartImmediate();
    void Stop();
    void Start();
    // The process id of the server's postmaster (from its postmaster.pid).
    int PostmasterPid() const;
    // Makes a standby the primary.
    void Promote();

  private:
    PgTestServer() = default;
    bool MakeFolder(std::string& why);
    bool StartFirst(std::string& why);
    bool Run(const std::string& command, std::string& why) const;

    std::filesystem::path folder_;
    std::string binaries_;
    std::string asUser_;  // the prefix that runs a command as the server's user, or empty
    bool started_ = false;
};

// A session of another client on the test server, as another desk would hold.
class PgSession {
  public:
    explicit PgSession(const std::string& conninfo);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;
    // Runs `sql` (several statements allowed); fails the test on error.
    void Execute(const std::string& sql);
    // Every row `sql` returns; values as text, NULL as a null Value.
    std::vector<std::vector<Value>> Query(const std::string& sql);

  private:
    PGconn* connection_ = nullptr;
};

}  // namespace qv::test
