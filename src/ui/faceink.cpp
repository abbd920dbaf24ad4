#include "ui/faceink.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <future>
#include <mutex>
#include <system_error>

namespace pksm {

namespace {

// The glyphs that reach highest and lowest in the Japanese fonts and their
// fall-backs: overlines and underlines, accents, the handakuten, box-drawing
// lines that fill the whole height, brackets, descenders, the replacement
// character for bytes that are no text, and combining marks above capitals
// and below descenders.
const QString& EdgeGlyphs() {
    static const QString glyphs = QString::fromUtf16(
        u"\uFFE3\u203E\uFF3F_|\uFF5C\u2502\u2503\u253C\u254B\u2030\u0401\u2211\u00A7\u2021"
        u"\u2019\u201D\u00B4`\uFF40\uFF9F\u309C\u309B^\uFF3E()[]{}jgy\u222B\u221A\uFFFD"
        u"A\u0301A\u0308A\u0302A\u0305\uFF21\u0301\uFF21\u0308g\u0323g\u0332y\u0332\uFF47\u0323");
    return glyphs;
}

}  // namespace

namespace {

// The rows the ink of `text` covers, drawn as on the device with its
// baseline on a whole device pixel: the font's own metrics miss where the
// shaping puts combining marks.
DeviceInk ScanInk(const QString& text, const QFont& font, qreal ratio) {
    const QFontMetrics logical(font);
    const int line = logical.height();
    const int width = logical.horizontalAdvance(text) + 2 * line;
    QImage image(QSize(width, 4 * line) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int baseline = qCeil(2 * line * ratio);
    painter.drawText(QPointF(line, baseline / ratio), text);
    painter.end();
    int top = baseline;
    int bottom = baseline - 1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(pixels[x]) == 0) continue;
            top = qMin(top, y);
            bottom = qMax(bottom, y);
            break;
        }
    }
    return DeviceInk{baseline - top, bottom + 1 - baseline};
}

qreal Ratio(qreal devicePixelRatio) { return devicePixelRatio > 0 ? devicePixelRatio : 1.0; }

}  // namespace

DeviceInk InkOfLine(const QString& text, const QFont& font, qreal devicePixelRatio) {
    // The field and the closed drop-down ask again for the same text at
    // every paint.
    static QHash<QString, DeviceInk> known;
    const qreal ratio = Ratio(devicePixelRatio);
    const QString key =
        font.key() + QLatin1Char('\n') + QString::number(ratio) + QLatin1Char('\n') + text;
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    if (known.size() > 256) known.clear();
    const DeviceInk ink = text.isEmpty() ? DeviceInk() : ScanInk(text, font, ratio);
    known.insert(key, ink);
    return ink;
}

namespace {

// Measures by drawing: the edge glyphs most fonts lack load the fall-back
// fonts, which makes the first measurement slow.
TextInk MeasureInk(const QFont& font, qreal ratio) {
    const QFontMetrics logical(font);
    const DeviceInk scanned = ScanInk(EdgeGlyphs(), font, ratio);
    QFont device(font);
    if (font.pixelSize() > 0)
        device.setPixelSize(qRound(font.pixelSize() * ratio));
    else
        device.setPointSizeF(font.pointSizeF() * ratio);
    const QFontMetrics metrics(device);
    const QRect ink(0, -scanned.above, 1, scanned.above + scanned.below);
    // A baseline at a fraction of a device pixel may be drawn on the pixel
    // above or below: one more device pixel each way then.
    const int slack = qFuzzyCompare(ratio, std::round(ratio)) ? 0 : 1;
    const auto logicalPixels = [ratio](int devicePixels) {
        return int(std::ceil(devicePixels / ratio - 1e-9));
    };
    TextInk result;
    result.above =
        qMax(logical.ascent(), logicalPixels(qMax(metrics.ascent(), -ink.top()) + slack));
    result.below =
        qMax(logical.descent(), logicalPixels(qMax(metrics.descent(), ink.bottom() + 1) + slack));
    result.deviceAbove = scanned.above;
    result.deviceBelow = scanned.below;
    return result;
}

// Each font and ratio is measured once, by whichever thread asks first; the
// others wait for that measurement.
struct InkTable {
    std::mutex mutex;
    QHash<QPair<QString, qreal>, std::shared_future<TextInk>> known;
};

InkTable& Inks() {
    static InkTable table;
    return table;
}

}  // namespace

TextInk InkOfText(const QFont& font, qreal devicePixelRatio) {
    const qreal ratio = Ratio(devicePixelRatio);
    const auto key = qMakePair(font.key(), ratio);
    InkTable& table = Inks();
    std::promise<TextInk> measurement;
    std::shared_future<TextInk> ink;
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
            measurement.set_value(MeasureInk(font, ratio));
        } catch (...) {
            measurement.set_exception(std::current_exception());
            // Whoever asks next measures again.
            const std::lock_guard lock(table.mutex);
            table.known.remove(key);
        }
    }
    return ink.get();  // waits for a measurement another thread makes
}

std::jthread MeasureInkAhead(const QFont& font, qreal devicePixelRatio) {
    try {
        return std::jthread([font, devicePixelRatio] {
            try {
                InkOfText(font, devicePixelRatio);
            } catch (...) {
                // A thread waiting for it sees the error; one that asks
                // later measures again.
            }
        });
    } catch (const std::system_error&) {
        return {};  // no thread to be had: measured when it is asked for
    }
}

qreal InkBaseline(const QPainter& painter, const QRect& area, const TextInk& fontInk,
                  const DeviceInk& textInk) {
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m22() > 0 ? toDevice.m22() : 1.0;
    const qreal offset = toDevice.dy();
    // The device rows wholly inside the area.
    const int first = qCeil(area.top() * scale + offset - 1e-6);
    const int last = qFloor((area.bottom() + 1) * scale + offset + 1e-6) - 1;
    const int rows = last - first + 1;
    int baseline =
        first + (rows - fontInk.deviceAbove - fontInk.deviceBelow) / 2 + fontInk.deviceAbove;
    // The text's own ink kept inside: its bottom first, then its top, which
    // matters more where both cannot fit.
    if (textInk.above + textInk.below > 0) {
        baseline = qMin(baseline, last + 1 - textInk.below);
        baseline = qMax(baseline, first + textInk.above);
    }
    return (baseline - offset) / scale;
}

}  // namespace pksm
