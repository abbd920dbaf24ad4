#include "ui/dropdown.h"

#include "desktop/fonts.h"
#include "ui/faceink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStylePainter>

#include <cmath>

namespace pksm {
namespace {

// Drop-downs open as a list below the box, sized by the rows it shows. The
// menu-like popup of some styles measures every entry first, which a
// catalogue of a million faces would make slow.
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for all drop-downs, living as long as the application.
QStyle* SharedDropDownStyle() {
    static QPointer<DropDownStyle> style;
    if (!style) {
        style = new DropDownStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

DropDownList::DropDownList(QWidget* parent) : QAbstractItemView(parent) {
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Rows filled at a scale between whole numbers each take the device pixels
// their corners round to: never fewer than the height times the scale, less
// its fraction.
int DropDownList::rowHeight() const {
    const qreal ratio = devicePixelRatioF();
    const int rows = InkOfFont(font(), ratio).height() + 2;
    return qMax(fontMetrics().height(), int(std::ceil(rows / ratio - 1e-9)));
}

int DropDownList::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int DropDownList::visibleRows() const { return qMax(1, viewport()->height() / rowHeight()); }

int DropDownList::topRow() const { return verticalScrollBar()->value(); }

QModelIndex DropDownList::indexOfRow(int row) const {
    return model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QRect DropDownList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0)
        return QRect();
    const int height = rowHeight();
    return QRect(0, (index.row() - topRow()) * height, viewport()->width(), height);
}

QModelIndex DropDownList::indexAt(const QPoint& point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return QModelIndex();
    const int row = topRow() + point.y() / rowHeight();
    return row < rowCount() ? indexOfRow(row) : QModelIndex();
}

void DropDownList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model()) return;
    updateGeometries();  // the rows that fit may have changed since the last layout
    const int row = index.row();
    const int shown = visibleRows();
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    case PositionAtTop: top = row; break;
    case PositionAtBottom: top = row - shown + 1; break;
    case PositionAtCenter: top = row - shown / 2; break;
    }
    verticalScrollBar()->setValue(top);  // kept within the scroll bar's range
}

QModelIndex DropDownList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0) return QModelIndex();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return indexOfRow(0);
    // A page moves by the rows shown less one, so the row left stays in sight.
    const int page = qMax(1, visibleRows() - 1);
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    case MoveLeft:
    case MoveRight: break;
    }
    return indexOfRow(qBound(0, row, count - 1));
}

int DropDownList::horizontalOffset() const { return 0; }

int DropDownList::verticalOffset() const { return topRow() * rowHeight(); }

bool DropDownList::isIndexHidden(const QModelIndex&) const { return false; }

void DropDownList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect area = rect.normalized();
    const int count = rowCount();
    const int height = rowHeight();
    const int first = area.top() < 0 ? topRow() : topRow() + area.top() / height;
    const int last = topRow() + area.bottom() / height;
    if (count == 0 || area.bottom() < 0 || first >= count) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(indexOfRow(first), indexOfRow(qMin(last, count - 1))),
                             command);
}

QRegion DropDownList::visualRegionForSelection(const QItemSelection& selection) const {
    const QRect shown = viewport()->rect();
    const int height = rowHeight();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        const QRect rows(0, (range.top() - topRow()) * height, shown.width(),
                         (range.bottom() - range.top() + 1) * height);
        region += rows.intersected(shown);
    }
    return region;
}

void DropDownList::updateGeometries() {
    // A hidden list has no rows to fit: the item view lays it out again as
    // it shows. This spares measuring the font's ink while the window is made.
    if (!isVisible()) return;
    const int shown = visibleRows();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setRange(0, qMax(0, rowCount() - shown));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// The scroll bar counts rows; the viewport moves by their height.
void DropDownList::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy * rowHeight());
}

void DropDownList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void DropDownList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void DropDownList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int height = rowHeight();
    const int top = topRow();
    const QRect area = event->rect();
    const int first = top + qMax(0, area.top()) / height;
    const int last = qMin(top + area.bottom() / height, rowCount() - 1);
    for (int row = first; row <= last; ++row)
        paintRow(painter, row, QRect(0, (row - top) * height, viewport()->width(), height));
}

// One line of text, the font's ink centred on the device pixels of its row
// with a clear pixel above and below it, so that every glyph lies inside
// its row at any scale, highlighted or not. The highlight marks the current
// row; a focus frame would lie against the text.
void DropDownList::paintRow(QPainter& painter, int row, const QRect& rect) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexOfRow(row);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QPalette::ColorGroup group = !isEnabled()                          ? QPalette::Disabled
                                       : option.state & QStyle::State_Active ? QPalette::Active
                                                                             : QPalette::Inactive;
    painter.save();
    painter.setClipRect(rect);
    if (selected) painter.fillRect(rect, option.palette.brush(group, QPalette::Highlight));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int width = rect.width() - 2 * margin;
    // Only as much of a long face as can show is measured: a character is
    // at least a pixel wide.
    const QString text = index.data(Qt::DisplayRole).toString().left(qMax(0, width) + 1);
    const QTransform toDevice = painter.deviceTransform();
    const QRect device = DeviceRectOf(toDevice, rect);
    const int baseline =
        CentredBaseline(device.top(), device.bottom() + 1, InkOfFont(font(), devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QPointF(rect.left() + margin, LogicalY(toDevice, baseline)),
                     fontMetrics().elidedText(text, Qt::ElideRight, width));
    painter.restore();
}

DropDown::DropDown(QWidget* parent) : QComboBox(parent), m_list(new DropDownList) {
    // The style decides the kind of list when the list is made: set it first.
    setStyle(SharedDropDownStyle());
    setView(m_list);
}

// The box as the style draws it, the chosen face then on its own: its ink
// centred on the device pixels wholly inside the edit field, and clipped
// there, where the style would clip it to the line of the font and cut what
// rises above the ascent. Only as much of a long face as can show is
// measured.
void DropDown::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString text = option.currentText.left(qMax(0, field.width()) + 1);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    const QTransform toDevice = painter.deviceTransform();
    // The frame's inside, high, and the edit field, wide.
    const QRect inside =
        DevicePixelsInside(toDevice, QRectF(field.left(), 1, field.width(), height() - 2));
    const DeviceInk ink = InkOfLine(text, font(), devicePixelRatioF());
    if (ink.isEmpty()) return;
    const QRect rows = DevicePixelsInside(toDevice, field);
    int baseline = CentredBaseline(rows.top(), rows.bottom() + 1, ink);
    // Ink higher than the edit field takes the frame's inside.
    const InkGaps gaps = GapsOf(rows.top(), rows.bottom() + 1, baseline, ink);
    if (qMin(gaps.above, gaps.below) < 0)
        baseline = CentredBaseline(inside.top(), inside.bottom() + 1, ink);
    painter.setClipRect(LogicalRectOf(toDevice, inside));
    painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::ButtonText));
    painter.drawText(QPointF(field.left() + 1, LogicalY(toDevice, baseline)), text);
}

void DropDown::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_opensWhenReady) {
        stopWaitingToOpen();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DropDown::focusOutEvent(QFocusEvent* event) {
    // Another control chosen: the list no longer opens by itself. The
    // window merely losing the focus for a moment leaves it as it is.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        stopWaitingToOpen();
    QComboBox::focusOutEvent(event);
}

void DropDown::setWaiting(bool waiting) {
    m_waiting = waiting;
    if (waiting || !m_opensWhenReady) return;
    stopWaitingToOpen();
    showPopup();
}

void DropDown::stopWaitingToOpen() {
    if (!m_opensWhenReady) return;
    m_opensWhenReady = false;
    unsetCursor();
}

void DropDown::showPopup() {
    emit aboutToOpen();
    if (m_waiting) {
        if (!m_opensWhenReady) {
            m_opensWhenReady = true;
            setCursor(Qt::BusyCursor);
        }
        emit rowsWanted();
        return;
    }
    if (count() == 0) {
        showEmptyPopup();
        return;
    }
    QComboBox::showPopup();
    keepWholeRows();
}

void DropDown::keepWholeRows() {
    QWidget* popup = m_list->parentWidget();
    if (!popup || !popup->isVisible()) return;
    const int cut = m_list->viewport()->height() % m_list->rowHeight();
    if (cut == 0) return;
    QRect frame = popup->geometry();
    const bool above = frame.top() < mapToGlobal(QPoint(0, 0)).y();
    const int bottom = frame.bottom();
    frame.setHeight(frame.height() - cut);
    if (above) frame.moveBottom(bottom);  // a list above the box stays against it
    popup->setGeometry(frame);
    m_list->scrollTo(m_list->currentIndex());
}

// The list opens one empty row high, where the box would open a list.
void DropDown::showEmptyPopup() {
    QWidget* popup = m_list->parentWidget();
    if (!popup) return;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect box = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxListBoxPopup, this);
    const QMargins frame = popup->contentsMargins();
    QRect list(QPoint(), QSize(box.width(), m_list->rowHeight() + frame.top() + frame.bottom()));
    const QPoint below = mapToGlobal(box.bottomLeft());
    const QPoint above = mapToGlobal(box.topLeft());
    const QRect room = screen()->availableGeometry();
    if (list.height() <= room.bottom() - below.y() || list.height() > above.y() - room.top())
        list.moveTopLeft(below);
    else
        list.moveBottomLeft(above);
    popup->setGeometry(list);
    popup->raise();
    popup->show();
    m_list->setFocus();
}

}  // namespace pksm
