// What the user sees of the windows, at the scale CTest runs this program
// with (it is run at 1 and at 2): drop-downs open as whole rows of the list
// font, and the version dialog shows every label whole.

#include "app/application.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "ui/dropdown.h"
#include "ui/mainunit.h"
#include "ui/revunit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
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

// Opens ComboBox1 with a click, as a user does.
QAbstractItemView* OpenDropDown(TForm1& form) {
    QTest::mouseClick(form.ComboBox1, Qt::LeftButton);
    QAbstractItemView* view = form.ComboBox1->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); })) return nullptr;
    return view;
}

// A row is as high as the list font's ink, never less than the font's height.
int ListRowHeight(TForm1& form) {
    const int height = static_cast<DropDownList*>(form.ComboBox1->view())->rowHeight();
    return height >= QFontMetrics(form.ComboBox1->font()).height() ? height : -1;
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
        const int rowHeight = ListRowHeight(form);
        const QRect shown = view->viewport()->rect();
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

    // Every label of the version dialog lies inside the dialog and inside
    // the bevel's frame, clear of its lines, and is as wide as its text.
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
