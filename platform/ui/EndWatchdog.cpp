/*
 * A watch thread sleeps on a condition variable until the destructor sets the flag or the bound
 * passes, and only the second outcome ends the process.
 */
#include "platform/ui/EndWatchdog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qv {

EndWatchdog::EndWatchdog(std::chrono::milliseconds bound, int status, std::string message)
    : bound_(bound), status_(status), message_(std::move(message)) {
    thread_ = std::thread([this] { Watch(); });
}

EndWatchdog::~EndWatchdog() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EndWatchdog::Watch() noexcept {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a flag set before this thread got here is not
    // missed.
    if (changed_.wait_for(lock, bound_, [this] { return ended_; })) {
        return;
    }
    std::fwrite(message_.data(), 1, message_.size(), stderr);
    std::fputc('\n', stderr);
    // std::_Exit need not flush stdio buffers, so pending output is flushed first.
    std::fflush(nullptr);
    std::_Exit(status_);
}

}  // namespace qv
