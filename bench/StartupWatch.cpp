// Starts a program and measures the time until it is ready, watched from outside the program:
// by default until a window of a given title is visible on the X display (under a window manager,
// the client window inside its frame). Prints the milliseconds on standard output, then ends the
// program.
// The display is looked at only when it reports a change: a window made, mapped, reparented or
// renamed, or anything drawn on the screen (the damage extension, on the root window). Polling
// the display instead (a walk of its window tree and a read-back of the grid each millisecond)
// kept the single-threaded X server busy while the watched program drew: it slowed the first
// frame of a program whose window is mapped before it paints, and not of one mapped after.
//   bench_startup_watch [--painted] [--file PATH] [--peak] TITLE PROGRAM [ARGS...]
//   --painted   also wait until the grid's first rows are painted: the grid's place in the main
//               form (its client area at 72,176, 633 x 289) is read back from the display and
//               must show at least two lines of text one below the other (its titles and a row)
//   --file PATH also wait until PATH holds a whole line (the program's "every row is held"
//               report; the program is told the path by QUELVAR_REPORT_ALL_ROWS); with TITLE "-"
//               no window is waited for
//   --peak      after that, wait a quarter second and also print the program's peak resident
//               memory (VmHWM, in KiB) on the same line
// Exit status 0 when ready, 1 when the program ended first or 60 s passed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whether `window` is named `title`.
bool Named(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// Whether `window` is mapped and so are all its ancestors.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// The viewable window named `title` at or below `window`, or 0.
Window FindViewable(Display* display, Window window, const char* title) {
    if (Named(display, window, title) && Viewable(display, window)) {
        return window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        found = FindViewable(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The grid's place in the main form's client area (the lazy peer puts its table there too).
constexpr int kGridLeft = 72;
constexpr int kGridTop = 176;
constexpr int kGridWidth = 633;
constexpr int kGridHeight = 289;

// Whether the grid's place in `window` shows at least two separate lines of text: pixel rows
// holding dark pixels (text; the grid's lines, frames, selection and header shading are light or
// coloured), grouped into runs, the first run being the column titles. The edges (frame,
// current-row marker, scroll bar) are left out.
bool RowsPainted(Display* display, Window window) {
    constexpr int kInset = 20;
    XImage* image = XGetImage(display, window, kGridLeft + kInset, kGridTop + 2,
                              kGridWidth - 2 * kInset, kGridHeight - 4, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image->height && lines < 2; ++y) {
        int dark = 0;
        for (int x = 0; x < image->width && dark < 2; ++x) {
            const unsigned long pixel = image->bits_per_pixel == 32 && image->byte_order == LSBFirst
                                            ? reinterpret_cast<const std::uint32_t*>(
                                                  image->data + y * image->bytes_per_line)[x]
                                            : XGetPixel(image, x, y);
            const unsigned long r = (pixel & image->red_mask) >> 16;
            const unsigned long g = (pixel & image->green_mask) >> 8;
            const unsigned long b = pixel & image->blue_mask;
            dark += (r < 100 && g < 100 && b < 100) ? 1 : 0;
        }
        const bool ink = dark >= 2;
        if (ink && !inLine) {
            ++lines;
        }
        inLine = ink;
    }
    XDestroyImage(image);
    return lines >= 2;
}

// Whether `path` holds a whole line.
bool HasLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    return std::getline(file, line) && !file.eof();
}

// The peak resident memory of a process in KiB (VmHWM), or -1.
long PeakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Windows may vanish between a query and the next request: such errors are expected.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool painted = false;
    bool peak = false;
    std::string file;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--painted") == 0) {
            painted = true;
        } else if (std::strcmp(argv[arg], "--peak") == 0) {
            peak = true;
        } else if (std::strcmp(argv[arg], "--file") == 0 && arg + 1 < argc) {
            file = argv[++arg];
        } else {
            break;
        }
    }
    if (argc - arg < 2 || (std::strcmp(argv[arg], "-") == 0 && (file.empty() || painted))) {
        std::fprintf(stderr,
                     "usage: bench_startup_watch [--painted] [--file PATH] [--peak] TITLE "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* title = std::strcmp(argv[arg], "-") == 0 ? nullptr : argv[arg];
    char** command = argv + arg + 1;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_startup_watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    if (title != nullptr && FindViewable(display, root, title) != 0) {
        std::fprintf(stderr, "bench_startup_watch: a window \"%s\" is already shown\n", title);
        return 2;
    }
    if (!file.empty() && HasLine(file)) {
        std::fprintf(stderr, "bench_startup_watch: %s already holds a line\n", file.c_str());
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError) == 0) {
        std::fprintf(stderr, "bench_startup_watch: the display has no damage extension\n");
        return 2;
    }
    // Windows made on the root (the program's, before the window manager frames them) and what
    // is drawn anywhere on the screen wake the watcher.
    XSelectInput(display, root, SubstructureNotifyMask);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);

    // The program opens a connection of its own; it must not share (or close) the watcher's.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        std::perror("bench_startup_watch: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("bench_startup_watch: fork");
        return 2;
    }
    // Takes the display's pending events; whether any came. A window made on the root since the
    // start is a candidate (the program's window is one, until the window manager frames it);
    // it is watched for its mapping, reparenting and renaming too, which the root does not see
    // once it is framed.
    std::vector<Window> made;
    auto takeEvents = [&] {
        bool any = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            any = true;
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                made.push_back(event.xcreatewindow.window);
                XSelectInput(display, event.xcreatewindow.window,
                             StructureNotifyMask | PropertyChangeMask);
            }
        }
        if (any) {
            XDamageSubtract(display, damage, None, None);  // the next drawing reports again
        }
        return any;
    };
    // Whether every condition asked for holds now; the window, once found, is kept. The
    // display is asked only after it reported a change (or, as a safeguard, every 50 ms).
    Window window = 0;
    auto ready = [&](bool displayChanged) {
        if (!file.empty() && !HasLine(file)) {
            return false;
        }
        if (title == nullptr) {
            return true;
        }
        if (!displayChanged) {
            return false;
        }
        for (std::size_t i = 0; i < made.size() && window == 0; ++i) {
            if (Named(display, made[i], title) && Viewable(display, made[i])) {
                window = made[i];
            }
        }
        return window != 0 && (!painted || RowsPainted(display, window));
    };
    int status = 1;
    int waitStatus = 0;
    bool ended = false;
    Clock::time_point lastLook = start;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        // A program that reports and ends (the bare reader) is ready when its report is there.
        ended = waitpid(child, &waitStatus, WNOHANG) == child;
        const Clock::time_point now = Clock::now();
        bool changed = takeEvents();
        if (now - lastLook >= std::chrono::milliseconds(50)) {
            changed = true;
        }
        if (changed) {
            lastLook = now;
        }
        if (ready(changed)) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (peak) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                std::printf("%.2f %ld\n", ms, ended ? -1L : PeakResidentKib(child));
            } else {
                std::printf("%.2f\n", ms);
            }
            status = 0;
            break;
        }
        if (ended) {
            std::fprintf(stderr, "bench_startup_watch: %s ended before it was ready\n", command[0]);
            XCloseDisplay(display);
            return 1;
        }
        // Wakes at the display's next event, or within a millisecond for the file and the
        // program's end.
        if (XQLength(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 1);
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "bench_startup_watch: %s was not ready within 60 s\n", command[0]);
    }
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &waitStatus, 0);
    }
    XCloseDisplay(display);
    return status;
}
