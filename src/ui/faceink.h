#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTransform>

namespace pksm {

// Where ink lies around a baseline that lies on a whole device pixel, in
// device pixels: it covers the rows from `above` rows above the baseline to
// `below - 1` below it (negative where all of it lies above; none for no ink).
struct DeviceInk {
    int above = 0;
    int below = 0;
    int height() const { return above + below; }
    bool isEmpty() const { return height() <= 0; }
};

// How far the glyphs of a font can reach, drawn at the size they have on a
// device of that pixel ratio, every pixel they touch: the overlines and underlines of the Japanese
// fonts, accents and combining marks of their fall-backs, descenders. A row
// that holds this holds every face whole. Safe on any thread; each font and
// ratio is measured once.
DeviceInk InkOfFont(const QFont& font, qreal devicePixelRatio);

// The ink that shows of one line of dark text on a light background, drawn
// whole with its baseline `phase` of a device pixel below a whole one, around
// the row its glyphs go to. The cost grows with the text: callers pass what
// can show.
DeviceInk InkOfLine(const QString& text, const QFont& font, qreal devicePixelRatio,
                    qreal phase = 0);

// The device pixels that a painter with this transform fills for a rectangle
// of its logical coordinates: its corners rounded to the nearest pixel. A
// widget owns the pixels of its own rectangle this way, also at a scale
// where its edges fall between device pixels.
QRect DeviceRectOf(const QTransform& toDevice, const QRectF& rect);
// Where a logical y lies on the device, as glyph positions are kept.
qreal DeviceY(const QTransform& toDevice, qreal y);
// The device pixels wholly inside a rectangle of logical coordinates.
QRect DevicePixelsInside(const QTransform& toDevice, const QRectF& rect);
// The logical rectangle that covers exactly the device pixels of `device`.
QRectF LogicalRectOf(const QTransform& toDevice, const QRect& device);
// The device row on which text whose baseline lies at device y `deviceY` is
// drawn: glyphs go to whole device rows, the nearest one.
int DeviceBaseline(qreal deviceY);
// The logical y that puts a baseline exactly on device row `row`.
qreal LogicalY(const QTransform& toDevice, int row);

// How a line with `ink` whose baseline is on device row `baseline` sits in
// the rows [first, end): the rows left clear above and below it.
struct InkGaps {
    int above = 0;
    int below = 0;
    // Better: clear of both edges by a row where it can be, the top kept
    // where both cannot, then nearer the middle.
    bool betterThan(const InkGaps& other) const;
};
InkGaps GapsOf(int first, int end, int baseline, const DeviceInk& ink);
// The baseline that centres `ink` in the rows [first, end), on a whole row.
int CentredBaseline(int first, int end, const DeviceInk& ink);

}  // namespace pksm
