#include "desktop/displayplatform.h"

#include <QtGlobal>

namespace pksm {

QByteArray PreferredDisplayPlatform(const DisplaySession& session) {
    if (!session.qpaPlatform.isEmpty()) return {};
    // Qt takes "-platform NAME" and "--platform NAME".
    for (qsizetype i = 1; i + 1 < session.arguments.size(); ++i) {
        const QByteArray& argument = session.arguments[i];
        if (argument == "-platform" || argument == "--platform") return {};
    }
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    if (!wayland || session.display.isEmpty()) return {};
    return "xcb;wayland";
}

void ChooseDisplayPlatform(int argc, char** argv) {
    DisplaySession session{qgetenv("QT_QPA_PLATFORM"),
                           qgetenv("DISPLAY"),
                           qgetenv("WAYLAND_DISPLAY"),
                           qgetenv("XDG_SESSION_TYPE"),
                           {}};
    for (int i = 0; i < argc; ++i) session.arguments.append(QByteArray(argv[i]));
    const QByteArray platform = PreferredDisplayPlatform(session);
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace pksm
