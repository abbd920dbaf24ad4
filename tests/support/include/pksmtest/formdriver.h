#pragma once

// Drives the main window by its controls' names, as a user would.

#include "ui/mainunit.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTest>

namespace pksmtest {

inline QComboBox* Combo(pksm::TForm1& form, int number) {
    return form.findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(number));
}

inline QRadioButton* Radio(pksm::TForm1& form, int number) {
    return form.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(number));
}

// Chooses the entry at `row` of drop-down `number` with the keyboard, as a
// user would; true when that entry is then the chosen one.
[[nodiscard]] inline bool Choose(pksm::TForm1& form, int number, int row) {
    QComboBox* combo = Combo(form, number);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(combo, Qt::Key_Down);
    return combo->currentIndex() == row;
}

// Chooses `entry` in drop-down `number`; false when it is not in that list
// or could not be chosen.
[[nodiscard]] inline bool ChooseEntry(pksm::TForm1& form, int number, QByteArrayView entry) {
    for (const auto& controls : pksm::TForm1::AllListControls()) {
        if (form.*controls.comboBox != Combo(form, number)) continue;
        const int row = form.lists().listOf(controls.category)->indexOf(entry);
        return row >= 0 && Choose(form, number, row);
    }
    return false;
}

}  // namespace pksmtest
