#pragma once

#include "ui/faceink.h"

#include <QLineEdit>

class QPainter;

namespace pksm {

// The display field: yellow, with a single thin black line for its border and
// no 3-D edge; its selection shows only while it has the keyboard focus or its
// own context menu is open. Qt draws the text, the input method's pre-edit,
// the selection and the blinking caret as in any line edit; the field only
// places the line, through its text margins, so that the ink of what it shows
// is centred on the device pixels inside the border.
class DisplayField : public QLineEdit {
public:
    explicit DisplayField(QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What Qt's painting makes of the text shown with the pre-edit: the
    // height it centres, the ascent of the line it lays out (a fall-back
    // font may raise it) and the ink of the part that can show.
    struct ShownLine {
        QString text;
        QString preedit;
        QString fontKey;
        int boxHeight = 0;
        qreal ascent = 0;
        QString part;  // what can show of it
    };
    const ShownLine& shownLine();
    DeviceInk inkOf(const ShownLine& line, qreal ratio, qreal phase) const;
    void placeLine(const QTransform& toDevice, int insideTop, int insideBottom);
    void paintFrame(QPainter& painter, const QTransform& toDevice);
    void paintWithoutSelection(QPainter& painter, const QTransform& toDevice);
    void showSelection(bool shown);

    QString m_preedit;  // as the input method's last event left it
    ShownLine m_shown;
    InkGaps m_gaps;  // the rows the text leaves clear above and below
    bool m_selectionShown = false;
    // The same text without a selection, drawn while the selection does not
    // show; see paintWithoutSelection.
    QLineEdit m_unselected;
};

}  // namespace pksm
