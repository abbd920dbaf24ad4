#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

namespace pksm {

// What the choice of display platform depends on: the user's own choice and
// the desktop session the program starts in.
struct DisplaySession {
    QByteArray qpaPlatform;      // QT_QPA_PLATFORM
    QByteArray display;          // DISPLAY: an X server (XWayland in a Wayland session)
    QByteArray waylandDisplay;   // WAYLAND_DISPLAY
    QByteArray sessionType;      // XDG_SESSION_TYPE
    QByteArrayList arguments;    // the command line, the program's name first
    QByteArray runtimeDir = {};  // XDG_RUNTIME_DIR, where Wayland's sockets are
};

// The Qt platform to ask for, or empty to leave the choice to Qt. Wayland
// lets no program place its windows or keep them above the others, so in a
// Wayland session that has an X server the program runs on X11, unless the
// user chose a platform (QT_QPA_PLATFORM, or -platform on the command line).
// Wayland stays the fallback for an X server that does not answer.
QByteArray PreferredDisplayPlatform(const DisplaySession& session);

// Reads the session from the environment and the command line and sets
// QT_QPA_PLATFORM when PreferredDisplayPlatform names a platform. Runs before
// the application object exists.
void ChooseDisplayPlatform(int argc, char** argv);

// Whether a display answers: an X server by its name, a Wayland compositor
// by the path of its socket.
struct DisplayProbe {
    std::function<bool(const QByteArray& display)> x11;
    std::function<bool(const QByteArray& socketPath)> wayland;
};

// Empty when Qt can start on the platform it is given (the session as
// ChooseDisplayPlatform left it): an X server or a Wayland compositor it
// would use answers, or the platform needs no desktop (offscreen, say).
// Otherwise, in Japanese, why no window can be shown. Qt itself aborts the
// program on a desktop it cannot reach, with an English hint that
// reinstalling might help.
QString UnreachableDesktop(const DisplaySession& session, const DisplayProbe& probe);

// UnreachableDesktop for this process, asking the displays themselves.
QString UnreachableDesktop(int argc, char** argv);

}  // namespace pksm
