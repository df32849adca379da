// A relay between a test and its PostgreSQL server (pg_relay.py beside this file, another
// process), on a Unix socket of its own in the server's folder, that cuts connections the way a
// network or a crash does: after the server did the work a chunk asked for but before its answer
// reaches the client, or at once for the next connections. Stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "PgTestServer.h"

namespace qv::test {

class PgRelay {
  public:
    // Listens beside the server's socket, as port `port`; fails the test when it cannot start.
    PgRelay(const PgTestServer& server, int port = 5433);
    ~PgRelay();
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    // Connection words through the relay, as PgTestServer::Conninfo gives them.
    std::string Conninfo(const std::string& database = "postgres",
                         const std::string& extra = {}) const;

    // The next chunk a client sends holding `text` reaches the server; the server's answers to
    // it are dropped and the client's connection is closed.
    void CutAfter(const std::string& text);
    // As CutAfter, but the answers are held until Drop(): WaitHeld() returns once the server
    // has answered (false if it never does).
    void HoldAfter(const std::string& text);
    bool WaitHeld();
    void Drop();
    // The next `count` connections are closed as they come.
    void Refuse(int count);

  private:
    std::string Ask(const std::string& command);
    std::string Line();

    const PgTestServer& server_;
    int port_;
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

}  // namespace qv::test
