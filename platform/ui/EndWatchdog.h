// Bounds the program's end: once the main window has closed, closing the tables and destroying the
// forms may take at most a bound, after which the process ends at once with the status it was to
// end with, having said why on standard error.
//
// A table on a file system that stopped answering cannot close its file, nor can its background
// reader, stuck inside a read the kernel cannot cancel, be joined, until the file system answers
// again. Nothing of ours is being written then: every post and delete has been written and made
// durable (or refused) before the window closed, and the background reader only reads. The
// engine's files are left as an ended process leaves them (its locks go with the process), which
// its next open recovers from.
//
// Threads: made and destroyed on the GUI thread; the watch runs on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

class EndWatchdog {
  public:
    // Starts watching: if not destroyed within `bound`, writes `message` (and a line end) to
    // standard error and ends the process with `status` (std::_Exit: no destructor runs).
    EndWatchdog(std::chrono::milliseconds bound, int status, std::string message);
    // The end came in time: stops watching.
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog&) = delete;
    EndWatchdog& operator=(const EndWatchdog&) = delete;

  private:
    void Watch() noexcept;

    const std::chrono::milliseconds bound_;
    const int status_;
    const std::string message_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;  // guarded by mutex_
    std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace qv
