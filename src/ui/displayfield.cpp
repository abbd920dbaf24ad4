#include "ui/displayfield.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace pksm {

namespace {

// Text margins at the left and right: room for the border and a clear
// pixel beside it, also for a glyph cut where the text scrolls.
constexpr int SideMargin = 2;

// The thin line of the border: one device pixel, or as many whole ones as
// a logical pixel covers.
int BorderWidth(qreal ratio) { return qMax(1, int(std::floor(ratio + 1e-6))); }

// The part of `text` that can show around `position`: a character that
// shows is at least a pixel wide. Combining marks and the second half of a
// character stay with the character they belong to.
QString ShownPart(const QString& text, qsizetype position, qsizetype reach) {
    const auto joins = [&text](qsizetype at) {
        const QChar c = text.at(at);
        return c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing ||
               c.category() == QChar::Mark_Enclosing ||
               c.category() == QChar::Mark_SpacingCombining;
    };
    qsizetype from = qMax<qsizetype>(0, position - reach);
    qsizetype to = qMin(text.size(), position + reach);
    for (int step = 0; step < 64 && from > 0 && joins(from); ++step) --from;
    for (int step = 0; step < 64 && to < text.size() && joins(to); ++step) ++to;
    return text.mid(from, to - from);
}

}  // namespace

DisplayField::DisplayField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(SideMargin, 0, SideMargin, 0);
    showSelection(false);
    m_unselected.setFrame(false);
}

void DisplayField::focusInEvent(QFocusEvent* event) {
    showSelection(true);
    QLineEdit::focusInEvent(event);
}

// The field's own context menu takes the focus while it is open: its
// commands act on the selection, which stays in sight.
void DisplayField::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) showSelection(false);
    QLineEdit::focusOutEvent(event);
}

void DisplayField::inputMethodEvent(QInputMethodEvent* event) {
    m_preedit = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

// The same measures that Qt's painting takes of the line: it centres the
// font's height, or the text's bounding box where that is higher, and puts
// the baseline at the font's ascent below its top, moved by the part of the
// line's ascent that rounding leaves out.
const DisplayField::ShownLine& DisplayField::shownLine() {
    const QString shownText = text();
    const int cursor = cursorPosition();
    if (shownText != m_shown.text || m_preedit != m_shown.preedit ||
        font().key() != m_shown.fontKey) {
        m_shown.text = shownText;
        m_shown.preedit = m_preedit;
        m_shown.fontKey = font().key();
        const QFontMetrics metrics = fontMetrics();
        m_shown.boxHeight =
            qMax(metrics.boundingRect(shownText + m_preedit).height(), metrics.height());
        QTextLayout layout(shownText, font());
        QTextOption option = layout.textOption();
        option.setTextDirection(layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.setPreeditArea(cursor, m_preedit);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        m_shown.ascent = line.ascent();
    }
    const QString line = shownText.left(cursor) + m_preedit + shownText.mid(cursor);
    const QString part = ShownPart(line, cursor, width() + m_preedit.size());
    // An empty field places its caret, and the first text typed, as
    // Japanese text stands.
    m_shown.part = part.trimmed().isEmpty() ? QStringLiteral("あ") : part;
    return m_shown;
}

// The ink of what can show; the input method's pre-edit is underlined, or
// marked by some other line about as far below.
DeviceInk DisplayField::inkOf(const ShownLine& line, qreal ratio, qreal phase) const {
    DeviceInk ink = InkOfLine(line.part, font(), ratio, phase);
    if (!line.preedit.isEmpty()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        const DeviceInk marked = InkOfLine(line.preedit, underlined, ratio, phase);
        ink = DeviceInk{qMax(ink.above, marked.above), qMax(ink.below, marked.below)};
    }
    return ink;
}

// Qt centres the line between the text margins: margins reaching out of
// the field move it up or down whole pixels and never clip it.
void DisplayField::placeLine(const QTransform& toDevice, int insideTop, int insideEnd) {
    const ShownLine& line = shownLine();
    const int ascent = fontMetrics().ascent();
    const qreal rounding = line.ascent - qRound(line.ascent);
    const int h = height();
    QMargins best = textMargins();
    InkGaps bestGaps;
    bool found = false;
    QHash<qreal, DeviceInk> inks;  // by the baseline's phase on the device
    for (int reach = 0; reach <= 2 * h; ++reach) {
        for (const QMargins& margins : {QMargins(SideMargin, 0, SideMargin, -reach),
                                        QMargins(SideMargin, -reach, SideMargin, 0)}) {
            const int top = margins.top();
            const int lineTop = top + (h - top - margins.bottom() - line.boxHeight + 1) / 2;
            const qreal deviceY = DeviceY(toDevice, lineTop + ascent + rounding);
            const qreal phase = deviceY - std::floor(deviceY);
            if (!inks.contains(phase)) inks.insert(phase, inkOf(line, toDevice.m22(), phase));
            const DeviceInk ink = inks.value(phase);
            const InkGaps gaps = GapsOf(insideTop, insideEnd, DeviceBaseline(deviceY), ink);
            if (!found || gaps.betterThan(bestGaps)) {
                found = true;
                best = margins;
                bestGaps = gaps;
            }
        }
    }
    m_gaps = bestGaps;
    if (best != textMargins()) setTextMargins(best);
}

void DisplayField::paintEvent(QPaintEvent* event) {
    QTransform toDevice;
    {
        QPainter painter(this);
        toDevice = painter.deviceTransform();
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
    const QRect device = DeviceRectOf(toDevice, rect());
    const int border = BorderWidth(toDevice.m22());
    placeLine(toDevice, device.top() + border, device.bottom() + 1 - border);
    if (m_selectionShown || !hasSelectedText()) {
        QLineEdit::paintEvent(event);
    } else {
        QPainter painter(this);
        paintWithoutSelection(painter, toDevice);
    }
    QPainter painter(this);
    paintFrame(painter, toDevice);
}

// Qt clips the text of a line edit that holds a selection to the height of
// its line, which cuts glyphs that rise above the ascent ("￣" of IPA
// Gothic) and a face centred on its own ink away from the line. Where the
// selection does not show, a line edit that holds the same text without one
// draws it, placed the same way, into an image of the field's device pixels
// that lies on them as they are.
void DisplayField::paintWithoutSelection(QPainter& painter, const QTransform& toDevice) {
    m_unselected.setFont(font());
    m_unselected.setPalette(palette());
    m_unselected.setLayoutDirection(layoutDirection());
    m_unselected.setAlignment(alignment());
    m_unselected.setMaxLength(maxLength());
    m_unselected.setTextMargins(textMargins());
    m_unselected.resize(size());
    if (m_unselected.text() != text()) m_unselected.setText(text());
    m_unselected.setCursorPosition(cursorPosition());
    const QRect device = DeviceRectOf(toDevice, rect());
    const qreal ratio = toDevice.m22();
    QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter imagePainter(&image);
        imagePainter.translate((toDevice.dx() - device.left()) / ratio,
                               (toDevice.dy() - device.top()) / ratio);
        m_unselected.render(&imagePainter);
    }
    image.setDevicePixelRatio(1);
    painter.save();
    painter.setWorldTransform(toDevice.inverted());
    painter.drawImage(device.topLeft(), image);
    painter.restore();
}

// The border on whole device pixels, the same on every side; inside it a
// row of the field's colour where the text leaves it clear, so that the
// caret and the selection stop short of the line.
void DisplayField::paintFrame(QPainter& painter, const QTransform& toDevice) {
    const QRect device = DeviceRectOf(toDevice, rect());
    const int border = BorderWidth(toDevice.m22());
    painter.setWorldTransform(toDevice.inverted());
    const int left = device.left();
    const int top = device.top();
    const int right = device.right() + 1;
    const int bottom = device.bottom() + 1;
    const QColor base = palette().color(QPalette::Base);
    if (m_gaps.above >= 1) painter.fillRect(left, top + border, device.width(), 1, base);
    if (m_gaps.below >= 1) painter.fillRect(left, bottom - border - 1, device.width(), 1, base);
    painter.fillRect(left, top, device.width(), border, Qt::black);
    painter.fillRect(left, bottom - border, device.width(), border, Qt::black);
    painter.fillRect(left, top, border, device.height(), Qt::black);
    painter.fillRect(right - border, top, border, device.height(), Qt::black);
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
    m_selectionShown = shown;
}

}  // namespace pksm
