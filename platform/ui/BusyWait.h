// A wait on the GUI thread for something another thread brings about (rows being read in the
// background, a write made on a table's worker), during which the windows still paint and take in
// what arrives, but take no person's input: the event loop runs with the busy pointer, and every
// key, click, wheel turn and request to close a window is refused (dropped, not kept for later),
// except in a modal box opened during the wait (an error told meanwhile), which can be answered as
// ever.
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
};

}  // namespace qv
