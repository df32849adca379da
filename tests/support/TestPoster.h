// The data sets' poster and row waiter for toolkit-free tests, in place of the GUI's event loop:
// a reader thread's wake-up queues a call here, and the test's thread runs the queued calls, so
// that rows read in the background are handed over as in the program (under ThreadSanitizer
// too, which the toolkit's event loop would fill with its own reports). What a call raises is
// kept, as the program's error box would show it, and the next calls run on.
//
// Threads: Post is called on any thread (the reader's); everything else on the test's thread,
// which is the data sets' thread. Made and destroyed there: it installs itself as the data
// sets' poster and waiter while it lives, and the poster a reader holds stays valid after.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::test {

class TestPoster {
  public:
    TestPoster();   // installs itself (TDataSet::SetArrivalPoster, SetRowWaiter)
    ~TestPoster();  // installs none; calls still queued are dropped
    TestPoster(const TestPoster&) = delete;
    TestPoster& operator=(const TestPoster&) = delete;

    // Runs the calls queued so far, in the order they were posted; returns how many ran.
    int RunPosted();
    // Runs the calls as they are posted until `ready()` is true, for at most `most`; returns
    // whether it became true.
    bool RunUntil(const std::function<bool()>& ready,
                  std::chrono::milliseconds most = std::chrono::seconds(10));

    int Posted();                // calls posted in all
    int Waits() const noexcept;  // waits of the data sets that went through the waiter
    std::vector<std::string> Errors() const { return errors_; }  // what the calls raised

  private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable posted;
        std::deque<std::function<void()>> calls;
        int count = 0;
    };
    // Waits a little for a call when none is queued, then runs those queued.
    void RunSoon();
    void Run(std::function<void()> call);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::vector<std::string> errors_;
    int waits_ = 0;
};

}  // namespace qv::test
