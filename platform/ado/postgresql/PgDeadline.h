// The client's own bound on a wait for the server, beside the limits the server keeps (which a
// stopped backend, a stopped host or a lost network never enforce).
//
// A PgDeadline is armed around one exchange with the server on a connection (a Guard in
// scope). Past the first limit it asks the server to cancel the statement (PQcancel, which the
// server turns into an error, nothing committed unless COMMIT was already processed); past the
// second it shuts the connection's socket down, so that libpq's blocking call returns with a
// lost connection, which the provider's write states handle (before COMMIT: nothing written;
// after: a doubt the server settles). Nothing happens when the exchange ends in time.
//
// Threads: a deadline has a watching thread of its own, started on the first Guard. A Guard is
// made and ended on the thread that uses the connection; the connection must not be reset or
// finished while a Guard of it is in scope (the socket is only shut down, never closed, here).
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv {

class PgDeadline {
  public:
    // cancelAfter: how long an exchange may take before it is cancelled; cutAfter: before its
    // connection is shut down (after cancelAfter).
    PgDeadline(std::chrono::milliseconds cancelAfter, std::chrono::milliseconds cutAfter);
    ~PgDeadline();
    PgDeadline(const PgDeadline&) = delete;
    PgDeadline& operator=(const PgDeadline&) = delete;

    class Guard {
      public:
        Guard(PgDeadline& deadline, PGconn* connection);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        PgDeadline& deadline_;
    };

  private:
    void Watch();

    const std::chrono::milliseconds cancelAfter_;
    const std::chrono::milliseconds cutAfter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool armed_ = false;
    bool cancelled_ = false;
    std::chrono::steady_clock::time_point started_;
    PGcancel* cancel_ = nullptr;  // of the armed exchange's connection
    int socket_ = -1;
    std::thread watcher_;
};

}  // namespace qv
