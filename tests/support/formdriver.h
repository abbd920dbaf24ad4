#pragma once

// Drives the main window by its controls' names, as a user would.

#include "ui/mainunit.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTest>

namespace formdriver {

inline QComboBox* Combo(pksm::TForm1& form, int number) {
    return form.findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(number));
}

inline QRadioButton* Radio(pksm::TForm1& form, int number) {
    return form.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(number));
}

// Chooses the entry at `row` of a drop-down with the keyboard.
inline void Choose(pksm::TForm1& form, int number, int row) {
    QComboBox* combo = Combo(form, number);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), row);
}

}  // namespace formdriver
