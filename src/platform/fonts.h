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

// How far the ink of a line of text can reach above and below its baseline,
// in the font's pixels: at least the font's ascent and descent, and as far as
// the glyphs that stick out of them (the overline "￣" of IPA Gothic rises
// above its ascent). Measured at the size the glyphs are drawn at on a
// device of that pixel ratio, so that a line laid out with it keeps every
// glyph whole at any scale.
struct TextInk {
    int above = 0;  // at least the ascent
    int below = 0;  // at least the descent
    int height() const { return above + below; }
    // The glyphs' own reach, which may be less than the ascent and descent.
    int inkAbove = 0;
    int inkBelow = 0;
    int inkHeight() const { return inkAbove + inkBelow; }
};
TextInk InkOfText(const QFont& font, qreal devicePixelRatio);

}  // namespace pksm
