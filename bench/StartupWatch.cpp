// Starts a program and measures the time until a window of a given title is visible on the X
// display, watched from outside the program: the display's window tree is polled every
// millisecond for a viewable window of that name (under a window manager, the client window
// inside its frame). Prints the milliseconds on standard output, then ends the program.
//   bench_startup_watch TITLE PROGRAM [ARGS...]
// Exit status 0 when the window appeared, 1 when the program ended first or 20 s passed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Whether a viewable window named `title` is at or below `window`.
bool FindViewable(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                return true;
            }
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = FindViewable(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Windows may vanish between a query and the next request: such errors are expected.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup_watch TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_startup_watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    if (FindViewable(display, root, title)) {
        std::fprintf(stderr, "bench_startup_watch: a window \"%s\" is already shown\n", title);
        return 2;
    }

    // The program opens a connection of its own; it must not share (or close) the watcher's.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("bench_startup_watch: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("bench_startup_watch: fork");
        return 2;
    }
    int status = 1;
    int waitStatus = 0;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (FindViewable(display, root, title)) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%.2f\n", ms);
            status = 0;
            break;
        }
        if (waitpid(child, &waitStatus, WNOHANG) == child) {
            std::fprintf(stderr, "bench_startup_watch: %s ended before showing \"%s\"\n", argv[2],
                         title);
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (status != 0) {
        std::fprintf(stderr, "bench_startup_watch: no window \"%s\" within 20 s\n", title);
    }
    kill(child, SIGTERM);
    waitpid(child, &waitStatus, 0);
    XCloseDisplay(display);
    return status;
}
