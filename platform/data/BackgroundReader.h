// Fills batches of rows from a RowReader on a thread of its own, for a data set that shows its
// first rows at once while the rest arrive.
//
// The reader thread appends every row to a batch of its own (a RowStore nobody else sees while
// it is written) and hands each whole batch over under the lock; the GUI thread takes the
// batches and appends them to the data set's store. The reader thread never waits for the GUI
// thread: the batches waiting to be taken are not bounded, so a GUI thread blocked on the
// database (a write waiting for this reader's snapshot in rollback-journal mode) cannot
// deadlock with it.
//
// Holding: while readers are held (Hold, until Release), a reader thread started meanwhile
// waits before it reads, for at most the hold's bound (kLongestHold unless Hold is given
// another), or until its owner waits for its rows or stops it. The UI holds them while its first
// window is shown, so that the first paint has the processor and the memory system to itself.
//
// Threads: every public call is made on the one thread that owns the object (the GUI thread).
// The wake-up is called on the reader thread. Hold and Release on the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/RowReader.h"
#include "platform/data/RowStore.h"

namespace qv {

class BackgroundReader {
  public:
    // Called on the reader thread after it handed over a batch or ended, once until the next
    // Take(); it must return at once and never wait for the GUI thread (queue a call to
    // Take() on the GUI thread's event loop). May be empty.
    using Wake = std::function<void()>;

    // Starts reading at once (unless held). `reader` has had its first batch read on this
    // thread already.
    BackgroundReader(std::unique_ptr<RowReader> reader, std::size_t columns, Wake wake);
    // Stops: the reader is interrupted, the thread joined, what it read and not taken dropped.
    ~BackgroundReader();
    BackgroundReader(const BackgroundReader&) = delete;
    BackgroundReader& operator=(const BackgroundReader&) = delete;

    struct Arrived {
        std::vector<RowStore> batches;  // in the order they were read
        bool ended = false;             // no batch follows
        std::string failure;            // when ended: why the reading stopped early, if it did
    };
    // Takes the batches handed over since the last call; does not wait.
    Arrived Take();
    // Blocks until the thread has handed over `rows` rows in all (those taken included), or
    // ended. When the reader has a bound (RowReader::BoundOfBatch) and no batch has come for
    // longer than it, counted from the later of the wait's start and the last batch (the
    // storage does not answer: the thread is stuck in the file system), raises EDatabaseError
    // with the reader's message; the thread goes on. `began`: when the wait began, for a wait
    // that first ran elsewhere (a wait that keeps the windows painting, asking HasHandedOver and
    // NoAnswerSince), so the bound counts from there and is not given twice.
    void WaitFor(std::size_t rows,
                 std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now());
    // Blocks until the thread has ended, with the same bound; returns how many rows it handed
    // over in all.
    std::size_t WaitForEnd(
        std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now());
    // Whether a wait begun at `began` has passed the reader's bound with no batch coming (never
    // without a bound); does not wait. WaitFor and WaitForEnd from the same `began` then raise.
    bool NoAnswerSince(std::chrono::steady_clock::time_point began);

    static constexpr std::chrono::milliseconds kLongestHold{1000};
    // Holds the readers started from now on, each for at most `longest`.
    static void Hold(std::chrono::milliseconds longest = kLongestHold) noexcept;
    static void Release() noexcept;
    // How many reader threads are waiting in the hold now.
    [[nodiscard]] static std::size_t WaitingWhileHeld() noexcept;
    // Whether the thread has handed over `rows` rows in all (those taken included), or ended;
    // does not wait.
    bool HasHandedOver(std::size_t rows);

  private:
    void Run() noexcept;
    // On the reader thread: returns once readers are not held, this one is let go (LetGo), or
    // the hold's bound passed.
    void WaitWhileHeld() noexcept;
    void LetGo() noexcept;
    template <class Done>
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point began,
                   Done done);

    std::unique_ptr<RowReader> reader_;
    const std::size_t columns_;
    const Wake wake_;
    const std::optional<RowReader::AnswerBound> bound_;

    std::atomic<bool> stop_{false};  // set by the owner, read by the reader thread
    bool letGo_ = false;             // guarded by the holding's mutex
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::vector<RowStore> ready_;
    std::size_t handedOver_ = 0;
    bool ended_ = false;
    bool wakePending_ = false;
    std::string failure_;
    std::chrono::steady_clock::time_point lastBatch_;  // when the last batch came, or the start

    std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace qv
