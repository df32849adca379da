// A wait on the GUI thread for something another thread brings about (rows being read in the
// background, a write made on a table's worker), during which the windows still paint and take in
// what arrives, but take no person's input: the event loop runs with the busy pointer, and no key,
// click, wheel turn or request to close a window reaches a window, except in a modal box opened
// during the wait (an error told meanwhile), which can be answered as ever.
//
// A wait for rows (Until) refuses that input: it is dropped, not kept for later, since a key
// pressed while the end of a long table is fetched is no longer meant for the row it lands on. A
// wait for a write (UntilKeepingInput) keeps the window system's input for after the wait,
// undelivered meanwhile, as a program blocked by the write would have: keys typed ahead of a post
// that syncs to a slow disk are not lost. What reaches a window anyway during either wait (an
// event sent by the program itself) is refused.
//
// Threads: the GUI thread only.
#pragma once

#include <functional>

namespace qv {

class BusyWait {
  public:
    // Returns once `ready()` is true, asking it again every few milliseconds and whenever the
    // event loop has nothing left to do (so an event queued by the thread that made it true
    // ends the wait at once); at once when it is true already. A wait inside a wait runs the
    // same way.
    static void Until(const std::function<bool()>& ready);
    // The same, keeping the window system's input for after the wait (see above).
    static void UntilKeepingInput(const std::function<bool()>& ready);

  private:
    static void Wait(const std::function<bool()>& ready, bool keepInput);
};

}  // namespace qv
