#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace pksm {

// The version dialog: the product name and version, the icon, the copyright
// notice and the contact address, closed with "ＯＫ".
class TForm2 : public QDialog {
    Q_OBJECT

public:
    TForm2();

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Button1;
    QLabel* Label2;
    QFrame* Bevel1;
    QLabel* Label3;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The version dialog, set as its construction begins.
extern TForm2* Form2;

}  // namespace pksm
