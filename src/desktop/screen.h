#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace pksm {

// Places on the screen are in desktop pixels, the window system's own. Qt
// lays windows out in pixels of its own that a scale factor (QT_SCALE_FACTOR)
// makes larger; at a factor of 2 they cannot name every desktop pixel, so a
// place kept in them would come back one pixel off.

// The primary screen's place and size on the desktop, read anew at every call.
QRect PrimaryScreenGeometry();

// False where the window system places the program's windows itself and
// never tells where: a native Wayland client.
bool WindowsCanBePlaced();

// A top-level window's outer (frame) top-left corner on the desktop: where
// the window system has it, or before the first show where Qt means to put it.
QPoint OuterCorner(const QWidget& window);

// Puts a top-level window's outer corner at `corner`. When the window is not
// on the screen yet and Qt's pixels cannot name the corner, its native window
// is made here and placed to the desktop pixel.
void PlaceOuterCorner(QWidget& window, QPoint corner);

}  // namespace pksm
