#include "ui/revunit.h"

#include "app/programicon.h"
#include "app/version.h"
#include "platform/fonts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace pksm {

TForm2* Form2 = nullptr;

TForm2::TForm2() : QDialog(nullptr) {
    Form2 = this;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    // A fixed dialog frame whose title bar shows the caption alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(DesignFont(ProportionalGothic, 12));
    setFixedSize(321, 136);
    move(320, 212);  // each run opens it here first; later it reopens where it was left
    const QFont fontL = DesignFont(FixedGothic, 12);

    const auto label = [this, &fontL](const char* name, int left, int top, const QString& text) {
        auto* control = new QLabel(text, this);
        control->setObjectName(QLatin1String(name));
        control->setFont(fontL);
        control->move(left, top);
        return control;
    };

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel1->setGeometry(8, 8, 305, 89);
    Label1 =
        label("Label1", 20, 16,
              QStringLiteral("ぽけっとスマイル for Windows95/98/NT4.0  Ver " PKSM_VERSION_TEXT));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 40, 32, 32);
    Image1->setPixmap(ProgramPixmap());
    Label2 = label("Label2", 80, 40, QStringLiteral(PKSM_COPYRIGHT));
    Label3 = label("Label3", 80, 64, QStringLiteral("E-Mail : " PKSM_CONTACT));

    Button1 = new QPushButton(QStringLiteral("ＯＫ"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(118, 104, 85, 25);
    Button1->setAutoDefault(false);  // neither the default nor the cancel button
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm2::showEvent(QShowEvent* event) {
    // Labels size themselves to their text; done when first needed, so that
    // laying out their text costs the program's start nothing.
    for (QLabel* label : {Label1, Label2, Label3}) label->adjustSize();
    QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();  // there is no cancel button: Esc leaves the dialog open
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Button1->hasFocus()) {
            Button1->click();
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace pksm
