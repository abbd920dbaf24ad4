#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace pksm {

QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

}  // namespace pksm
