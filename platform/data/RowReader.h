// Reads the rows of one table a batch at a time, all of them from one unchanging view of the
// table (a static cursor's snapshot): what another program changes after the first batch is not
// seen by the later ones.
//
// Threads: a reader is used by one thread at a time. The data set reads its first batch on the
// GUI thread, then hands the reader to its background reader (BackgroundReader), whose thread
// makes every later ReadBatch call and nothing else; the hand-over is ordered by the thread's
// start. Interrupt() is the one call allowed from another thread while ReadBatch runs. The reader
// is destroyed on the GUI thread after the background thread has ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/data/RowStore.h"

namespace qv {

class RowReader {
  public:
    RowReader() = default;
    virtual ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Appends the next rows, at most maxRows of them, to `rows` (which has one column per value
    // of a row). Returns false once the table's last row has been appended (a reader whose
    // storage cannot read in batches appends every row in one call and returns false); true
    // when it stopped at maxRows, even if no row follows, or earlier when no more rows are ready
    // yet (a storage that receives them over time), which hands over those read so far. Raises an
    // Exception with a message naming the table and the file when a row cannot be read; `rows` then
    // holds whole rows only, those read before the failure, and no later call is made.
    virtual bool ReadBatch(RowStore& rows, std::size_t maxRows) = 0;

    // Called from any thread, also while ReadBatch runs on another: makes a ReadBatch in
    // progress end soon (it may then raise). The reader is abandoned afterwards. Does nothing
    // by default.
    virtual void Interrupt() noexcept {}

    // How long one ReadBatch takes at most on a storage that answers (its waits for locks
    // included), and what a wait for rows tells the user once no batch has come for longer:
    // that the storage does not answer. Asked once, before the background thread starts.
    struct AnswerBound {
        std::chrono::milliseconds wait{0};
        std::string noAnswer;  // the message, naming the table and its data source
    };
    // nullopt (the default): a wait for rows is not bounded.
    [[nodiscard]] virtual std::optional<AnswerBound> BoundOfBatch() const { return std::nullopt; }
};

}  // namespace qv
