// Runs a call that may never return (one that waits on a file system or a server that stopped
// answering, inside a system call that nothing can cancel) on a thread of its own, and waits for
// it at most a bound.
//
// When the bound passes first, the thread is abandoned: it goes on, owning the call (and all that
// the call captured) and whatever the call will return or raise, which it destroys itself if the
// call ever returns; the caller gets nothing of it. So the call must own everything it touches
// (captured by value or by shared_ptr) and touch no object of the caller's, except objects that
// live as long as the process (a registry of static storage). A thread that was abandoned may
// still be running when the program ends: AnyCallAbandoned() then tells the program to end at once
// (std::_Exit), so that no static object is destroyed under it.
//
// Threads: CallWithin and AnyCallAbandoned may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qv {

// Whether any call of CallWithin has been abandoned in this process.
[[nodiscard]] bool AnyCallAbandoned() noexcept;

namespace detail {
void NoteCallAbandoned() noexcept;
}  // namespace detail

// The call's result, or nullopt when `bound` passed first (the thread is then abandoned). What
// the call raised is raised here. Raises std::system_error when no thread can be started.
template <class T>
[[nodiscard]] std::optional<T> CallWithin(std::chrono::milliseconds bound,
                                          std::function<T()> call) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;  // guarded by mutex, as are the two below
        std::optional<T> result;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    std::thread thread([shared, call = std::move(call)]() mutable {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(call());
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->error = std::move(error);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, bound, [&] { return shared->finished; })) {
        detail::NoteCallAbandoned();
        lock.unlock();
        thread.detach();
        return std::nullopt;
    }
    lock.unlock();
    thread.join();
    if (shared->error) {
        std::rethrow_exception(shared->error);
    }
    return std::move(shared->result);
}

}  // namespace qv
