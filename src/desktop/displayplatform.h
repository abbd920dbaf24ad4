#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace pksm {

// What the choice of display platform depends on: the user's own choice and
// the desktop session the program starts in.
struct DisplaySession {
    QByteArray qpaPlatform;     // QT_QPA_PLATFORM
    QByteArray display;         // DISPLAY: an X server (XWayland in a Wayland session)
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArrayList arguments;   // the command line, the program's name first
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

}  // namespace pksm
