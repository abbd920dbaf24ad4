// Start-up as the user waits for it: from the program's exec until the X
// server shows its window.
//
//   bench_start TITLE COMMAND [ARGUMENT...]
//                          runs COMMAND, prints the milliseconds until a
//                          window titled TITLE is viewable, then ends it.
//
// The time is taken on the server's side without polling from other
// processes: the window manager's frames and the program's own windows
// report their maps to this watcher, which then looks for the title. A
// watcher that started a program such as xdotool every few milliseconds
// would take the cores the program starts on, and more so from a program
// that goes on working once its window is shown.

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string TitleOf(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// True when a window titled `title` under `window` (or it) is viewable.
bool ShowsTitle(Display* display, Window window, const std::string& title) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    if (TitleOf(display, window) == title) return true;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = ShowsTitle(display, children[i], title);
    if (children) XFree(children);
    return found;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows vanish while looked at

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_start TITLE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const std::string title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_start: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    // New top-level windows and frames, and the maps under them.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    bool shown = false;
    const auto deadline = started + std::chrono::seconds(60);
    while (!shown) {
        while (!shown && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify)  // a frame: its client's map is reported too
                XSelectInput(display, event.xcreatewindow.window, SubstructureNotifyMask);
            else if (event.type == MapNotify)
                shown = ShowsTitle(display,
                                   event.xmap.event == root ? event.xmap.window : event.xmap.event,
                                   title);
        }
        if (shown) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int status;
        if (left <= 0 || waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench_start: no window \"%s\" from %s\n", title.c_str(), argv[2]);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(std::min<long long>(left, 100)));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::printf("%.1f\n", ms);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
