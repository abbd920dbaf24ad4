#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace pksm {

// The settings file lives beside the program: the executable's full path
// with the extension of its file name replaced by "INI" ("pksm" without one
// gives "pksm.INI"). A "." in a folder name, or the leading "." of a hidden
// file's name, is no extension.
QString SettingsFileNameFor(const QString& executablePath);

// SettingsFileNameFor the running executable; worked out afresh at each
// call and independent of the current directory.
QString SettingsFileName();

// What the settings need of the main window. The window implements it; the
// settings never reach for a widget.
//
// The window speaks in desktop pixels (the window system's own, whatever
// scale the program draws at). The settings file keeps positions relative to
// the primary screen's top-left corner, where Windows puts the origin: with
// the primary screen at the desktop's origin the two are the same.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;

    // False where the window system places the program's windows itself and
    // never tells where (a native Wayland client): the window is then neither
    // moved nor its position saved.
    virtual bool canBePlaced() const = 0;
    // Outer top-left corner in desktop pixels.
    virtual QPoint outerPosition() const = 0;
    // False until the window has been shown: before that the window system
    // has not placed it (X11), and outerPosition() is only a guess.
    virtual bool hasBeenShown() const = 0;
    virtual void setOuterLeft(int left) = 0;
    virtual void setOuterTop(int top) = 0;

    // The check mark of MenuAlwaysTop; setting it also puts the window into
    // always-on-top or normal mode.
    virtual bool alwaysOnTop() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;

    // The primary screen's place and size on the desktop in desktop pixels,
    // asked anew at every call.
    virtual QRect primaryScreenGeometry() const = 0;
};

// The main window's placement fields, in the order the main window declares
// them, plus a note of whether a saved position is at hand.
struct WindowPlacement {
    qint32 PositionApplied = 0;  // 1 once the first show has run; never reset
    qint32 SavedLeft = 0;
    qint32 SavedTop = 0;
    // True when both edges have a value to apply: read from the file, or the
    // window's own edge where its position is already known. Otherwise the
    // first show leaves the window where the window manager puts a new one
    // rather than moving it to a guessed corner.
    bool HasSavedPosition = false;
};

// Reads "Left" and "Top" of section "SETUP" into `placement` (the window's
// current edges being the defaults), relative to the primary screen, and
// sets the always-on-top state from "formStyle" (any value but 0 means on).
// Only reads: a missing file stays missing, and the window is not moved. A
// file too long to be read gives every key its default and then raises
// "cannot read the settings file" naming it.
void LoadSettings(PlacedWindow& window, WindowPlacement& placement, const QString& fileName);
void LoadSettings(PlacedWindow& window, WindowPlacement& placement);

// Writes "Left" and "Top" (where the window stands now, relative to the
// primary screen) and "formStyle" (1 or 0), in that order, in one rewrite of
// the file; a window that cannot be placed leaves "Left" and "Top" as they
// are. Raises when the file cannot be written, and then writes no value.
void SaveSettings(const PlacedWindow& window, const QString& fileName);
void SaveSettings(const PlacedWindow& window);

// Run at every show, before the window becomes visible: at the first show
// it applies the saved position; every time it pulls a left edge beyond the
// primary screen's width, then a top edge beyond its height, back to 100,
// all relative to the primary screen. A window that cannot be placed is
// left alone.
void PlaceWindow(PlacedWindow& window, WindowPlacement& placement);

}  // namespace pksm
