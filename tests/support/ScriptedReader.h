// A reader of rows for the background-reading tests: it hands out the rows of a snapshot taken
// when it is made, but only as many as the test has allowed so far, waiting (on the reader
// thread) for more to be allowed; it can be told to fail once the rows allowed are read. An
// interrupt (a Close) ends a wait at once.
//
// Threads: Allow, AllowLater, FailAfterAllowed and Read are called on the test's thread;
// ReadBatch on the data set's reader thread; Interrupt on any.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/RowReader.h"
#include "platform/data/Value.h"

namespace qv::test {

// What the test and the reader share; outlives both.
class ReadScript {
  public:
    ReadScript() = default;
    ~ReadScript();  // joins the threads AllowLater started
    ReadScript(const ReadScript&) = delete;
    ReadScript& operator=(const ReadScript&) = delete;

    // Lets the reader read `rows` more rows (kAll: every row).
    void Allow(std::size_t rows);
    // The same, from another thread after a short while: an operation started meanwhile on the
    // test's thread has to wait for the rows.
    void AllowLater(std::size_t rows);
    // Once the rows allowed so far are read, the next read raises EDatabaseError(message).
    void FailAfterAllowed(std::string message);
    // How many rows the reader has read so far.
    std::size_t Read();
    // How many times the reader was interrupted.
    int Interrupts();

    static constexpr std::size_t kAll = static_cast<std::size_t>(-1);

  private:
    friend class ScriptedReader;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t allowed_ = 0;
    std::size_t read_ = 0;
    std::optional<std::string> failure_;
    bool interrupted_ = false;
    int interrupts_ = 0;
    std::vector<std::thread> later_;
};

class ScriptedReader : public RowReader {
  public:
    ScriptedReader(std::shared_ptr<ReadScript> script, std::vector<std::vector<Value>> rows);
    bool ReadBatch(RowStore& rows, std::size_t maxRows) override;
    void Interrupt() noexcept override;

  private:
    std::shared_ptr<ReadScript> script_;
    std::vector<std::vector<Value>> rows_;
};

}  // namespace qv::test
