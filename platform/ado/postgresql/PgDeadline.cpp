#include "platform/ado/postgresql/PgDeadline.h"

#include <sys/socket.h>

#include "platform/ado/postgresql/PgCalls.h"

namespace qv {

PgDeadline::PgDeadline(std::chrono::milliseconds cancelAfter, std::chrono::milliseconds cutAfter)
    : cancelAfter_(cancelAfter), cutAfter_(cutAfter) {}

PgDeadline::~PgDeadline() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

PgDeadline::Guard::Guard(PgDeadline& deadline, PGconn* connection) : deadline_(deadline) {
    PGcancel* cancel = PQgetCancel(connection);
    const int socket = PQsocket(connection);
    {
        const std::lock_guard<std::mutex> lock(deadline_.mutex_);
        deadline_.armed_ = true;
        deadline_.cancelled_ = false;
        deadline_.started_ = std::chrono::steady_clock::now();
        deadline_.cancel_ = cancel;
        deadline_.socket_ = socket;
        if (!deadline_.watcher_.joinable()) {
            deadline_.watcher_ = std::thread([watched = &deadline_] { watched->Watch(); });
        }
    }
    // The watcher is not woken: it looks again at least every cancelAfter, which is never later
    // than this exchange's first limit (see Watch).
}

PgDeadline::Guard::~Guard() {
    PGcancel* cancel = nullptr;
    {
        const std::lock_guard<std::mutex> lock(deadline_.mutex_);
        deadline_.armed_ = false;
        cancel = deadline_.cancel_;
        deadline_.cancel_ = nullptr;
        deadline_.socket_ = -1;
    }
    PQfreeCancel(cancel);
}

// Idle, the watcher looks again every cancelAfter: an exchange armed meanwhile reaches its
// first limit no sooner than that, so arming and ending an exchange need not wake it (a wake
// per exchange costs a write more than its own work).
void PgDeadline::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait_for(lock, cancelAfter_);
            continue;
        }
        const auto cancelAt = started_ + cancelAfter_;
        const auto cutAt = cancelAt + cutAfter_;
        const auto now = std::chrono::steady_clock::now();
        if (!cancelled_ && now >= cancelAt) {
            cancelled_ = true;
            if (cancel_ != nullptr) {
                char error[256];
                static_cast<void>(PQcancel(cancel_, error, sizeof error));
            }
            continue;
        }
        if (now >= cutAt) {
            if (socket_ >= 0) {
                ::shutdown(socket_, SHUT_RDWR);
                socket_ = -1;
            }
            changed_.wait_for(lock, cancelAfter_);
            continue;
        }
        changed_.wait_until(lock, cancelled_ ? cutAt : cancelAt);
    }
}

}  // namespace qv
