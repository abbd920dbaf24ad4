#include "desktop/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>
#include <private/qwindow_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

namespace pksm {
namespace {

// Qt scales each screen's pixels about the screen's own corner, so a place
// is converted by the screen it lies on: the one that shows the desktop
// point, or the primary one.
QScreen* ScreenShowing(QPoint corner) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->handle() && screen->handle()->geometry().contains(corner)) return screen;
    return QGuiApplication::primaryScreen();
}

// The same for a place in Qt's pixels.
QScreen* ScreenShowingQtPoint(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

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
    return QHighDpi::toNativeGlobalPosition(window.pos(), ScreenShowingQtPoint(window.pos()));
}

void PlaceOuterCorner(QWidget& window, QPoint corner) {
    // Qt's own record of the place, the nearest of its pixels.
    QScreen* screen = ScreenShowing(corner);
    window.move(QHighDpi::fromNativeGlobalPosition(corner, screen));
    if (QHighDpi::toNativeGlobalPosition(window.pos(), screen) == corner) return;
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
