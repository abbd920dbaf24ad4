#pragma once

#include <QFont>
#include <QString>

namespace pksm {

// The windows are designed for two Windows Japanese faces that Linux does
// not have; each is drawn in an installed Japanese Gothic of the same kind
// (proportional or fixed-pitch) where it is not installed itself.
inline const QString ProportionalGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString FixedGothic = QStringLiteral("ＭＳ ゴシック");

// Reads the system's font configuration, the slowest part of showing the
// first text. Safe to run on another thread while the application starts.
void LoadFontConfiguration();

// Chooses the design's faces (DesignFont) from the font configuration
// alone: safe on any thread, before or after the application object exists.
// Chosen once for the run: whoever asks first chooses, the others wait for
// that choice.
void ChooseFonts();

// Registers the substitutes for fonts that name a design face; call once
// after the application object exists.
void InstallFontSubstitutes();

// The named face at a character height in pixels, as the layout was
// designed: the face itself where it is installed, else the first of its
// installed substitutes.
QFont DesignFont(const QString& family, int pixelSize);
// The faces' font, in the drop-downs and the display field: the fixed-pitch
// Gothic of the design, but where that draws "\" as a yen sign (IPA Gothic
// does, as MS Gothic did) the first of its installed substitutes that draws
// a backslash (Noto Sans Mono CJK JP), for faces such as "¯\_(ツ)_/¯". The
// text itself is never changed. Chosen once for the run, the first time it
// is asked for, on any thread: that opens the candidates' font files, a few
// milliseconds of work best done on another core.
QFont FaceFont();

// True when the installed family draws U+005C as a backslash, a stroke from
// the top left to the bottom right, rather than as a yen sign; false where
// the family is not installed.
bool DrawsBackslash(const QString& family);

}  // namespace pksm
