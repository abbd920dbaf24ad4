#pragma once

#include <QFont>
#include <QString>

namespace pksm {

// The windows are designed for two Windows Japanese faces that Linux does
// not have; each is requested by its name and mapped to an installed
// Japanese Gothic of the same kind (proportional or fixed-pitch).
inline const QString ProportionalGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString FixedGothic = QStringLiteral("ＭＳ ゴシック");

// Reads the system's font configuration, the slowest part of showing the
// first text. Safe to run on another thread while the application starts.
void LoadFontConfiguration();

// Registers the substitutes; call once after the application object exists.
void InstallFontSubstitutes();

// The named face at a character height in pixels, as the layout was designed.
QFont DesignFont(const QString& family, int pixelSize);
// The faces' font, in the drop-downs and the display field: the fixed-pitch
// Gothic of the design, but where that draws "\" as a yen sign (IPA Gothic
// does, as MS Gothic did) the first of its installed substitutes that draws
// a backslash (Noto Sans Mono CJK JP), for faces such as "¯\_(ツ)_/¯". The
// text itself is never changed. Chosen once, on whichever thread asks first
// after the substitutes are registered; the others wait for that choice.
QFont FaceFont();

// True when the font draws U+005C as a backslash, a stroke from the top left
// to the bottom right, rather than as a yen sign.
bool DrawsBackslash(const QFont& font);

}  // namespace pksm
