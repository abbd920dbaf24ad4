// What the user sees of the windows, at the scale CTest runs this program
// with (it is run at 1 and at 2): drop-downs open as whole rows of the list
// font, and the version dialog shows every label whole.

#include "app/application.h"
#include "desktop/fonts.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "ui/dropdown.h"
#include "ui/mainunit.h"
#include "ui/revunit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

using namespace pksm;
using namespace pksmtest;

namespace {

// A catalogue of `count` entries, each `entry` with a number after it.
QByteArray Catalogue(int count, const QByteArray& entry) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += entry + QByteArray::number(100000 + i) + "\r\n";
    return bytes;
}

// The device rows that the tallest glyphs of a font cover, every pixel they
// touch, drawn freely at a scale: the overline, the low line, a bar, a
// bracket and accents among Japanese text, and marks above a capital and
// below a descender.
int TallestInk(const QFont& font, qreal ratio) {
    const QString glyphs = QString::fromUtf16(
        u"\u3042\uFFE3\u3042\uFF3F\u3042|\u3042(\u3042"
        u"\uFF40\u3042\u00B4\u3042\u00C1A\u0305y\u0332");
    const QFontMetrics metrics(font);
    QImage image(QSize(metrics.horizontalAdvance(glyphs) + 8, 4 * metrics.height()) * ratio,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4, 2 * metrics.height()), glyphs);
    painter.end();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return bottom - top + 1;
}

// Opens ComboBox1 with a click, as a user does.
QAbstractItemView* OpenDropDown(TForm1& form) {
    QTest::mouseClick(form.ComboBox1, Qt::LeftButton);
    QAbstractItemView* view = form.ComboBox1->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); })) return nullptr;
    return view;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<ScratchDir>();
        QFile::remove(SettingsFileName());
        WriteBytes("KAO2.DAT", "");
        WriteBytes("OKINIIRI.DAT", "");
    }
    void cleanup() {
        QFile::remove(SettingsFileName());
        m_dir.reset();
    }

    // The opened list shows whole rows of the list font's height: up to ten,
    // fewer for a shorter list, one for an empty one; the first row shown
    // starts at the top of the list and the last ends at its bottom, also
    // when the list opens scrolled to the chosen entry.
    void dropDownShowsWholeRows_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("chosen");  // -1: none
        QTest::addColumn<int>("rows");

        QTest::newRow("many") << 5000 << QByteArray("(^_^)") << -1 << 10;
        QTest::newRow("many, chosen far down") << 5000 << QByteArray("(^_^)") << 3210 << 10;
        QTest::newRow("many, last chosen") << 5000 << QByteArray("(^_^)") << 4999 << 10;
        QTest::newRow("eleven") << 11 << QByteArray("(^_^)") << 10 << 10;
        QTest::newRow("ten") << 10 << QByteArray("(^_^)") << -1 << 10;
        QTest::newRow("three") << 3 << QByteArray("(^_^)") << 1 << 3;
        QTest::newRow("one") << 1 << QByteArray("(^_^)") << -1 << 1;
        QTest::newRow("empty: one row high") << 0 << QByteArray() << -1 << 1;
        // Bytes that are no code-page-932 text show in another face, whose
        // line is taller: the rows stay the list's row height all the same.
        QTest::newRow("text of another face") << 40 << QByteArray("(\xff_\xff)") << -1 << 10;
    }
    void dropDownShowsWholeRows() {
        QFETCH(int, entries);
        QFETCH(QByteArray, entry);
        QFETCH(int, chosen);
        QFETCH(int, rows);

        WriteBytes("KAO1.DAT", Catalogue(entries, entry));
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.ComboBox1->count(), entries);
        if (chosen >= 0) form.lists().FacesOnly.setSelection(chosen);

        QAbstractItemView* view = OpenDropDown(form);
        QVERIFY2(view, "the drop-down did not open");
        const QRect shown = view->viewport()->rect();
        // The rows as the list shows them: each holds the tallest glyphs of
        // the list font with a clear device pixel above and below, and is no
        // higher than a few pixels more.
        const QModelIndex top = view->indexAt(QPoint(1, 0));
        const int rowHeight = top.isValid() ? view->visualRect(top).height() : shown.height();
        const qreal ratio = view->devicePixelRatioF();
        const int needed = TallestInk(form.ComboBox1->font(), ratio) + 2;
        QVERIFY2(
            qFloor(rowHeight * ratio + 1e-9) >= needed && rowHeight <= qCeil(needed / ratio) + 3,
            qPrintable(QStringLiteral("rows of %1 pixels for glyphs of %2 device pixels")
                           .arg(rowHeight)
                           .arg(needed - 2)));
        QCOMPARE(shown.height(), rows * rowHeight);
        if (entries > 0) {
            const QModelIndex first = view->indexAt(QPoint(1, 0));
            const QModelIndex last = view->indexAt(QPoint(1, shown.bottom()));
            QVERIFY(first.isValid() && last.isValid());
            QCOMPARE(last.row() - first.row() + 1, rows);
            QCOMPARE(view->visualRect(first).top(), 0);
            QCOMPARE(view->visualRect(last).bottom(), shown.bottom());
            for (int row = first.row(); row <= last.row(); ++row)
                QCOMPARE(view->visualRect(view->model()->index(row, 0)).height(), rowHeight);
        }
        if (chosen >= 0) {
            QCOMPARE(view->currentIndex().row(), chosen);
            QVERIFY(shown.contains(view->visualRect(view->currentIndex())));
        }
        // The list hangs from the box, as wide as it.
        const QRect list(view->window()->geometry());
        QCOMPARE(list.topLeft(), form.ComboBox1->mapToGlobal(form.ComboBox1->rect().bottomLeft()));
        QCOMPARE(list.width(), form.ComboBox1->width());
        form.ComboBox1->hidePopup();
        QTRY_VERIFY(!view->isVisible());
    }

    // The main window as designed: each control's class, caption, place and
    // size, font, tooltip and focus; the order Tab goes through them; the
    // menus with their access keys; the yellow field's colours.
    void windowAsDesigned() {
        WriteBytes("KAO1.DAT", "(^_^)\r\n");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The design's Gothics as drawn: in the installed faces that Qt
        // gives for their names.
        const auto drawnAs = [](const char16_t* design) {
            return QFontInfo(QFont(QString::fromUtf16(design))).family();
        };
        const QString gothic = drawnAs(u"ＭＳ ゴシック");
        const QString pGothic = drawnAs(u"ＭＳ Ｐゴシック");
        // The faces' font: that Gothic, or where it draws "\" as a yen sign
        // an installed one that draws a backslash (tests/desktop/test_fonts).
        const QString faces = QFontInfo(FaceFont()).family();
        // Nothing shows in it at first: it comes once the window is painted.
        QTRY_COMPARE(QFontInfo(form.Edit1->font()).family(), faces);
        const struct {
            QWidget* control;
            const char* className;
            QString caption;
            QRect geometry;
            QString family;
            int pixelSize;
            QString tip;
            Qt::FocusPolicy focus;
        } controls[] = {
            {form.RadioButton1,
             "QRadioButton",
             "文字なし",
             {3, 9, 65, 17},
             gothic,
             11,
             "",
             Qt::ClickFocus},
            {form.RadioButton2,
             "QRadioButton",
             "文字付き",
             {3, 35, 63, 17},
             gothic,
             11,
             "",
             Qt::ClickFocus},
            {form.RadioButton3,
             "QRadioButton",
             "お気に入り",
             {3, 59, 81, 17},
             gothic,
             11,
             "",
             Qt::ClickFocus},
            {form.ComboBox1, "pksm::DropDown", "", {78, 8, 209, 20}, faces, 12, "", Qt::ClickFocus},
            {form.ComboBox2,
             "pksm::DropDown",
             "",
             {78, 32, 209, 20},
             faces,
             12,
             "",
             Qt::ClickFocus},
            {form.ComboBox3,
             "pksm::DropDown",
             "",
             {78, 56, 209, 20},
             faces,
             12,
             "",
             Qt::ClickFocus},
            {form.BtnCopy,
             "QPushButton",
             "コピー",
             {293, 8, 41, 22},
             gothic,
             11,
             "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。",
             Qt::StrongFocus},
            {form.BtnAdd,
             "QPushButton",
             "追加",
             {293, 56, 41, 22},
             gothic,
             11,
             "お気に入りに追加します。",
             Qt::StrongFocus},
            {form.BtnDel,
             "QPushButton",
             "削除",
             {337, 56, 41, 22},
             gothic,
             11,
             "お気に入りから削除します。",
             Qt::StrongFocus},
            {form.BtnExit,
             "QPushButton",
             "終 了",
             {337, 84, 41, 22},
             pGothic,
             12,
             "",
             Qt::StrongFocus},
            {form.Edit1, "QLineEdit", "", {1, 85, 325, 18}, faces, 12, "", Qt::ClickFocus},
        };
        for (const auto& designed : controls) {
            QWidget* control = designed.control;
            const QByteArray name = control->objectName().toUtf8();
            QVERIFY2(control->parentWidget() == form.centralWidget(), name);
            QVERIFY2(control->isVisible(), name);
            QCOMPARE(QByteArray(control->metaObject()->className()) + " " + name,
                     QByteArray(designed.className) + " " + name);
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
            QCOMPARE(caption + " " + name, designed.caption + " " + name);
            QCOMPARE(control->geometry(), designed.geometry);
            QCOMPARE(QFontInfo(control->font()).family() + " " + name,
                     designed.family + " " + name);
            QCOMPARE(control->font().pixelSize(), designed.pixelSize);
            QCOMPARE(control->toolTip() + " " + name, designed.tip + " " + name);
            QCOMPARE(int(control->focusPolicy()), int(designed.focus));
        }

        // Tab goes through the controls in this order.
        QList<QWidget*> designedOrder;
        for (const auto& designed : controls) designedOrder << designed.control;
        const QList<QWidget*> tabOrder = {form.RadioButton1, form.RadioButton2, form.RadioButton3,
                                          form.ComboBox1,    form.ComboBox2,    form.ComboBox3,
                                          form.BtnCopy,      form.BtnAdd,       form.BtnDel,
                                          form.BtnExit,      form.Edit1};
        QStringList chain;
        QWidget* widget = form.RadioButton1;
        do {
            if (designedOrder.contains(widget)) chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != form.RadioButton1 && chain.size() < 2 * tabOrder.size());
        QStringList expected;
        for (QWidget* control : tabOrder) expected << control->objectName();
        QCOMPARE(chain, expected);

        // The menus: captions and access keys, in order.
        QStringList menus;
        for (QAction* top : form.MainMenu1->actions()) {
            menus << top->text() + " " + QKeySequence::mnemonic(top->text()).toString();
            for (QAction* item : top->menu()->actions())
                menus << QStringLiteral("  ") +
                             (item->isSeparator()
                                  ? QStringLiteral("-")
                                  : item->text() + " " +
                                        QKeySequence::mnemonic(item->text()).toString() +
                                        (item->isCheckable() ? QStringLiteral(" checkable")
                                                             : QString()));
        }
        QCOMPARE(menus,
                 (QStringList{"ﾌｧｲﾙ(&F) Alt+F", "  常に手前に表示  checkable", "ﾍﾙﾌﾟ(&H) Alt+H",
                              "  目次(&C) Alt+C", "  -", "  ﾊﾞｰｼﾞｮﾝ情報(&A) Alt+A"}));

        // The yellow field: black on yellow, its selection shown only with the focus.
        const QPalette colours = form.Edit1->palette();
        QCOMPARE(colours.color(QPalette::Base), QColor(Qt::yellow));
        QCOMPARE(colours.color(QPalette::Text), QColor(Qt::black));
        QCOMPARE(colours.color(QPalette::Highlight), QColor(Qt::yellow));
        QCOMPARE(colours.color(QPalette::HighlightedText), QColor(Qt::black));
        form.Edit1->setFocus();
        QTRY_VERIFY(form.Edit1->hasFocus());
        QVERIFY(form.Edit1->palette().color(QPalette::Highlight) != QColor(Qt::yellow));
    }

    // Every label of the version dialog lies inside the dialog and inside
    // the bevel's frame, clear of its lines, and is as wide as its text.
    // The faces' font shows nothing in the window's first paint and comes
    // after it; a face about to show before then brings it first: never a
    // face drawn in the captions' font.
    void facesFontBeforeTheFirstFace_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("the drop-down opened") << true;
        QTest::newRow("an entry chosen") << false;
    }
    void facesFontBeforeTheFirstFace() {
        QFETCH(bool, open);
        WriteBytes("KAO1.DAT", "(^_^)\r\n");
        TForm1 form;  // not painted yet
        QVERIFY(form.ComboBox1->font() != FaceFont());
        if (open) {
            form.ComboBox1->showPopup();
            QVERIFY(form.ComboBox1->view()->isVisible());
        } else {
            form.lists().FacesOnly.setSelection(0);
            QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("(^_^)"));
        }
        QCOMPARE(form.ComboBox1->font(), FaceFont());
        QCOMPARE(form.Edit1->font(), FaceFont());
        form.ComboBox1->hidePopup();
    }

    // A list filled while hidden is laid out as it shows: it scrolls over
    // all its rows, although nothing asked it to scroll.
    void hiddenListLaidOutAsItShows() {
        QStringListModel faces;
        DropDownList list;
        list.setFont(FaceFont());
        list.setModel(&faces);
        list.resize(200, 5 * list.rowHeight() + 2 * list.frameWidth());
        QStringList entries;
        for (int i = 0; i < 100; ++i) entries.append(QStringLiteral("(^_^)%1").arg(i));
        faces.setStringList(entries);
        QCoreApplication::processEvents();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.verticalScrollBar()->maximum(), 100 - 5);
        QCOMPARE(list.verticalScrollBar()->pageStep(), 5);
    }

    void versionLabelsShowWhole() {
        TForm2 dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(321, 136));
        const int frame = dialog.Bevel1->frameWidth();
        QVERIFY(frame > 0);
        const QRect inside = dialog.Bevel1->geometry().adjusted(frame, frame, -frame, -frame);
        for (QLabel* label : {dialog.Label1, dialog.Label2, dialog.Label3}) {
            const QString what = label->objectName() + QStringLiteral(" at ") +
                                 QString::number(label->x()) + QStringLiteral(", width ") +
                                 QString::number(label->width());
            QVERIFY2(dialog.rect().contains(label->geometry()), qPrintable(what));
            QVERIFY2(inside.contains(label->geometry()), qPrintable(what));
            QVERIFY2(label->width() >=
                         qCeil(QFontMetricsF(label->font()).horizontalAdvance(label->text())),
                     qPrintable(what));
        }
        QCOMPARE(dialog.Label1->pos(), QPoint(20, 16));
        QCOMPARE(dialog.Label1->text(),
                 QStringLiteral("ぽけっとスマイル for Windows95/98/NT4.0  Ver 1.00"));
    }

private:
    std::unique_ptr<ScratchDir> m_dir;
};

PKSM_TEST_MAIN(TestLayout)
#include "test_layout.moc"
