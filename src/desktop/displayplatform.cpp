/*
 * Chooses the Qt display platform and explains, in Japanese, why no desktop can be reached.
 * CurrentSession gathers the environment and command line into a DisplaySession.
 * PreferredDisplayPlatform asks for X11 before Wayland in a Wayland session that also has DISPLAY,
 * unless a platform was named, and ChooseDisplayPlatform writes that to QT_QPA_PLATFORM before Qt
 * reads it. UnreachableDesktop probes, through a DisplayProbe, each platform Qt would try, and
 * returns an empty string when one answers or none needs a desktop.
 */
#include "desktop/displayplatform.h"

#include "files/descriptor.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace pksm {
namespace {

// The value of a Qt option given as "-name VALUE" or "--name VALUE"; the
// last one counts. Null when it is not given.
QByteArray OptionValue(const QByteArrayList& arguments, const char* name) {
    QByteArray value;
    // Stopping one short ignores a trailing option with no value; for {"pksm", "-platform", "xcb",
    // "--platform", "wayland"} the result is "wayland".
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        QByteArray argument = arguments[i];
        if (argument.startsWith("--")) argument.remove(0, 1);
        // ++i steps over the value so that it is never read as an option.
        if (argument == QByteArray("-") + name) value = arguments[++i];
    }
    return value;
}

// True when an X connection opens without error; it is closed again at once.
bool X11Answers(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return answers;
}

bool WaylandAnswers(const QByteArray& socketPath) {
    sockaddr_un address{};
    // A path that fills sun_path is refused, keeping the terminating zero of the zeroed address.
    if (size_t(socketPath.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A failed socket() gives -1, so connect is never tried on it.
    return socket.get() >= 0 && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                          sizeof address) == 0;
}

// The session of this process, read from its environment and command line.
DisplaySession CurrentSession(int argc, char** argv) {
    DisplaySession session{qgetenv("QT_QPA_PLATFORM"),
                           qgetenv("DISPLAY"),
                           qgetenv("WAYLAND_DISPLAY"),
                           qgetenv("XDG_SESSION_TYPE"),
                           {},
                           qgetenv("XDG_RUNTIME_DIR")};
    // argv[0] is included; OptionValue starts after it.
    for (int i = 0; i < argc; ++i) session.arguments.append(QByteArray(argv[i]));
    return session;
}

}  // namespace

QByteArray PreferredDisplayPlatform(const DisplaySession& session) {
    // A platform named by QT_QPA_PLATFORM or -platform is left alone.
    if (!session.qpaPlatform.isEmpty() || !OptionValue(session.arguments, "platform").isNull())
        return {};
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    // For example WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives "xcb;wayland", Qt's X11 first
    // with Wayland as fallback; with no DISPLAY nothing changes.
    if (!wayland || session.display.isEmpty()) return {};
    return "xcb;wayland";
}

void ChooseDisplayPlatform(int argc, char** argv) {
    const QByteArray platform = PreferredDisplayPlatform(CurrentSession(argc, argv));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

QString UnreachableDesktop(const DisplaySession& session, const DisplayProbe& probe) {
    // The platforms Qt tries in turn; with none named, its own choice, X11 or
    // (in a Wayland session) Wayland.
    QByteArray platforms = OptionValue(session.arguments, "platform");
    // -platform takes precedence over QT_QPA_PLATFORM.
    if (platforms.isNull()) platforms = session.qpaPlatform;
    bool x11 = false, wayland = false;
    for (const QByteArray& entry : platforms.split(';')) {
        // A platform's own options follow a colon: "xcb:nograb".
        const QByteArray name = entry.split(':').first().trimmed();
        if (name.isEmpty()) continue;
        if (name == "xcb")
            x11 = true;
        else if (name.startsWith("wayland"))
            wayland = true;
        else
            return {};  // offscreen, a frame buffer, VNC: no desktop needed
    }
    // Reached when nothing was named or only empty entries.
    if (!x11 && !wayland) {
        x11 = true;
        wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    }

    QStringList reasons;
    if (x11) {
        // -display takes precedence over DISPLAY.
        QByteArray display = OptionValue(session.arguments, "display");
        if (display.isNull()) display = session.display;
        if (display.isEmpty())
            reasons << QStringLiteral("DISPLAY がありません");
        else if (probe.x11(display))
            return {};
        else
            reasons << QStringLiteral("X のディスプレイ \"%1\" が応答しません")
                           .arg(QString::fromLocal8Bit(display));
    }
    if (wayland) {
        // Named by WAYLAND_DISPLAY, a path or a name in XDG_RUNTIME_DIR.
        const QByteArray name =
            session.waylandDisplay.isEmpty() ? QByteArray("wayland-0") : session.waylandDisplay;
        const bool absolute = name.startsWith('/');
        // A relative name with no XDG_RUNTIME_DIR cannot be located, so it counts as not answering
        // without a probe.
        if ((absolute || !session.runtimeDir.isEmpty()) &&
            probe.wayland(absolute ? name : session.runtimeDir + '/' + name))
            return {};
        reasons << QStringLiteral("Wayland のディスプレイ \"%1\" が応答しません")
                       .arg(QString::fromLocal8Bit(name));
    }
    // Reached only when every platform tried failed; each failure adds one reason, joined with the
    // Japanese comma.
    return QStringLiteral(
               "デスクトップに接続できません (%1)。"
               "ぽけっとスマイルは X11 か Wayland のデスクトップの中で起動してください。")
        .arg(reasons.join(QStringLiteral("、")));
}

QString UnreachableDesktop(int argc, char** argv) {
    // The real probes: an X connection and a Unix socket connect.
    return UnreachableDesktop(CurrentSession(argc, argv), DisplayProbe{X11Answers, WaylandAnswers});
}

}  // namespace pksm
