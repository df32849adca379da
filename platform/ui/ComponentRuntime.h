// The component runtime of the GUI thread.
//
// Started by Application->Initialize before any form exists and stopped after the main form is
// destroyed. It records the thread it was started on; the application checks that forms are made
// and run on that thread only, since every component of the program lives on it.
#pragma once

#include <thread>

namespace qv {

class ComponentRuntime {
  public:
    // Starts the runtime for the calling thread. Raises Exception when it is already started.
    ComponentRuntime();
    // Stops it.
    ~ComponentRuntime();
    ComponentRuntime(const ComponentRuntime&) = delete;
    ComponentRuntime& operator=(const ComponentRuntime&) = delete;

    [[nodiscard]] static bool IsStarted() noexcept;
    // Raises Exception unless the runtime is started and this is the thread that started it.
    static void CheckThread();
};

}  // namespace qv
