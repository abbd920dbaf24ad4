#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <thread>

class QPainter;

namespace pksm {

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
    // The glyphs' own reach in device pixels, which may be less than the
    // ascent and descent, the baseline on a whole device pixel: the ink
    // covers the rows from deviceAbove above it to deviceBelow - 1 below it.
    int deviceAbove = 0;
    int deviceBelow = 0;
};
// Safe on any thread; each font and ratio is measured once.
TextInk InkOfText(const QFont& font, qreal devicePixelRatio);
// Measures InkOfText(font, devicePixelRatio) on another thread, so that the
// thread that asks for it later finds it measured or waits only for the rest.
// Call once the application object exists, and end the thread before it goes.
std::jthread MeasureInkAhead(const QFont& font, qreal devicePixelRatio);

// Where one text's own ink reaches, in device pixels from a baseline on a
// whole device pixel (rows from -above to below - 1; none for no ink).
struct DeviceInk {
    int above = 0;
    int below = 0;
};
DeviceInk InkOfLine(const QString& text, const QFont& font, qreal devicePixelRatio);

// The baseline, in the painter's coordinates, on which a line of text keeps
// its ink in the device pixels that lie wholly inside `area`: on a whole
// device pixel, the font's ink centred there, and moved as little as needed
// to keep `text`'s own ink inside when the font's ink is higher than the
// area. At a scale between whole numbers the edges of `area` fall between
// device pixels, and a baseline at a fraction of one is drawn a pixel up or
// down: the ink is placed on the pixels themselves.
qreal InkBaseline(const QPainter& painter, const QRect& area, const TextInk& fontInk,
                  const DeviceInk& textInk);

}  // namespace pksm
