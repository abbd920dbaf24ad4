#pragma once

#include <QLineEdit>

class QPainter;

namespace pksm {

// The display field: yellow, with a single thin line for its border and no
// 3-D edge; its selection shows only while it has the keyboard focus.
class DisplayField : public QLineEdit {
public:
    explicit DisplayField(QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintText(QPainter& painter, const QRect& inside);
    void paintBorder(QPainter& painter);
    void showSelection(bool shown);
};

}  // namespace pksm
