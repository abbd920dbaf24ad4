#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pksm {

// On X11 the clipboard is served by the program that copied, so it empties
// when that program ends. The text this program copied is first offered to a
// desktop clipboard manager (Qt does that when the application object goes).
// Where no manager takes it, a copy of this executable started as a keeper
// goes on serving exactly that text until another program takes the
// clipboard or the X session ends. Elsewhere (Wayland, offscreen) nothing of
// this runs.
class ClipboardHandOver {
public:
    // After the event loop has ended, while the application still exists.
    // Without a clipboard manager the keeper takes the clipboard now, so that
    // it is never empty in between.
    void beforeApplicationEnds();
    // Once the application object is gone: when a manager was there but
    // nobody holds the clipboard now, the keeper takes it after all.
    void afterApplicationEnded();

private:
    QByteArray m_text;        // UTF-8; empty when nothing is left to hand over
    quint32 m_ownWindow = 0;  // the window through which this program held the clipboard
};

// True when this process was started to keep the clipboard.
bool IsClipboardKeeper();

// The keeper's whole run: takes the clipboard with the text it was handed
// and serves it until another program takes the clipboard or the X
// connection is lost. Returns the process's exit code.
int ServeClipboard(int argc, char** argv);

}  // namespace pksm
