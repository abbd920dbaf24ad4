// Opening a drop-down as the user waits for it: from a click sent to the X
// server by another program until the server maps the list's window.
//
//   bench_click X Y RUNS   clicks at X, Y (screen coordinates) RUNS times;
//                          prints the milliseconds of each open on a line of
//                          its own. After each open the list is closed with
//                          Esc, and the next click waits until it is gone.
//
// The X server reports the map of the list's window (an override-redirect
// window, like every menu and drop-down) to whoever watches the root window,
// so the time is taken on the server's side of the program, where the user
// is, without polling.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for an event that `wanted` accepts; false after ten seconds.
template <typename Wanted>
bool WaitFor(Display* display, Wanted wanted) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (wanted(event)) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left));
    }
}

// A moment for the program to finish what a closed list left to do.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_click X Y RUNS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), runs = std::atoi(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "bench_click: no X display with the XTest extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    Settle();
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);

    for (int run = 0; run < runs; ++run) {
        while (XPending(display)) {  // what happened before this click does not count
            XEvent old;
            XNextEvent(display, &old);
        }
        const auto clicked = Clock::now();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        Window list = 0;
        if (!WaitFor(display, [&list](const XEvent& e) {
                if (e.type != MapNotify || !e.xmap.override_redirect) return false;
                list = e.xmap.window;
                return true;
            })) {
            std::fprintf(stderr, "bench_click: no list opened\n");
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        std::printf("%.2f\n", ms);
        std::fflush(stdout);

        XTestFakeKeyEvent(display, escape, True, CurrentTime);
        XTestFakeKeyEvent(display, escape, False, CurrentTime);
        XFlush(display);
        if (!WaitFor(display, [list](const XEvent& e) {
                return e.type == UnmapNotify && e.xunmap.window == list;
            })) {
            std::fprintf(stderr, "bench_click: the list did not close\n");
            return 1;
        }
        Settle();
    }
    XCloseDisplay(display);
    return 0;
}
