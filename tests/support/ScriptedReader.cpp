/*
 * Paces a background read by counters the test controls. allowed_ and read_ are both running
 * totals guarded by the script's mutex, and ReadBatch sleeps on the condition variable until their
 * difference, a failure, an interrupt or the end of the rows lets it go on. Whatever changes that
 * state notifies after releasing the lock.
 */
#include "support/ScriptedReader.h"

#include <algorithm>
#include <chrono>

#include "platform/core/Exceptions.h"

namespace qv::test {

ReadScript::~ReadScript() {
    // These threads call Allow on this object, and destroying a joinable std::thread would end the
    // program.
    for (std::thread& thread : later_) {
        thread.join();
    }
}

void ReadScript::Allow(std::size_t rows) {
    {
        const std::lock_guard lock(mutex_);
        // A sum that wraps round is held at kAll, so allowing more rows never lowers the total.
        allowed_ = rows == kAll || allowed_ + rows < allowed_ ? kAll : allowed_ + rows;
    }
    changed_.notify_all();
}

void ReadScript::AllowLater(std::size_t rows) {
    later_.emplace_back([this, rows] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Allow(rows);
    });
}

void ReadScript::FailAfterAllowed(std::string message) {
    {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }
    changed_.notify_all();
}

std::size_t ReadScript::Read() {
    const std::lock_guard lock(mutex_);
    return read_;
}

int ReadScript::Interrupts() {
    const std::lock_guard lock(mutex_);
    return interrupts_;
}

ScriptedReader::ScriptedReader(std::shared_ptr<ReadScript> script,
                               std::vector<std::vector<Value>> rows)
    : script_(std::move(script)), rows_(std::move(rows)) {}

bool ScriptedReader::ReadBatch(RowStore& rows, std::size_t maxRows) {
    ReadScript& s = *script_;
    std::unique_lock lock(s.mutex_);
    s.changed_.wait(lock, [&] {
        return s.interrupted_ || s.read_ == rows_.size() || s.allowed_ > s.read_ ||
               s.failure_.has_value();
    });
    if (s.interrupted_) {
        throw EDatabaseError("The reading was interrupted.");
    }
    // With maxRows 4, ten rows, 3 read and 5 allowed, this gives min(4, 7, 2) = 2. The inner min
    // keeps the unsigned subtraction from going below zero.
    const std::size_t n =
        std::min({maxRows, rows_.size() - s.read_, s.allowed_ - std::min(s.allowed_, s.read_)});
    // Rows already allowed are handed out before the failure is raised, and a reader that has read
    // everything ends normally.
    if (n == 0 && s.failure_ && s.read_ < rows_.size()) {
        throw EDatabaseError(*s.failure_);
    }
    for (std::size_t i = 0; i < n; ++i) {
        rows.Insert(rows.size(), rows_[s.read_ + i]);
    }
    s.read_ += n;
    return s.read_ < rows_.size();
}

void ScriptedReader::Interrupt() noexcept {
    {
        const std::lock_guard lock(script_->mutex_);
        script_->interrupted_ = true;
        ++script_->interrupts_;
    }
    script_->changed_.notify_all();
}

}  // namespace qv::test
