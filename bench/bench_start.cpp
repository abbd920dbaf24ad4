// Start-up as the user waits for it, timed on the X server's side from the
// program's exec:
//
//   bench_start TITLE COMMAND [ARGUMENT...]
//       prints the milliseconds until a window titled TITLE is viewable, and
//       until it shows its first pixels (text drawn in it); then ends COMMAND.
//   bench_start --click X FROM_BOTTOM TITLE COMMAND [ARGUMENT...]
//       the same; at the first pixels it clicks at X, FROM_BOTTOM pixels above
//       the window's lower edge (a drop-down), and prints also the
//       milliseconds until a list opened by the click shows its rows, and the
//       longest the program left a ping unanswered meanwhile (its event loop
//       stood still that long: no repaint, no answer to any input).
//   bench_start --menu COMMAND [ARGUMENT...]
//       for a program whose only window is a list of its own (dmenu): prints
//       the milliseconds until that window is viewable and until it shows
//       its rows.
//
// The watcher selects the maps of the window manager's frames and the
// program's own windows, and the Damage extension reports each drawing into
// a window watched; what a window shows is looked at only then. A watcher
// that started a program such as xdotool every few milliseconds would take
// the cores the program starts on.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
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

// The viewable window titled `title` under `window` (or it), if any.
std::optional<Window> WindowTitled(Display* display, Window window, const std::string& title) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    if (TitleOf(display, window) == title) return window;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = WindowTitled(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// True when the window shows text: drawn text has many shades at its
// edges, where a window only cleared, or framed, has a few colours.
bool ShowsText(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < image->height && colours.size() < 8; ++y)
        for (int x = 0; x < image->width && colours.size() < 8; ++x)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() >= 8;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows vanish while looked at

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool click = false, menu = false;
    int clickX = 0, clickFromBottom = 0;
    if (argc > 3 && std::strcmp(argv[1], "--click") == 0) {
        click = true;
        clickX = std::atoi(argv[2]);
        clickFromBottom = std::atoi(argv[3]);
        first = 4;
    } else if (argc > 1 && std::strcmp(argv[1], "--menu") == 0) {
        menu = true;
        first = 2;
    }
    if (argc < first + (menu ? 1 : 2)) {
        std::fprintf(stderr,
                     "usage: bench_start [--click X FROM_BOTTOM] TITLE COMMAND [ARGUMENT...]\n"
                     "       bench_start --menu COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const std::string title = menu ? std::string() : argv[first];
    char** const command = argv + first + (menu ? 0 : 1);

    Display* display = XOpenDisplay(nullptr);
    int damageEvent, damageError, xtest[4];
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError) ||
        (click && !XTestQueryExtension(display, &xtest[0], &xtest[1], &xtest[2], &xtest[3]))) {
        std::fprintf(stderr, "bench_start: no X display with the Damage and XTest extensions\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // New top-level windows and frames, the maps under them, and the
    // answers to pings, which Qt sends to the root window for those who
    // select its structure's changes.
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    XSync(display, False);

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }

    // What is watched: the program's window, then the list it opens.
    std::optional<Window> window, list;
    std::map<Window, Damage> damages;
    const auto watchDrawing = [&](Window target) {
        damages[target] = XDamageCreate(display, target, XDamageReportNonEmpty);
    };
    double mapped = -1, shown = -1, usable = -1;
    // Pings: each sent carries its number; the longest any stood unanswered.
    std::map<long, Clock::time_point> unanswered;
    long pings = 0;
    double longestUnanswered = 0;
    Clock::time_point nextPing;

    const auto done = [&] { return menu || !click ? shown >= 0 : usable >= 0; };
    const auto deadline = started + std::chrono::seconds(60);
    while (!done()) {
        while (!done() && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) {
                // A frame: its client's map is reported too.
                XSelectInput(display, event.xcreatewindow.window, SubstructureNotifyMask);
            } else if (event.type == MapNotify) {
                const Window mappedWindow =
                    event.xmap.event == root ? event.xmap.window : event.xmap.event;
                if (menu && !window && event.xmap.override_redirect) {
                    window = event.xmap.window;
                    mapped = MillisecondsSince(started);
                    watchDrawing(*window);
                } else if (!menu && !window) {
                    if ((window = WindowTitled(display, mappedWindow, title))) {
                        mapped = MillisecondsSince(started);
                        watchDrawing(*window);
                    }
                } else if (click && shown >= 0 && !list && event.xmap.override_redirect) {
                    list = event.xmap.window;
                    watchDrawing(*list);
                }
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                XDamageSubtract(display, damage->damage, None, None);
                if (window && damage->drawable == *window && shown < 0 &&
                    ShowsText(display, *window)) {
                    shown = MillisecondsSince(started);
                    if (click) {
                        XWindowAttributes attributes;
                        XGetWindowAttributes(display, *window, &attributes);
                        int x, y;
                        Window unused;
                        XTranslateCoordinates(display, *window, root, clickX,
                                              attributes.height - clickFromBottom, &x, &y, &unused);
                        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                        XTestFakeButtonEvent(display, 1, True, CurrentTime);
                        XTestFakeButtonEvent(display, 1, False, CurrentTime);
                        XFlush(display);
                        nextPing = Clock::now();
                    }
                } else if (list && damage->drawable == *list && ShowsText(display, *list)) {
                    usable = MillisecondsSince(started);
                }
            } else if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                       Atom(event.xclient.data.l[0]) == ping) {
                const auto sent = unanswered.find(event.xclient.data.l[1]);
                if (sent != unanswered.end()) {
                    longestUnanswered = std::max(
                        longestUnanswered,
                        std::chrono::duration<double, std::milli>(Clock::now() - sent->second)
                            .count());
                    unanswered.erase(sent);
                }
            }
        }
        if (done()) break;
        // From the click on, the program is pinged every 10 ms.
        if (click && shown >= 0 && Clock::now() >= nextPing) {
            XEvent message{};
            message.xclient.type = ClientMessage;
            message.xclient.window = *window;
            message.xclient.message_type = protocols;
            message.xclient.format = 32;
            message.xclient.data.l[0] = long(ping);
            message.xclient.data.l[1] = ++pings;
            message.xclient.data.l[2] = long(*window);
            XSendEvent(display, *window, False, NoEventMask, &message);
            XFlush(display);
            unanswered[pings] = Clock::now();
            nextPing = Clock::now() + std::chrono::milliseconds(10);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int status;
        if (left <= 0 || waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench_start: %s did not show %s\n", command[0],
                         click && shown >= 0 ? "the list's rows" : "its window");
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(std::min<long long>(left, click && shown >= 0 ? 2 : 100)));
    }
    // Pings still out count for as long as they have waited.
    for (const auto& [number, sent] : unanswered)
        longestUnanswered =
            std::max(longestUnanswered,
                     std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    if (click)
        std::printf("%.1f %.1f %.1f %.1f\n", mapped, shown, usable, longestUnanswered);
    else
        std::printf("%.1f %.1f\n", mapped, shown);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
