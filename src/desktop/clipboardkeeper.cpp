#include "desktop/clipboardkeeper.h"

#include "files/descriptor.h"
#include "files/programpath.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace pksm {
namespace {

// Marks the copy of this program that is started as the keeper.
constexpr std::string_view KeeperVariable = "PKSM_CLIPBOARD_KEEPER";

// How long the ending program waits for the keeper to hold the clipboard,
// and then for Qt to have seen that it no longer holds it.
constexpr std::chrono::milliseconds KeeperStartTime{5000};
constexpr std::chrono::milliseconds ClipboardLossTime{2000};
// How long the keeper waits for the text it is to keep.
constexpr std::chrono::milliseconds HandOverTime{10000};
// The most the keeper takes, so that a broken hand-over cannot exhaust memory.
constexpr qsizetype MaxHandOverBytes = qsizetype(1) << 30;

// The keeper's one-byte answer.
constexpr char Keeping = 'K';    // it holds the clipboard now
constexpr char NotNeeded = 'N';  // another program holds the clipboard already

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` (or has failed) before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left.count() > 0 ? int(left.count()) : 0);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// The atom of `name`; XCB_ATOM_NONE when nobody has named it yet and `onlyIfExists`.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, onlyIfExists, name.size(), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window that owns the selection `name` now, or XCB_NONE.
xcb_window_t SelectionOwner(xcb_connection_t* connection, std::string_view name) {
    // A selection whose atom does not exist has never had an owner.
    const xcb_atom_t selection = Atom(connection, name, true);
    if (selection == XCB_ATOM_NONE) return XCB_NONE;
    const ReplyPointer<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return reply ? reply->owner : XCB_NONE;
}

// The ending program's environment for the keeper: marked as the keeper,
// on the X display this program used (also one named with -display),
// whatever platform order was asked for, and outside the desktop session so
// that a session manager never restarts it.
std::vector<std::string> KeeperEnvironment(const QByteArray& display) {
    std::vector<std::string> environment;
    const auto names = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (names(text, KeeperVariable) || names(text, "QT_QPA_PLATFORM") ||
            names(text, "SESSION_MANAGER") || names(text, "DISPLAY"))
            continue;
        environment.emplace_back(text);
    }
    environment.push_back(std::string(KeeperVariable) + "=1");
    environment.emplace_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("DISPLAY=" + display.toStdString());
    return environment;
}

// Sends all of `bytes` before the deadline.
bool SendAll(int fd, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += n;
        } else if (errno != EINTR && (errno != EAGAIN || !WaitFor(fd, POLLOUT, deadline))) {
            return false;
        }
    }
    return true;
}

// Waits until `fd` can be read, before the deadline. While the application
// still runs it goes on answering requests for the clipboard meanwhile, so
// that nobody who pastes now waits for an owner that is about to go.
bool WaitServingClipboard(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (QCoreApplication::instance() && left.count() > 0) {
        QEventLoop loop;
        QSocketNotifier readable(fd, QSocketNotifier::Read);
        QObject::connect(&readable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer::singleShot(left, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return WaitFor(fd, POLLIN, deadline);
}

// Starts the keeper, a copy of this very executable in a session of its own,
// on `display`, and hands it the text. Returns once it holds the clipboard
// (true), has declined, has failed or the deadline has passed; it never waits
// for the keeper to end.
bool StartKeeper(const QByteArray& display, quint32 previousOwner, const QByteArray& text) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    Descriptor ours(ends[0]);
    Descriptor theirs(ends[1]);

    // The keeper reads the hand-over on its standard input; nothing else of
    // ours stays open in it: no terminal, no pipe, no current folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Named by the program's path, so that ps shows what it is.
    std::string program = QFile::encodeName(ExecutablePath()).toStdString();
    if (program.empty()) program = "pksm";
    char* arguments[] = {program.data(), nullptr};
    std::vector<std::string> environment = KeeperEnvironment(display);
    std::vector<char*> entries;
    for (std::string& entry : environment) entries.push_back(entry.data());
    entries.push_back(nullptr);

    // /proc/self/exe is this executable even when its file has been replaced meanwhile.
    pid_t keeper = 0;
    const int started =
        ::posix_spawn(&keeper, "/proc/self/exe", &actions, &attributes, arguments, entries.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    theirs.reset();
    if (started != 0) return false;

    const Clock::time_point deadline = Clock::now() + KeeperStartTime;
    char answer = 0;
    if (SendAll(ours.get(), HandOverMessage(previousOwner, text), deadline)) {
        ::shutdown(ours.get(), SHUT_WR);
        while (WaitServingClipboard(ours.get(), deadline) && ::read(ours.get(), &answer, 1) < 0 &&
               (errno == EINTR || errno == EAGAIN)) {
        }
    }
    // A keeper that has already ended is reaped; one still starting goes on
    // alone and is adopted when this program ends.
    if (answer != Keeping) ::waitpid(keeper, nullptr, WNOHANG);
    return answer == Keeping;
}

// The length of the text in the hand-over, after the previous owner.
using TextLength = std::uint64_t;
constexpr qsizetype HandOverHeader = sizeof(quint32) + sizeof(TextLength);

// Reads the hand-over up to the end of the stream: all of it, or false. An
// ending program that gave up on a stalled keeper, or was killed while it
// sent, leaves the text short, and a short text is never kept.
bool ReadHandOver(int fd, quint32& previousOwner, QByteArray& text) {
    const Clock::time_point deadline = Clock::now() + HandOverTime;
    QByteArray message;
    char buffer[65536];
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        if (message.size() + n > MaxHandOverBytes) return false;
        message.append(buffer, n);
    }
    if (message.size() < HandOverHeader) return false;
    TextLength length = 0;
    std::memcpy(&previousOwner, message.constData(), sizeof previousOwner);
    std::memcpy(&length, message.constData() + sizeof previousOwner, sizeof length);
    if (length == 0 || length != TextLength(message.size() - HandOverHeader)) return false;
    text = message.mid(HandOverHeader);
    return true;
}

// Offers the clipboard to a desktop clipboard manager the freedesktop way,
// as Qt does for a program that ends holding it: SAVE_TARGETS asked of
// CLIPBOARD_MANAGER, with no list of targets, so that it saves them all.
// Returns the window the answer comes to, or XCB_NONE when no manager runs.
xcb_window_t OfferToClipboardManager(xcb_connection_t* connection, xcb_atom_t manager) {
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager),
                                      nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_NONE) return XCB_NONE;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(connection, requestor, manager, Atom(connection, "SAVE_TARGETS", false),
                          Atom(connection, "_PKSM_SAVE_TARGETS", false), XCB_CURRENT_TIME);
    xcb_flush(connection);
    return requestor;
}

// The name of the display this program is connected to, as it was opened:
// from -display, else from DISPLAY.
QByteArray DisplayName(const QNativeInterface::QX11Application& x11) {
    if (Display* display = x11.display()) return QByteArray(XDisplayString(display));
    return qgetenv("DISPLAY");
}

// Ends the keeper's event loop when the text needs it no more: another
// program took the clipboard, or the clipboard manager answered that it
// saved the text (such a manager takes the clipboard once its owner is gone;
// one that answers nothing, or that it saved nothing, leaves the keeper
// serving).
class KeeperEnd : public QAbstractNativeEventFilter {
public:
    KeeperEnd(xcb_atom_t clipboard, xcb_atom_t manager, QEventLoop& loop)
        : m_clipboard(clipboard), m_manager(manager), m_loop(loop) {}

    // The window the manager's answer comes to.
    void awaitAnswerAt(xcb_window_t requestor) { m_requestor = requestor; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<const xcb_selection_clear_event_t*>(event)->selection ==
                m_clipboard)
                m_loop.quit();
            break;
        case XCB_SELECTION_NOTIFY: {
            const auto* answer = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (m_requestor != XCB_NONE && answer->requestor == m_requestor &&
                answer->selection == m_manager && answer->property != XCB_ATOM_NONE)
                m_loop.quit();
            break;
        }
        }
        return false;
    }

private:
    xcb_atom_t m_clipboard;
    xcb_atom_t m_manager;
    xcb_window_t m_requestor = XCB_NONE;
    QEventLoop& m_loop;
};

// An ending program that has gone meanwhile is no reason to stop.
void Answer(char answer) {
    while (::send(0, &answer, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

}  // namespace

QByteArray HandOverMessage(quint32 previousOwner, const QByteArray& text) {
    const TextLength length = text.size();
    QByteArray message(reinterpret_cast<const char*>(&previousOwner), sizeof previousOwner);
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message += text;
    return message;
}

void HandOverClipboard() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!x11) return;
    // Qt offers every selection this program still holds to a clipboard
    // manager when the application goes, and waits up to 5 s for an answer.
    // The primary selection is not kept after the end: it goes now.
    if (clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
    if (!clipboard->ownsClipboard()) return;
    const QByteArray text = clipboard->text().toUtf8();
    if (text.isEmpty()) {
        clipboard->clear();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // A keeper that could not start leaves the clipboard with this program,
    // and Qt offers it to a manager after all.
    if (!StartKeeper(DisplayName(*x11), SelectionOwner(connection, "CLIPBOARD"), text)) return;
    // Qt learns from the X server that the keeper holds the clipboard now.
    const Clock::time_point deadline = Clock::now() + ClipboardLossTime;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!clipboard->ownsClipboard() || Clock::now() >= deadline) loop.quit();
    });
    look.start(std::chrono::milliseconds(5));
    if (clipboard->ownsClipboard()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool IsClipboardKeeper() {
    // The hand-over comes on a socket; a stray variable alone starts the program as usual.
    struct stat input;
    return std::getenv(std::string(KeeperVariable).c_str()) && ::fstat(0, &input) == 0 &&
           S_ISSOCK(input.st_mode);
}

int ServeClipboard(int argc, char** argv) {
    ::unsetenv(std::string(KeeperVariable).c_str());
    quint32 previousOwner = 0;
    QByteArray text;
    if (argc < 1 || !ReadHandOver(0, previousOwner, text)) return 1;
    // Seen in ps and top under the program's name rather than "exe".
    ::prctl(PR_SET_NAME,
            QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).fileName()).constData());

    // A display that has gone leaves nothing to keep; Qt would abort on it.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool displayThere = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    if (!displayThere) return 1;

    // Once Qt is up the keeper ends with _Exit: nothing is left to save, and
    // tearing Qt down would load the whole font configuration only to free it.
    int keeperArgc = 1;
    QGuiApplication application(keeperArgc, argv);
    const auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) std::_Exit(1);
    xcb_connection_t* connection = x11->connection();
    // Somebody copied something else in the meantime: that stays.
    const xcb_window_t owner = SelectionOwner(connection, "CLIPBOARD");
    if (owner != XCB_NONE && owner != previousOwner) {
        Answer(NotNeeded);
        std::_Exit(0);
    }
    QEventLoop serving;
    const xcb_atom_t manager = Atom(connection, "CLIPBOARD_MANAGER", false);
    KeeperEnd end(Atom(connection, "CLIPBOARD", false), manager, serving);
    application.installNativeEventFilter(&end);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromUtf8(text));
    if (!clipboard->ownsClipboard()) std::_Exit(1);
    Answer(Keeping);
    end.awaitAnswerAt(OfferToClipboardManager(connection, manager));
    // From here on nothing of the ending program is held open.
    ::dup2(Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)).get(), 0);
    // A plain event loop: the application's own would also bring up the
    // accessibility bridge on the session bus, for a process without windows.
    serving.exec();
    std::_Exit(0);
}

}  // namespace pksm
