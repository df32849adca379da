#include "platform/ui/ProgramHost.h"

#include <unistd.h>

#include <QtGlobal>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/AbandonableCall.h"
#include "platform/core/Words.h"
#include "platform/ui/EndWatchdog.h"
#include "platform/ui/ErrorText.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsFiles.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/ToolkitApplication.h"

namespace qv {

namespace {

std::string ProgramPath(char** argv) {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        return std::string(buffer, static_cast<size_t>(length));
    }
    return argv != nullptr && argv[0] != nullptr ? argv[0] : "";
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// While the toolkit opens its display it reports a failure with a fatal message, after which it
// would abort the process. The handler turns that into our start-up failure text and status 1.
// Its messages are held back meanwhile: on failure only our text is written, on success they
// are passed on.
struct DisplayWatch {
    std::string programFile;
    std::string firstComplaint;
    QtMessageHandler previous = nullptr;
    std::vector<std::pair<QtMsgType, QString>> held;
};
DisplayWatch displayWatch;

void WatchDisplayMessages(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtFatalMsg) {
        const std::string reason = displayWatch.firstComplaint.empty()
                                       ? message.toStdString()
                                       : displayWatch.firstComplaint;
        const EDisplayError error(words::NoDisplay(reason));
        WriteToStandardError(
            StartupFailureText(DescribeStartupFailure(error, displayWatch.programFile)));
        std::_Exit(1);
    }
    if ((type == QtWarningMsg || type == QtCriticalMsg) && displayWatch.firstComplaint.empty()) {
        displayWatch.firstComplaint = message.toStdString();
    }
    (void)context;
    displayWatch.held.emplace_back(type, message);
}

// The toolkit's platform for this run: -platform on the command line, else QT_QPA_PLATFORM.
std::string RequestedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) {
            return argv[i + 1];
        }
    }
    const char* value = std::getenv("QT_QPA_PLATFORM");
    return value != nullptr ? value : "";
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

void CheckDisplayNamed(int argc, char** argv) {
    const std::string platform = RequestedPlatform(argc, argv);
    const bool windowSystem =
        platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
    if (windowSystem && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        throw EDisplayError(words::NoDisplay(words::DisplayNotSet()));
    }
}

std::unique_ptr<ToolkitApplication> OpenToolkit(int& argc, char** argv,
                                                const std::string& programFile) {
    CheckDisplayNamed(argc, argv);
    displayWatch.programFile = programFile;
    displayWatch.previous = qInstallMessageHandler(WatchDisplayMessages);
    auto toolkit = std::make_unique<ToolkitApplication>(argc, argv);
    qInstallMessageHandler(displayWatch.previous);
    for (const auto& [type, message] : displayWatch.held) {
        const QMessageLogContext context;
        qt_message_output(type, context, message);
    }
    displayWatch.held.clear();
    return toolkit;
}

void ShowStartupFailure(const std::exception& error, const std::string& programFile) {
    const std::string text = StartupFailureText(DescribeStartupFailure(error, programFile));
    if (ShowMessageBox(nullptr, text, words::ApplicationErrorCaption(), mb::Ok | mb::IconError) ==
        id::None) {
        WriteToStandardError(text);
    }
}

// The entry block in our application object; the status it gives. Once the block has returned
// (the main window closed), destroying the forms and closing their tables is bounded.
int RunEntryBlock(void (*entryBlock)(), void (*useSettings)(const ProgramSettings&),
                  std::chrono::milliseconds (*boundOfEnd)(const ProgramSettings&),
                  const std::string& programPath) {
    std::optional<EndWatchdog> endWatch;  // outlives the application object
    try {
        TApplication application(programPath);
        // Found once, here, and handed down: the application holds them for its forms.
        const ProgramSettings settings = FindProgramSettings();
        application.SetStartupShow(TApplication::StartupShowCommand(settings.show));
        if (useSettings != nullptr) {
            useSettings(settings);
        }
        application.KeepSettings(settings);
        entryBlock();
        if (boundOfEnd != nullptr) {
            const std::chrono::milliseconds bound = boundOfEnd(settings);
            endWatch.emplace(bound, 0, words::EndedWithoutWaiting((bound.count() + 999) / 1000));
        }
    } catch (const std::exception& error) {
        endWatch.reset();
        ShowStartupFailure(error, FileName(programPath));
        return 1;
    } catch (...) {
        endWatch.reset();
        ShowStartupFailure(Exception(words::UnknownError()), FileName(programPath));
        return 1;
    }
    return 0;
}

}  // namespace

int RunProgram(int argc, char** argv, void (*entryBlock)(),
               void (*useSettings)(const ProgramSettings&),
               std::chrono::milliseconds (*boundOfEnd)(const ProgramSettings&)) {
    const std::string programPath = ProgramPath(argv);
    const std::string programFile = FileName(programPath);
    std::unique_ptr<ToolkitApplication> toolkit;
    try {
        toolkit = OpenToolkit(argc, argv, programFile);
    } catch (const std::exception& error) {
        WriteToStandardError(StartupFailureText(DescribeStartupFailure(error, programFile)));
        return 1;
    }
    const int status = RunEntryBlock(entryBlock, useSettings, boundOfEnd, programPath);
    if (AnyCallAbandoned()) {
        // A thread stuck in a file system that does not answer may run again any time: no
        // static object may be destroyed under it.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace qv
