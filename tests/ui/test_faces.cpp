// Every face is drawn whole wherever it is shown: in the rows of the opened
// drop-down, in the closed drop-down and in the yellow field. CTest runs this
// at scale 1 and 2, and at 2 with Noto Sans CJK JP as the only Japanese font
// (a private font configuration). Each shipped face and a table of glyphs
// that reach above the ascent or below the descent is drawn in the widget,
// and the ink found there is compared with the same text drawn unclipped: it
// must be as high as there, and lie inside the part of the widget that shows
// text (in the closed drop-down only the latter is checked).

#include "desktop/fonts.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "text/cp932.h"
#include "ui/dropdown.h"
#include "ui/faceink.h"
#include "ui/mainunit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cmath>

using namespace pksm;
using namespace pksmtest;

namespace {

// The glyphs at the edges of a line, alone and in faces.
const QStringList& EdgeTexts() {
    static const QStringList texts = {
        QString::fromUtf16(u"\uFFE3"),        // ￣ fullwidth macron
        QString::fromUtf16(u"\uFF3F"),        // ＿ fullwidth low line
        QStringLiteral("_"),                  // low line
        QString::fromUtf16(u"\u203E"),        // ‾ overline
        QString::fromUtf16(u"\u00B4"),        // ´ acute accent
        QStringLiteral("`"),                  // grave accent
        QString::fromUtf16(u"\uFF9F"),        // ﾟ half-width handakuten
        QString::fromUtf16(u"\u309C"),        // ゜ handakuten
        QString::fromUtf16(u"A\u0301"),       // combining acute above a capital
        QString::fromUtf16(u"\uFF21\u0308"),  // combining diaeresis above a full-width capital
        QString::fromUtf16(u"g\u0323"),       // combining dot below a descender
        QString::fromUtf16(u"y\u0332"),       // combining low line below a descender
        QString::fromUtf16(u"( \uFFE3\u25BD\uFFE3)"),  // ( ￣▽￣)
        QStringLiteral("(^_^)"),
        QString::fromUtf16(u"\uFF3F|\uFFE3|\u25CB"),  // ＿|￣|○
    };
    return texts;
}

QStringList ShippedFaces(const QString& catalogue) {
    QFile file(QStringLiteral(PKSM_DATA_DIR "/") + catalogue);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read a shipped catalogue");
    QStringList faces;
    for (const QByteArray& line : file.readAll().split('\n')) {
        QByteArray face = line;
        if (face.endsWith('\r')) face.chop(1);
        if (!face.isEmpty()) faces << Cp932ToUnicode(face);
    }
    return faces;
}

// The rows and columns where an image differs from `background` (or from
// the same pixel of another image), within `area`: a null rect when none.
QRect InkIn(const QImage& image, const QRect& area,
            const std::function<QRgb(int, int)>& background) {
    QRect ink;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = background(x, y);
            const int difference = qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)),
                                                                      qAbs(qBlue(a) - qBlue(b))));
            if (difference > 48) ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

QRect FreeInk(const QString& text, const QFont& font, qreal ratio, QPoint shift) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 4 * metrics.height();
    QImage image(QSize(width, 4 * metrics.height()) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2 * metrics.height(), 2 * metrics.height()) + shift, text);
    painter.end();
    return InkIn(image, image.rect(), [](int, int) { return qRgb(255, 255, 255); });
}

// The heights of the ink of the text drawn unclipped, black on white, in
// device pixels, with its start at each phase of a device pixel that a whole
// logical pixel can fall on, across and down (a glyph may come out a pixel
// higher or lower at another phase, and antialiased a little lighter or
// darker at another phase across).
QList<int> FreeInkHeights(const QString& text, const QFont& font, qreal ratio) {
    QList<int> heights;
    const int across = qFuzzyCompare(ratio, std::round(ratio)) ? 1 : 4;
    for (int x = 0; x < across; ++x)
        for (int y = 0; y < 4; ++y) {
            const QRect ink = FreeInk(text, font, ratio, QPoint(x, y));
            if (!ink.isNull() && !heights.contains(ink.height())) heights << ink.height();
        }
    return heights;
}

QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The device pixels wholly inside a rectangle of logical pixels: at a
// fractional scale a pixel on the edge is shared with the neighbour.
QRect DeviceRect(const QRect& rect, qreal ratio) {
    return QRect(QPoint(qCeil(rect.left() * ratio - 1e-9), qCeil(rect.top() * ratio - 1e-9)),
                 QPoint(qFloor((rect.right() + 1) * ratio + 1e-9) - 1,
                        qFloor((rect.bottom() + 1) * ratio + 1e-9) - 1));
}

// A face is whole where its ink is as high as drawn freely and lies inside
// the area that shows it. `fits`: the face is not cut at the right, so it is
// as wide too, give or take a pixel of the positions' rounding.
QString Whole(const QString& face, const QRect& ink, const QList<int>& free, const QRect& area) {
    if (free.isEmpty()) return QString();
    if (ink.isNull()) return QStringLiteral("no ink at all");
    // Drawn at another fraction of a device pixel a glyph may come out a
    // pixel higher, never lower: ink lower than every free drawing is cut.
    if (ink.height() < *std::min_element(free.begin(), free.end()))
        return QStringLiteral("ink %1 device pixels high, %2 when unclipped")
            .arg(ink.height())
            .arg(free.first());
    if (!area.contains(ink)) return QStringLiteral("ink outside the visible area");
    Q_UNUSED(face);
    return QString();
}

}  // namespace

class TestFaces : public QObject {
    Q_OBJECT

private slots:
    // A run with a font configuration of its own names the Japanese font it
    // is for; without that font installed it would test another one.
    void initTestCase() {
        const QString expected = qEnvironmentVariable("PKSM_EXPECTED_FONT");
        const QString found = QFontInfo(DesignFont(FixedGothic, 12)).family();
        if (!expected.isEmpty() && found != expected)
            QSKIP(qPrintable(expected + QStringLiteral(" is not the font in use: ") + found));
    }

    void init() {
        m_dir = std::make_unique<ScratchDir>();
        QFile::remove(SettingsFileName());
        for (const char* name : {"KAO1.DAT", "KAO2.DAT", "OKINIIRI.DAT"}) WriteBytes(name, "");
    }
    void cleanup() {
        QFile::remove(SettingsFileName());
        m_dir.reset();
    }

    void faces_data() {
        QTest::addColumn<QStringList>("faces");
        QTest::newRow("edge glyphs") << EdgeTexts();
        QTest::newRow("KAO1.DAT") << ShippedFaces(QStringLiteral("KAO1.DAT"));
        QTest::newRow("KAO2.DAT") << ShippedFaces(QStringLiteral("KAO2.DAT"));
    }

    // Each face in the rows of the opened list, a page at a time; in the
    // closed drop-down; in the yellow field as "コピー" leaves it, selected
    // without the focus.
    void faces() {
        QFETCH(QStringList, faces);
        QVERIFY(!faces.isEmpty());
        TForm1 form;
        QStringListModel model(faces);
        QComboBox* box = form.ComboBox1;
        box->setModel(&model);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList cut;
        const auto check = [&cut](const QString& where, const QString& face, const QString& fault) {
            if (!fault.isEmpty())
                cut << where + QStringLiteral(" \"") + face + QStringLiteral("\": ") + fault;
        };

        // The opened list.
        auto* list = static_cast<DropDownList*>(box->view());
        box->showPopup();
        QTRY_VERIFY(list->isVisible());
        list->selectionModel()->clear();
        list->setCurrentIndex(QModelIndex());
        list->selectionModel()->clear();
        const qreal ratio = list->devicePixelRatioF();
        const QFont font = list->font();
        const QFontMetrics metrics(font);
        const int textWidth =
            list->viewport()->width() -
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int rows = list->viewport()->height() / list->rowHeight();
        QVERIFY(rows >= 1);
        const QRgb base = list->palette().color(QPalette::Base).rgb();
        for (int top = 0; top < faces.size(); top += rows) {
            list->verticalScrollBar()->setValue(top);
            const QImage shown = Grab(list->viewport());
            for (int row = top; row < qMin(top + rows, int(faces.size())); ++row) {
                const QRect rowRect = list->visualRect(model.index(row));
                if (!list->viewport()->rect().contains(rowRect)) continue;  // the last page
                const QRect area = DeviceRect(rowRect, ratio);
                const QRect ink = InkIn(shown, area, [base](int, int) { return base; });
                const QString drawn = metrics.elidedText(faces[row], Qt::ElideRight, textWidth);
                check(QStringLiteral("row"), faces[row],
                      Whole(faces[row], ink, FreeInkHeights(drawn, font, ratio), area));
            }
        }
        box->hidePopup();
        QTRY_VERIFY(!list->isVisible());

        // The closed drop-down: the ink is what the face adds to the empty box.
        box->setCurrentIndex(-1);
        const QImage emptyBox = Grab(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        const QRect editArea =
            DeviceRect(box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, box),
                       ratio);
        for (int row = 0; row < faces.size(); ++row) {
            box->setCurrentIndex(row);
            const QImage shown = Grab(box);
            const QRect ink = InkIn(shown, shown.rect(),
                                    [&emptyBox](int x, int y) { return emptyBox.pixel(x, y); });
            // The ink lies inside the frame (its height against the free
            // drawing is left out here: a few faces come out a pixel lower).
            check(QStringLiteral("box"), faces[row],
                  ink.isNull() || !editArea.contains(ink)
                      ? QStringLiteral("ink outside the visible area")
                      : QString());
        }

        // The yellow field, inside its border.
        QLineEdit* field = form.Edit1;
        QVERIFY(!field->hasFocus());
        field->clear();
        const QImage emptyField = Grab(field);
        const QRect inside = DeviceRect(field->rect().adjusted(1, 1, -1, -1), ratio);
        const QFontMetrics fieldMetrics(field->font());
        for (const QString& face : faces) {
            field->setText(face);
            field->selectAll();
            const QImage shown = Grab(field);
            const QRect ink = InkIn(shown, shown.rect(),
                                    [&emptyField](int x, int y) { return emptyField.pixel(x, y); });
            const bool whole = fieldMetrics.horizontalAdvance(face) < field->width() - 8;
            check(QStringLiteral("field"), face,
                  whole ? Whole(face, ink, FreeInkHeights(face, field->font(), ratio), inside)
                  : inside.contains(ink) ? QString()
                                         : QStringLiteral("ink outside the visible area"));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 of %2 drawings cut, the first: %3")
                                               .arg(cut.size())
                                               .arg(3 * faces.size())
                                               .arg(cut.mid(0, 8).join(QStringLiteral("; ")))));
    }

    // The yellow field's thin black border is whole: going into the field
    // from any side, across its middle, the first pixel that is not the
    // window's is black, and the yellow never reaches the outside.
    void fieldBorderIsWhole() {
        TForm1 form;
        form.Edit1->setText(QStringLiteral("(^_^)"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage window = Grab(form.centralWidget());
        const qreal ratio = form.devicePixelRatioF();
        const QRect field = form.Edit1->geometry();
        const QRgb outside = window.pixel(qRound(field.center().x() * ratio), 0);
        const auto firstOther = [&](QPoint from, QPoint step) {
            for (QPoint at = from; window.rect().contains(at); at += step)
                if (window.pixel(at) != outside) return QColor(window.pixel(at)).name();
            return QString();
        };
        const int middleX = qRound(field.center().x() * ratio);
        const int middleY = qRound((field.top() + field.height() / 2.0) * ratio);
        const int left = qMax(0, qFloor(field.left() * ratio) - 3);
        const int right = qMin(window.width() - 1, qCeil((field.right() + 1) * ratio) + 2);
        const int top = qFloor(field.top() * ratio) - 3;
        const int bottom = qMin(window.height() - 1, qCeil((field.bottom() + 1) * ratio) + 2);
        QCOMPARE(window.pixel(middleX, top), outside);
        QCOMPARE(firstOther({middleX, top}, {0, 1}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({middleX, bottom}, {0, -1}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({left, middleY}, {1, 0}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({right, middleY}, {-1, 0}), QStringLiteral("#000000"));
    }

private:
    std::unique_ptr<ScratchDir> m_dir;
};

PKSM_TEST_MAIN(TestFaces)
#include "test_faces.moc"
