#include "ui/displayfield.h"

#include "ui/faceink.h"

#include <QApplication>
#include <QPainter>

namespace pksm {

DisplayField::DisplayField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(2, 0, 1, 0);
    showSelection(false);
}

void DisplayField::focusInEvent(QFocusEvent* event) {
    showSelection(true);
    QLineEdit::focusInEvent(event);
}

void DisplayField::focusOutEvent(QFocusEvent* event) {
    showSelection(false);
    QLineEdit::focusOutEvent(event);
}

// Qt draws the text clipped to the height of the font's line, which cuts
// glyphs that rise above the ascent ("￣" of IPA Gothic), and the thin
// line of a rectangle falls between device pixels at a scale of 1.5.
// Qt's own painting runs first for its scroll position and is then
// painted over: the text centred on its ink in whole device pixels, moved
// to keep its own ink inside the border, and the border whole.
void DisplayField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inside, palette().color(QPalette::Base));
    paintText(painter, inside);
    paintBorder(painter);
}

void DisplayField::paintText(QPainter& painter, const QRect& inside) {
    const QString text = displayText();
    const QFontMetrics metrics(font());
    const qreal ratio = devicePixelRatioF();
    const TextInk ink = InkOfText(font(), ratio);
    const qreal baseline = InkBaseline(painter, inside, ink, InkOfLine(text, font(), ratio));
    // Qt's cursor rectangle starts 5 pixels left of the cursor, which
    // stands where the text before it ends.
    const int origin =
        cursorRect().left() + 5 - metrics.horizontalAdvance(text.left(cursorPosition()));
    const auto xOf = [&](int position) {
        return origin + metrics.horizontalAdvance(text.left(position));
    };
    painter.save();
    painter.setClipRect(inside);
    painter.setFont(font());
    const int start = selectionStart();
    const QRect selected = start < 0 ? QRect()
                                     : QRect(QPoint(xOf(start), inside.top()),
                                             QPoint(xOf(selectionEnd()) - 1, inside.bottom()));
    painter.fillRect(selected, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Text));
    painter.setClipRegion(QRegion(inside) - selected);
    painter.drawText(QPointF(origin, baseline), text);
    if (!selected.isEmpty()) {
        painter.setClipRect(selected & inside);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(QPointF(origin, baseline), text);
    }
    if (hasFocus()) {
        painter.setClipRect(inside);
        const int x = xOf(cursorPosition());
        painter.fillRect(QRectF(x, baseline - ink.deviceAbove / ratio, 1,
                                (ink.deviceAbove + ink.deviceBelow) / ratio),
                         palette().color(QPalette::Text));
    }
    painter.restore();
}

// One line of the width of a pixel on each side; bands reaching out of
// the field, so that each side covers the field's outermost device pixels
// also where the field starts between them.
void DisplayField::paintBorder(QPainter& painter) {
    const QRectF whole(rect());
    const qreal w = whole.width();
    const qreal h = whole.height();
    for (const QRectF& band : {QRectF(-1, -1, w + 2, 2), QRectF(-1, h - 1, w + 2, 2),
                               QRectF(-1, -1, 2, h + 2), QRectF(w - 1, -1, 2, h + 2)})
        painter.fillRect(band, Qt::black);
}

void DisplayField::showSelection(bool shown) {
    const QPalette standard = QApplication::palette(this);
    QPalette colours = standard;
    colours.setColor(QPalette::Base, Qt::yellow);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Highlight, shown ? standard.color(QPalette::Highlight) : Qt::yellow);
    colours.setColor(QPalette::HighlightedText,
                     shown ? standard.color(QPalette::HighlightedText) : Qt::black);
    setPalette(colours);
}

}  // namespace pksm
