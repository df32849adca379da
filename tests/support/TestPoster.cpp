/*
 * Takes the event loop's place for TDataSet in tests by installing two hooks, one that queues
 * posted calls and one that waits for rows. Posting only stores a call under the queue's mutex; it
 * runs later, on the thread that drains the queue. The destructor removes both hooks.
 */
#include "support/TestPoster.h"

#include <exception>
#include <utility>

#include "platform/data/TDataSet.h"

namespace qv::test {

TestPoster::TestPoster() {
    TDataSet::SetArrivalPoster([queue = queue_](std::function<void()> call) {
        {
            const std::lock_guard lock(queue->mutex);
            queue->calls.push_back(std::move(call));
            ++queue->count;
        }
        queue->posted.notify_all();
    });
    // Captures `this`, so the hook must not outlive the poster. It has no time limit and returns
    // only once ready() holds.
    TDataSet::SetRowWaiter([this](const std::function<bool()>& ready) {
        ++waits_;
        while (!ready()) {
            RunSoon();
        }
        RunPosted();  // what the last batch posted, as the event loop would before going on
    });
}

TestPoster::~TestPoster() {
    TDataSet::SetArrivalPoster({});
    TDataSet::SetRowWaiter({});
}

int TestPoster::RunPosted() {
    // Swapping the queue out lets calls run without the mutex, so one may post again without
    // deadlock; what it posts waits for the next pass.
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard lock(queue_->mutex);
        calls.swap(queue_->calls);
    }
    const int ran = static_cast<int>(calls.size());
    for (std::function<void()>& call : calls) {
        Run(std::move(call));
    }
    return ran;
}

// Even with a limit of zero, posted calls run and ready() is tested once.
bool TestPoster::RunUntil(const std::function<bool()>& ready, std::chrono::milliseconds most) {
    const auto end = std::chrono::steady_clock::now() + most;
    RunPosted();
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        RunSoon();
    }
    return true;
}

int TestPoster::Posted() {
    const std::lock_guard lock(queue_->mutex);
    return queue_->count;
}

int TestPoster::Waits() const noexcept {
    return waits_;
}

void TestPoster::RunSoon() {
    {
        std::unique_lock lock(queue_->mutex);
        // The short limit lets callers test ready() again even when nothing is posted.
        queue_->posted.wait_for(lock, std::chrono::milliseconds(5),
                                [this] { return !queue_->calls.empty(); });
    }
    RunPosted();
}

void TestPoster::Run(std::function<void()> call) {
    try {
        call();
    } catch (const std::exception& error) {
        errors_.emplace_back(error.what());
    }
}

}  // namespace qv::test
