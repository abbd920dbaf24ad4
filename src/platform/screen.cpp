#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>
#include <private/qwindow_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

namespace pksm {

QRect PrimaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->handle() ? screen->handle()->geometry() : QRect();
}

bool WindowsCanBePlaced() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPoint OuterCorner(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (const QPlatformWindow* native = handle ? handle->handle() : nullptr) {
        const QMargins frame = native->frameMargins();
        return native->geometry().topLeft() - QPoint(frame.left(), frame.top());
    }
    return QHighDpi::toNativeGlobalPosition(window.pos(), window.screen());
}

void PlaceOuterCorner(QWidget& window, QPoint corner) {
    // Qt's own record of the place, the nearest of its pixels.
    window.move(QHighDpi::fromNativeGlobalPosition(corner, window.screen()));
    if (QHighDpi::toNativeGlobalPosition(window.pos(), window.screen()) == corner) return;
    // The corner lies between two of Qt's pixels: do what
    // QWindow::setFramePosition does, in desktop pixels, on the native window
    // (made now when the window has not been shown yet).
    window.winId();
    QWindow* handle = window.windowHandle();
    QPlatformWindow* native = handle ? handle->handle() : nullptr;
    if (!native) return;
    QWindowPrivate* state = qt_window_private(handle);
    state->positionPolicy = QWindowPrivate::WindowFrameInclusive;
    state->positionAutomatic = false;
    native->setGeometry(QRect(corner, native->geometry().size()));
}

}  // namespace pksm
