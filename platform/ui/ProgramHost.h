// The process around the program's entry block.
//
// RunProgram makes the toolkit's application object and ours (Application) before the entry
// block runs and destroys them after it returns, the forms first. An error that escapes the block
// (a failed start) is shown in the task-modal "Application Error" box (ErrorText.h) and gives
// exit status 1; the main window is never shown. When no display can be opened at all, the same
// text goes to standard error, again with status 1.
//
// Once the block has returned (the main window closed), the forms' destruction (which closes
// their tables) may take at most boundOfEnd(settings), when given: past it the process ends at once
// with status 0, saying on standard error that the data source does not answer (EndWatchdog.h).
// When an open was abandoned (AbandonableCall.h), the process ends with std::_Exit after the block.
//
// Before the block runs, the program's settings are found, once (SettingsFiles.h): the
// application takes its start-up show command from them, they are handed to useSettings, when
// there is one, to be checked by the layers below (a setting refused fails the start as the
// block would), and the application keeps them for the forms it builds
// (TApplication::KeepSettings), which hand them down to what they own.
#pragma once

#include <chrono>

#include "platform/core/Exceptions.h"
#include "platform/core/ProgramSettings.h"

namespace qv {

// No display could be opened for the program's windows.
QV_DECLARE_EXCEPTION(EDisplayError, Exception);

// Runs the entry block; returns the process's exit status: 0 when the block returned, 1 when
// start-up failed.
[[nodiscard]] int RunProgram(
    int argc, char** argv, void (*entryBlock)(),
    void (*useSettings)(const ProgramSettings&) = nullptr,
    std::chrono::milliseconds (*boundOfEnd)(const ProgramSettings&) = nullptr);

}  // namespace qv
