#include "ui/faceink.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

namespace pksm {

namespace {

// The glyphs that reach highest and lowest in the Japanese fonts and their
// fall-backs: overlines and underlines, accents, the handakuten, box-drawing
// lines that fill the whole height, brackets, descenders (also the Greek and
// Cyrillic of faces), the replacement character for bytes that are no text,
// and combining marks above capitals and below descenders.
const QString& EdgeGlyphs() {
    static const QString glyphs = QString::fromUtf16(
        u"\uFFE3\u203E\uFF3F_|\uFF5C\u2502\u2503\u253C\u254B\u2030\u0401\u2211\u00A7\u2021"
        u"\u2019\u201D\u00B4`\uFF40\uFF9F\u309C\u309B^\uFF3E()[]{}jgy\u222B\u221A\uFFFD"
        u"\u0414\u0434\u03C1\u03C8\u03B2\u0419"
        u"A\u0301A\u0308A\u0302A\u0305\uFF21\u0301\uFF21\u0308g\u0323g\u0332y\u0332\uFF47\u0323");
    return glyphs;
}

// The same glyphs among Japanese text, where a font takes the ones that
// belong to no script from the Japanese font rather than from a fall-back:
// a Japanese font's accents and bars reach further.
QString InJapanese(const QString& glyphs) {
    QString text;
    for (const QChar c : glyphs) {
        if (c.category() != QChar::Mark_NonSpacing) text += QChar(u'\u3042');
        text += c;
    }
    return text;
}

// On a light background a pixel shows ink where dark text covers more of it
// than this, in 255ths: antialiasing that covers less hardly shows. Light
// text on the highlight shows even the faintest, blended as it is.
constexpr int FaintestOnLight = 48;

// The rows the ink of `text` covers, drawn as on the device with its
// baseline `phase` of a device pixel below a whole one, around the row its
// glyphs go to: the font's own metrics miss where the shaping puts combining
// marks, and a mark from another font goes to a row of its own.
DeviceInk ScanInk(const QString& text, const QFont& font, qreal ratio, qreal phase, int faintest) {
    const QFontMetrics logical(font);
    const int line = logical.height();
    const int width = logical.horizontalAdvance(text) + 2 * line;
    QImage image(QSize(width, 4 * line) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int whole = qCeil(2 * line * ratio);
    painter.drawText(QPointF(line, (whole + phase) / ratio), text);
    painter.end();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(pixels[x]) >= 255 - faintest) continue;
            if (top < 0) top = y;
            bottom = y;
            break;
        }
    }
    if (top < 0) return DeviceInk();
    const int baseline = qFloor(whole + phase + 0.5);
    return DeviceInk{baseline - top, bottom + 1 - baseline};
}

// Glyph positions are kept in 64ths of a pixel.
qreal InFixedSteps(qreal value) { return std::round(value * 64) / 64; }

qreal Ratio(qreal devicePixelRatio) { return devicePixelRatio > 0 ? devicePixelRatio : 1.0; }

}  // namespace

DeviceInk InkOfLine(const QString& text, const QFont& font, qreal devicePixelRatio, qreal phase) {
    // The field and the closed drop-down ask again for the same text at
    // every paint.
    static QHash<QString, DeviceInk> known;
    const qreal ratio = Ratio(devicePixelRatio);
    phase = InFixedSteps(phase - std::floor(phase));
    const QString key = font.key() + QLatin1Char('\n') + QString::number(ratio) +
                        QLatin1Char('\n') + QString::number(phase) + QLatin1Char('\n') + text;
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    if (known.size() > 256) known.clear();
    const DeviceInk ink =
        text.isEmpty() ? DeviceInk() : ScanInk(text, font, ratio, phase, FaintestOnLight);
    known.insert(key, ink);
    return ink;
}

namespace {

// Each font and ratio is measured once, by whichever thread asks first; the
// others wait for that measurement. Drawing the edge glyphs most fonts lack
// loads the fall-back fonts, which makes the first measurement slow.
struct InkTable {
    std::mutex mutex;
    QHash<QPair<QString, qreal>, std::shared_future<DeviceInk>> known;
};

InkTable& Inks() {
    static InkTable table;
    return table;
}

}  // namespace

DeviceInk InkOfFont(const QFont& font, qreal devicePixelRatio) {
    const qreal ratio = Ratio(devicePixelRatio);
    const auto key = qMakePair(font.key(), ratio);
    InkTable& table = Inks();
    std::promise<DeviceInk> measurement;
    std::shared_future<DeviceInk> ink;
    bool measuring = false;
    {
        const std::lock_guard lock(table.mutex);
        const auto found = table.known.constFind(key);
        measuring = found == table.known.constEnd();
        if (measuring) {
            ink = measurement.get_future().share();
            table.known.insert(key, ink);
        } else {
            ink = *found;
        }
    }
    if (measuring) {
        try {
            const DeviceInk alone = ScanInk(EdgeGlyphs(), font, ratio, 0, 0);
            const DeviceInk among = ScanInk(InJapanese(EdgeGlyphs()), font, ratio, 0, 0);
            measurement.set_value(
                DeviceInk{qMax(alone.above, among.above), qMax(alone.below, among.below)});
        } catch (...) {
            measurement.set_exception(std::current_exception());
            // Whoever asks next measures again.
            const std::lock_guard lock(table.mutex);
            table.known.remove(key);
        }
    }
    return ink.get();  // waits for a measurement another thread makes
}

QRect DeviceRectOf(const QTransform& toDevice, const QRectF& rect) {
    const QPointF topLeft = toDevice.map(rect.topLeft());
    const QPointF bottomRight = toDevice.map(rect.bottomRight());
    const int left = qRound(topLeft.x());
    const int top = qRound(topLeft.y());
    return QRect(left, top, qRound(bottomRight.x()) - left, qRound(bottomRight.y()) - top);
}

QRect DevicePixelsInside(const QTransform& toDevice, const QRectF& rect) {
    const QRectF device = toDevice.mapRect(rect);
    return QRect(QPoint(qCeil(device.left() - 1e-6), qCeil(device.top() - 1e-6)),
                 QPoint(qFloor(device.right() + 1e-6) - 1, qFloor(device.bottom() + 1e-6) - 1));
}

QRectF LogicalRectOf(const QTransform& toDevice, const QRect& device) {
    return toDevice.inverted().mapRect(QRectF(device));
}

qreal DeviceY(const QTransform& toDevice, qreal y) {
    return InFixedSteps(toDevice.map(QPointF(0, y)).y());
}

int DeviceBaseline(qreal deviceY) { return qFloor(deviceY + 0.5); }

qreal LogicalY(const QTransform& toDevice, int row) {
    return toDevice.inverted().map(QPointF(0, row)).y();
}

InkGaps GapsOf(int first, int end, int baseline, const DeviceInk& ink) {
    return InkGaps{baseline - ink.above - first, end - baseline - ink.below};
}

bool InkGaps::betterThan(const InkGaps& other) const {
    const int clear = std::min({above, below, 1});
    const int otherClear = std::min({other.above, other.below, 1});
    if (clear != otherClear) return clear > otherClear;
    if ((above >= 0) != (other.above >= 0)) return above >= 0;
    return std::abs(above - below) < std::abs(other.above - other.below);
}

int CentredBaseline(int first, int end, const DeviceInk& ink) {
    const int spare = end - first - ink.height();
    // Rounded down also where the ink is higher than the rows.
    const int above = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
    return first + above + ink.above;
}

}  // namespace pksm
