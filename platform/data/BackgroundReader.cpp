#include "platform/data/BackgroundReader.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "platform/core/Exceptions.h"

namespace qv {

namespace {

// Batches start small, so that the rows just below the first screenful arrive soon, and grow so
// that a large table is handed over in a few thousand batches at most. A batch is also how
// long a Close waits for a reader that cannot be interrupted.
constexpr std::size_t kFirstBatchRows = 1024;
constexpr std::size_t kLargestBatchRows = 64 * 1024;

}  // namespace

RowReader::~RowReader() = default;

BackgroundReader::BackgroundReader(std::unique_ptr<RowReader> reader, std::size_t columns,
                                   Wake wake)
    : reader_(std::move(reader)), columns_(columns), wake_(std::move(wake)) {
    thread_ = std::thread([this] { Run(); });
}

BackgroundReader::~BackgroundReader() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    reader_->Interrupt();
    thread_.join();
}

void BackgroundReader::Run() noexcept {
    std::size_t batchRows = kFirstBatchRows;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return;
            }
        }
        bool more = false;
        std::string failure;
        std::optional<RowStore> batch;
        try {
            batch.emplace(columns_);
            more = reader_->ReadBatch(*batch, batchRows);
        } catch (const Exception& error) {
            failure = error.Message();
        } catch (const std::bad_alloc&) {
            failure = "There is not enough memory to hold every row of the table.";
        } catch (const std::exception& error) {
            failure = error.what();
        }
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return;  // an interrupted read's failure is no failure of the table
            }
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
        batchRows = std::min(batchRows * 2, kLargestBatchRows);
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

void BackgroundReader::WaitFor(std::size_t rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || handedOver_ >= rows; });
}

std::size_t BackgroundReader::WaitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return handedOver_;
}

}  // namespace qv
