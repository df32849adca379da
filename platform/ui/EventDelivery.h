// Where errors raised by event handlers go: to the application's error box, after which the
// program goes on. The toolkit does not let exceptions pass through its event loop, so every
// place that delivers an event to our code catches them and hands them on here.
#pragma once

#include <exception>
#include <functional>

namespace qv {

// Hands an error to the installed handler (the application's HandleException); without one,
// writes its message to standard error (an EAbort's not).
void ReportEventError(const std::exception& error) noexcept;

// What ReportEventError hands errors to; nullptr: none. The application object installs its own
// while it exists, so that this file needs nothing of it. Called on the GUI thread.
using EventErrorHandler = void (*)(const std::exception& error) noexcept;
void SetEventErrorHandler(EventErrorHandler handler) noexcept;

// Runs a handler; what it raises is reported as above and goes no further.
void DeliverEvent(const std::function<void()>& handler) noexcept;

// Queues a handler to run on the GUI thread's event loop (through DeliverEvent) and returns at
// once; callable from any thread. Dropped when there is no application object of the toolkit.
// The component runtime installs it as the data sets' poster for rows read in the background.
void PostEvent(std::function<void()> handler);

}  // namespace qv
