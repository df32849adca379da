#include "platform/data/BackgroundReader.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"

namespace qv {

namespace {

// A batch is one large block of rows (see RowStore::WithLargeBlocks), handed over once its block
// is nearly full, so that the store taking it over holds little unused memory; it is filled a
// few rows at a time, so that a Close is seen soon even by a reader that cannot be interrupted.
constexpr std::size_t kStepRows = 512;
constexpr std::size_t kNearlyFullBytes = 32 * 1024;
constexpr std::size_t kMostBatchRows = 1024 * 1024;  // rows of no bytes fill no block
// A storage that receives its rows over time hands them over at least this often; one that
// reads fewer rows than asked (it has no more ready yet) hands them over at once.
constexpr std::chrono::milliseconds kLongestBatch{100};

// Whether readers are held (BackgroundReader::Hold), and the signal of a change.
struct Holding {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::chrono::milliseconds longest = BackgroundReader::kLongestHold;
    std::size_t waiting = 0;  // reader threads inside WaitWhileHeld
};

Holding& TheHolding() {
    static Holding holding;
    return holding;
}

}  // namespace

void BackgroundReader::Hold(std::chrono::milliseconds longest) noexcept {
    const std::lock_guard lock(TheHolding().mutex);
    TheHolding().held = true;
    TheHolding().longest = longest;
}

void BackgroundReader::Release() noexcept {
    {
        const std::lock_guard lock(TheHolding().mutex);
        TheHolding().held = false;
    }
    TheHolding().changed.notify_all();
}

void BackgroundReader::LetGo() noexcept {
    {
        const std::lock_guard lock(TheHolding().mutex);
        letGo_ = true;
    }
    TheHolding().changed.notify_all();
}

std::size_t BackgroundReader::WaitingWhileHeld() noexcept {
    const std::lock_guard lock(TheHolding().mutex);
    return TheHolding().waiting;
}

void BackgroundReader::WaitWhileHeld() noexcept {
    Holding& holding = TheHolding();
    std::unique_lock lock(holding.mutex);
    ++holding.waiting;
    (void)holding.changed.wait_for(lock, holding.longest,
                                   [&] { return !holding.held || letGo_ || stop_; });
    --holding.waiting;
}

RowReader::~RowReader() = default;

BackgroundReader::BackgroundReader(std::unique_ptr<RowReader> reader, std::size_t columns,
                                   Wake wake)
    : reader_(std::move(reader)),
      columns_(columns),
      wake_(std::move(wake)),
      bound_(reader_->BoundOfBatch()),
      lastBatch_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundReader::~BackgroundReader() {
    stop_ = true;
    LetGo();
    reader_->Interrupt();
    thread_.join();
}

void BackgroundReader::Run() noexcept {
    WaitWhileHeld();
    if (stop_) {
        return;  // stopped while held: nothing read, nothing to hand over
    }
    for (;;) {
        bool more = false;
        bool failed = false;
        std::string failure;
        std::optional<RowStore> batch;
        try {
            batch.emplace(RowStore::WithLargeBlocks(columns_));
            const auto started = std::chrono::steady_clock::now();
            bool fullStep = true;
            do {
                const std::size_t before = batch->size();
                more = reader_->ReadBatch(*batch, kStepRows);
                fullStep = batch->size() - before == kStepRows;
            } while (more && fullStep && !stop_ &&
                     (batch->empty() || batch->RoomInLastBlock() >= kNearlyFullBytes) &&
                     batch->size() < kMostBatchRows &&
                     std::chrono::steady_clock::now() - started < kLongestBatch);
        } catch (const Exception& error) {
            failed = true;
            failure = error.Message();
        } catch (const std::bad_alloc&) {
            failed = true;
            failure = words::NotEnoughMemoryForEveryRow();
        } catch (const std::exception& error) {
            failed = true;
            failure = error.what();
        }
        if (failed) {
            more = false;  // a reader that failed is called no more
            if (failure.empty()) {
                failure = words::RowsNotRead();
            }
        }
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return;  // an interrupted read's failure is no failure of the table
            }
            lastBatch_ = std::chrono::steady_clock::now();
            if (batch && !batch->empty()) {
                handedOver_ += batch->size();
                ready_.push_back(std::move(*batch));
            }
            if (!more) {
                ended_ = true;
                failure_ = std::move(failure);
            }
            wake = !wakePending_;
            wakePending_ = true;
        }
        changed_.notify_all();
        if (wake && wake_) {
            try {
                wake_();
            } catch (...) {
                // Not woken, the GUI thread still takes the rows when it needs them.
            }
        }
        if (!more) {
            return;
        }
    }
}

BackgroundReader::Arrived BackgroundReader::Take() {
    Arrived arrived;
    const std::lock_guard lock(mutex_);
    arrived.batches = std::exchange(ready_, {});
    arrived.ended = ended_;
    arrived.failure = failure_;
    wakePending_ = false;
    return arrived;
}

template <class Done>
void BackgroundReader::WaitUntil(std::unique_lock<std::mutex>& lock,
                                 std::chrono::steady_clock::time_point began, Done done) {
    if (!bound_) {
        changed_.wait(lock, done);
        return;
    }
    // A wait gives the reader the whole bound, also when it was stuck before the wait began
    // (it may be answered again just now), and again from each batch that comes.
    auto deadline = [&] { return std::max(began, lastBatch_) + bound_->wait; };
    while (!changed_.wait_until(lock, deadline(), done)) {
        if (std::chrono::steady_clock::now() >= deadline()) {
            throw EDatabaseError(bound_->noAnswer);
        }
    }
}

void BackgroundReader::WaitFor(std::size_t rows, std::chrono::steady_clock::time_point began) {
    LetGo();
    std::unique_lock lock(mutex_);
    WaitUntil(lock, began, [&] { return ended_ || handedOver_ >= rows; });
}

std::size_t BackgroundReader::WaitForEnd(std::chrono::steady_clock::time_point began) {
    LetGo();
    std::unique_lock lock(mutex_);
    WaitUntil(lock, began, [&] { return ended_; });
    return handedOver_;
}

bool BackgroundReader::NoAnswerSince(std::chrono::steady_clock::time_point began) {
    if (!bound_) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    return !ended_ &&
           std::chrono::steady_clock::now() >= std::max(began, lastBatch_) + bound_->wait;
}

bool BackgroundReader::HasHandedOver(std::size_t rows) {
    LetGo();  // asked by a wait for the rows
    const std::lock_guard lock(mutex_);
    return ended_ || handedOver_ >= rows;
}

}  // namespace qv
