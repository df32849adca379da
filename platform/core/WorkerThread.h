// One thread that runs calls handed to it, one at a time, for the object that owns it: a call
// that may wait a long time (on a server, on a file another program holds locked, on a file
// system that stopped answering) runs there while the owner's thread does something else, such
// as keeping its windows painted. The thread is started once and kept, so that handing over a
// short call costs a wake-up, never a thread's start.
//
// A call that does not return within the owner's bound can be given up (Abandon): the thread
// is then left to it for good, as AbandonableCall.h leaves its threads (the call must own all
// it touches; AnyCallAbandoned() becomes true), and the owner goes on without it.
//
// Threads: every member is called on the owner's thread, except Done(), which may be called on
// any. The call runs on the worker; `wake` (see Start) is called there after it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

class WorkerThread {
  public:
    // Starts the thread. Raises std::system_error when it cannot.
    WorkerThread();
    // Waits for the call in hand to end, then ends the thread; an abandoned thread is not
    // waited for.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Hands `call` to the thread, which must have ended the last one (Done()). The call must
    // raise nothing. After it, the thread calls `wake` (when set), so that a waiter elsewhere
    // can look at Done() at once.
    void Start(std::function<void()> call, std::function<void()> wake = {});
    // Whether the last call handed over has ended (true before the first).
    [[nodiscard]] bool Done() const noexcept;
    // Waits until the call ended or `until` passed; returns Done(). A call that ends within a
    // few microseconds is caught without the owner's thread going to sleep.
    bool WaitUntil(std::chrono::steady_clock::time_point until);
    // Leaves the thread to the call in hand: it ends once the call returns, if ever. No other
    // member may be called afterwards, but the destructor.
    void Abandon() noexcept;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace qv
