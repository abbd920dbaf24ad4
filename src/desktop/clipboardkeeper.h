#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pksm {

// On X11 the clipboard is served by the program that copied, so it empties
// when that program ends. Before this program ends, the text it copied is
// handed to a copy of this executable started as a keeper, which takes the
// clipboard while this program still holds it, so that it is never empty in
// between. The keeper offers the text to a desktop clipboard manager the
// freedesktop way; it ends when the manager answers that it saved it (the
// manager takes the clipboard when the keeper has gone) or takes the
// clipboard at once. Otherwise (no manager, or one that does not answer:
// xfce4-clipman, parcellite and CopyQ do not) the keeper goes on serving
// exactly that text until another program takes the clipboard or the X
// session ends. This program never
// waits for a manager: some never answer (xfce4-clipman), and Qt would wait
// 5 s for them. Elsewhere (Wayland, offscreen) nothing of this runs.
//
// After the event loop has ended, while the application still exists.
void HandOverClipboard();

// True when this process was started to keep the clipboard.
bool IsClipboardKeeper();

// The keeper's whole run: reads the hand-over, takes the clipboard with the
// text it was handed, whole or not at all, and serves it until another
// program takes the clipboard or the X connection is lost. Returns the
// process's exit code.
int ServeClipboard(int argc, char** argv);

// The hand-over as the keeper reads it on its standard input: the window
// that held the clipboard for the ending program, the text's length and the
// text (UTF-8). A hand-over cut short is refused.
QByteArray HandOverMessage(quint32 previousOwner, const QByteArray& text);

}  // namespace pksm
