#include "platform/core/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/AbandonableCall.h"

namespace qv {

// How long the owner watches for the end of a call before it sleeps: a short write ends within
// it, and then costs no sleep and wake-up of the owner's thread.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(50);

// What the owner and the thread share; the thread holds it too, so that an abandoned thread
// outlives its owner safely.
struct WorkerThread::Shared {
    std::mutex mutex;
    std::condition_variable handed;  // a call, or the end, was handed to the thread
    std::condition_variable ended;   // the thread ended a call
    std::function<void()> call;      // guarded by mutex, as are the three below
    std::function<void()> wake;
    bool pending = false;  // a call handed over and not taken yet
    bool stop = false;
    std::atomic<bool> done{true};
    std::thread thread;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return pending || stop; });
            if (!pending) {
                return;
            }
            pending = false;
            std::function<void()> now = std::exchange(call, {});
            std::function<void()> then = std::exchange(wake, {});
            lock.unlock();
            now();
            now = {};  // what the call owned goes here, on this thread, before it counts as done
            {
                const std::lock_guard relock(mutex);
                done.store(true);
            }
            ended.notify_all();
            if (then) {
                try {
                    then();
                } catch (...) {
                    // Only a waiter's early wake is lost: it looks at Done() again by itself.
                }
            }
            lock.lock();
        }
    }
};

WorkerThread::WorkerThread() : shared_(std::make_shared<Shared>()) {
    shared_->thread = std::thread([shared = shared_] { shared->Run(); });
}

WorkerThread::~WorkerThread() {
    if (!shared_ || !shared_->thread.joinable()) {
        return;  // abandoned
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->handed.notify_all();
    shared_->thread.join();
}

void WorkerThread::Start(std::function<void()> call, std::function<void()> wake) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->call = std::move(call);
        shared_->wake = std::move(wake);
        shared_->pending = true;
        shared_->done.store(false);
    }
    shared_->handed.notify_one();
}

bool WorkerThread::Done() const noexcept {
    return shared_->done.load();
}

bool WorkerThread::WaitUntil(std::chrono::steady_clock::time_point until) {
    const auto watchEnd = std::min(until, std::chrono::steady_clock::now() + kWatchBeforeSleep);
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= watchEnd) {
            std::unique_lock lock(shared_->mutex);
            return shared_->ended.wait_until(lock, until, [this] { return Done(); });
        }
        std::this_thread::yield();
    }
    return true;
}

void WorkerThread::Abandon() noexcept {
    detail::NoteCallAbandoned();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;  // once the call returns, the thread ends
    }
    shared_->thread.detach();
}

}  // namespace qv
