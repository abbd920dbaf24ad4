#include "ui/revunit.h"

#include "app/programicon.h"
#include "app/version.h"
#include "desktop/fonts.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace pksm {

TForm2* Form2 = nullptr;

namespace {

// The widths the labels were designed at.
constexpr int Label1Width = 282;
constexpr int NoticeWidth = 174;  // Label2 and Label3

// A label sizes itself to its text but never past the width it was designed
// at: the faces that stand in for the designed ones can set a text wider, and
// the bevel's frame would then cover its end. Such a text is set closer, first
// by narrowing its spaces (to half their width at most), as a typesetter fits
// a line, then by its letter spacing; a text that fits keeps the font as it is.
void FitLabel(QLabel* label, int designWidth) {
    QFont font = label->font();
    font.setWordSpacing(0);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString text = label->text();
    const auto width = [&text](const QFont& font) {
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    // How much narrower the text gets for each pixel taken off the spacing:
    // the number of spaces, or of letters, that the spacing applies to.
    const auto perPixel = [&width](const QFont& font, bool words) {
        QFont closer = font;
        if (words)
            closer.setWordSpacing(font.wordSpacing() - 1);
        else
            closer.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() - 1);
        return width(font) - width(closer);
    };
    // Spacing is kept in 64ths of a pixel: each narrowing is rounded up to them.
    const auto sixtyFourths = [](qreal pixels) { return std::ceil(pixels * 64) / 64; };
    const qreal excess = width(font) - designWidth;
    if (const qreal spaces = perPixel(font, true); excess > 0 && spaces > 0) {
        const qreal halfSpace = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) / 2;
        font.setWordSpacing(-qMin(halfSpace, sixtyFourths(excess / spaces)));
    }
    if (const qreal left = width(font) - designWidth; left > 0) {
        if (const qreal letters = perPixel(font, false); letters > 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, -sixtyFourths(left / letters));
    }
    label->setFont(font);
    label->adjustSize();
}

}  // namespace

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

    const auto label = [this, &fontL](const char* name, int left, int top, int width,
                                      const QString& text) {
        auto* control = new QLabel(text, this);
        control->setObjectName(QLatin1String(name));
        control->setFont(fontL);
        control->setGeometry(left, top, width, 12);
        return control;
    };

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel1->setGeometry(8, 8, 305, 89);
    Label1 =
        label("Label1", 20, 16, Label1Width,
              QStringLiteral("ぽけっとスマイル for Windows95/98/NT4.0  Ver " PKSM_VERSION_TEXT));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 40, 32, 32);
    Image1->setPixmap(ProgramPixmap());
    Label2 = label("Label2", 80, 40, NoticeWidth, QStringLiteral(PKSM_COPYRIGHT));
    Label3 = label("Label3", 80, 64, NoticeWidth, QStringLiteral("E-Mail : " PKSM_CONTACT));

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
    FitLabel(Label1, Label1Width);
    FitLabel(Label2, NoticeWidth);
    FitLabel(Label3, NoticeWidth);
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
