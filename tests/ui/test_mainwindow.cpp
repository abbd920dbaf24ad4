#include "app/application.h"
#include "errors/exception.h"
#include "lists/listfile.h"
#include "lists/listprefetch.h"
#include "pksmtest/formdriver.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/modalwatcher.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "text/collation.h"
#include "ui/dropdown.h"
#include "ui/mainunit.h"

#include <QtGui/private/qguiapplication_p.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStringEncoder>
#include <QTest>
#include <QWheelEvent>

using namespace pksm;
using namespace pksmtest;

namespace {

// Small catalogues; favourites with LF line ends, so any rewrite shows.
void WriteLists() {
    WriteBytes("KAO1.DAT", "(^_^)\r\n(T_T)\r\n\r\n");
    WriteBytes("KAO2.DAT", "hello (^^)/\r\nABC\r\n");
    WriteBytes("OKINIIRI.DAT", "abc\n(-_-)\n");
}

using Choices = QList<QPair<int, int>>;  // (drop-down, row) in order

// `count` kaomoji-like code-page-932 lines in no order, many near-equal.
QByteArrayList GeneratedFaces(int count, quint32 seed) {
    const char16_t* pieces[] = {u"(", u")", u"^", u"_", u"ω", u"・", u"´", u"Д", u"A", u"a", u"ア"};
    QRandomGenerator random(seed);
    QByteArrayList faces;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int j = random.bounded(1, 12); j > 0; --j)
            text += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
        faces.append(QStringEncoder("windows-31j").encode(text));
    }
    return faces;
}

// The lists' order, worked out one comparison at a time; equal ones in file order.
QByteArrayList Sorted(QByteArrayList entries) {
    EntryCollator& collator = EntryCollator::forUserLocale();
    std::stable_sort(entries.begin(), entries.end(), [&](const QByteArray& a, const QByteArray& b) {
        return collator.compare(a, b) < 0;
    });
    return entries;
}

QByteArray ListText(const QByteArrayList& entries) {
    QByteArray text;
    for (const QByteArray& entry : entries) text += entry + "\r\n";
    return text;
}

QString CheckedRadios(TForm1& form) {
    QString checked;
    for (int number = 1; number <= 3; ++number)
        if (Radio(form, number)->isChecked()) checked += QString::number(number);
    return checked;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Application::instance()->setQuitRequested(false);  // a test's "終 了" ends only its window
        m_dir = std::make_unique<ScratchDir>();
        QFile::remove(SettingsFileName());
        WriteLists();
    }
    void cleanup() {
        QFile(SettingsFileName()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(SettingsFileName());
        m_dir.reset();
    }

    void startsEmptyAndFixed() {
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("ぽけっとスマイル"));
        QCOMPARE(CheckedRadios(form), QString());
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(Combo(form, number)->currentIndex(), -1);
        QCOMPARE(Combo(form, 1)->count(), 3);
        QCOMPARE(Combo(form, 1)->itemText(1), QStringLiteral("(^_^)"));
        QVERIFY(form.Edit1->text().isEmpty());
        QCOMPARE(form.centralWidget()->size(), QSize(384, 111));
        // The strip where the radio button lies under the drop-down belongs to the drop-down.
        QCOMPARE(form.centralWidget()->childAt(80, 65), Combo(form, 3));
        // A minimise button in the title bar, no maximise button.
        QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        form.show();
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!form.MenuAlwaysTop->isChecked());
    }

    // "コピー" copies the chosen list's selection into the field and onto the
    // clipboard; an empty choice leaves the clipboard as it was.
    void copy_data() {
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<int>("radioByHand");  // 0: none
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("entry of faces with text") << Choices{{2, 1}} << 0 << "hello (^^)/"
                                                  << "hello (^^)/";
        QTest::newRow("no category: nothing") << Choices{} << 0 << "typed"
                                              << "before";
        QTest::newRow("category without selection: field emptied") << Choices{} << 1 << ""
                                                                   << "before";
        QTest::newRow("favourites chosen by hand after another list")
            << Choices{{3, 1}, {1, 2}} << 3 << "abc"
            << "abc";
        QTest::newRow("empty entry: clipboard kept") << Choices{{1, 0}} << 0 << ""
                                                     << "before";
    }
    void copy() {
        QFETCH(Choices, choices);
        QFETCH(int, radioByHand);
        QFETCH(QString, field);
        QFETCH(QString, clipboard);

        TForm1 form;
        form.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        form.Edit1->setText(QStringLiteral("typed"));
        for (const auto& [number, row] : choices) {
            QVERIFY(Choose(form, number, row));
            QCOMPARE(CheckedRadios(form), QString::number(number));
        }
        if (radioByHand) QTest::mouseClick(Radio(form, radioByHand), Qt::LeftButton);

        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(form.Edit1->text(), field);
        if (!CheckedRadios(form).isEmpty()) QCOMPARE(form.Edit1->selectedText(), field);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A face longer than the field holds (a line edit's 32,767 characters)
    // goes onto the clipboard whole; the field shows its start, all of what
    // it holds selected.
    void longFaceCopiedWhole() {
        const QString face = QStringLiteral("(^_^)/~").repeated(10000);
        WriteBytes("KAO1.DAT", face.toLatin1() + "\r\n");
        TForm1 form;
        form.show();
        QVERIFY(Choose(form, 1, 0));
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), face);
        QCOMPARE(form.Edit1->text(), face.left(32767));
        QCOMPARE(form.Edit1->selectedText(), face.left(32767));
        QCOMPARE(form.Edit1->cursorPosition(), 0);
    }

    // Faces from UTF-8 catalogues, with and without a byte-order mark, show,
    // copy and go into the favourites as the very text of the file.
    void utf8Faces() {
        const QString lenny = QStringLiteral("( ͡° ͜ʖ ͡°)"), shrug = QStringLiteral("¯\\_(ツ)_/¯");
        WriteBytes("KAO1.DAT", "\xEF\xBB\xBF" + lenny.toUtf8() + "\r\n");
        WriteBytes("KAO2.DAT", shrug.toUtf8() + "\n");
        TForm1 form;
        form.show();
        QCOMPARE(Combo(form, 1)->itemText(0), lenny);
        for (const auto& [number, face] : {std::pair{1, lenny}, std::pair{2, shrug}}) {
            QVERIFY(Choose(form, number, 0));
            QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
            QCOMPARE(form.Edit1->text(), face);
            QCOMPARE(QGuiApplication::clipboard()->text(), face);
        }
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(Combo(form, 3)->count(), 3);
        QVERIFY(ReadBytes("OKINIIRI.DAT").startsWith("\xEF\xBB\xBF"));
        QVERIFY(ReadBytes("OKINIIRI.DAT").contains(shrug.toUtf8()));
    }

    // A long catalogue is sorted once the window is on the screen, not
    // before: while the window is made, its sort waits. A drop-down opened
    // before the sort is done shows nothing of it and does not make the
    // window wait: it opens once the list is sorted, and then shows all of
    // it, in order.
    void dropDownOpenedDuringTheSortShowsTheWholeList() {
        const QByteArrayList faces = GeneratedFaces(30000, 7);
        WriteBytes("KAO1.DAT", faces.join("\r\n"));
        PrefetchListFiles({"KAO1.DAT"});
        TForm1 form;
        FaceList& list = form.lists().FacesOnly;
        QVERIFY(list.sortHeld());
        form.show();
        auto* combo = static_cast<DropDown*>(Combo(form, 1));
        QCOMPARE(combo->view()->model()->rowCount(), 0);

        combo->showPopup();
        QVERIFY(!combo->view()->isVisible());
        QVERIFY(combo->opensWhenReady());
        QVERIFY(!list.sortHeld());  // asked for: its sort goes on at once
        QTRY_VERIFY(combo->view()->isVisible());
        const QByteArrayList expected = Sorted(faces);
        QCOMPARE(combo->view()->model()->rowCount(), expected.size());
        QStringList shown, wanted;
        for (int row = 0; row < expected.size(); ++row) {
            shown.append(combo->itemText(row));
            wanted.append(QStringDecoder("windows-31j").decode(expected[row]));
        }
        QCOMPARE(shown, wanted);
        combo->hidePopup();
    }

    // The sorts held back while the window is made go on once it has been
    // painted, with nothing asking for them.
    void sortsGoOnOnceTheWindowIsPainted() {
        WriteBytes("KAO1.DAT", GeneratedFaces(30000, 5).join("\n"));
        WriteBytes("OKINIIRI.DAT", GeneratedFaces(20000, 6).join("\n"));
        TForm1 form;
        EmoticonLists& lists = form.lists();
        QVERIFY(lists.FacesOnly.sortHeld());
        QVERIFY(lists.Favourites.sortHeld());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(!lists.FacesOnly.sorting() && !lists.Favourites.sorting());
        QCOMPARE(Combo(form, 1)->count(), 30000);
        QCOMPARE(Combo(form, 3)->count(), 20000);
    }

    // "追加" while the favourites are being sorted does not make the window
    // wait: the face chosen at the click is added once they are sorted, to
    // the list the user then sees, and the file holds every favourite with
    // it.
    void addDuringTheSortIsDoneOnceSorted() {
        const QByteArrayList favourites = GeneratedFaces(30000, 11);
        WriteBytes("OKINIIRI.DAT", favourites.join("\n"));
        const QByteArrayList expected = Sorted(favourites + QByteArrayList{"(T_T)"});
        TForm1 form;
        EmoticonLists& lists = form.lists();
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QVERIFY(lists.Favourites.sorting());
        form.BtnAdd->click();
        QVERIFY(lists.Favourites.sorting());
        QCOMPARE(form.cursor().shape(), Qt::BusyCursor);
        QVERIFY(ChooseEntry(form, 1, "(^_^)"));  // after the click: not what is added
        QTRY_COMPARE(ReadBytes("OKINIIRI.DAT"), ListText(expected));
        QCOMPARE(Combo(form, 3)->count(), expected.size());
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    // A command waits only for the lists it uses: "削除" and "コピー" from
    // lists that are sorted go on at once while a catalogue is being sorted.
    void commandsWaitOnlyForTheirOwnLists() {
        WriteBytes("KAO2.DAT", ListText(GeneratedFaces(30000, 13)));
        TForm1 form;
        form.show();
        EmoticonLists& lists = form.lists();
        QVERIFY(lists.FacesWithText.sorting());
        QVERIFY(ChooseEntry(form, 3, "abc"));
        QTest::mouseClick(form.BtnDel, Qt::LeftButton);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n"));
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("(T_T)"));
        QVERIFY(lists.FacesWithText.sorting());
    }

    // A list whose sort failed shows why to whoever uses it; the other lists
    // go on as usual.
    void failedSortLeavesTheOtherListsUsable() {
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        form.lists().Favourites.sortLater([]() -> FaceList::Sorted {
            throw Exception(QStringLiteral("並べ替えに失敗しました"));
        });
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("(T_T)"));
        QCOMPARE(boxes.texts().size(), 0);

        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QTRY_COMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().startsWith(QStringLiteral("並べ替えに失敗しました")),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    // A command still waiting when the window closes is done first.
    void closeDoesWaitingCommands() {
        WriteBytes("OKINIIRI.DAT", GeneratedFaces(30000, 17).join("\n"));
        TForm1 form;
        form.show();
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QVERIFY(form.lists().Favourites.sorting());
        QVERIFY(form.close());
        QVERIFY(ReadBytes("OKINIIRI.DAT").contains("\r\n(T_T)\r\n"));
    }

    // "追加" and "削除" edit the favourites but never touch the radio buttons.
    void addAndDeleteLeaveRadiosAlone() {
        TForm1 form;
        form.show();
        QVERIFY(Choose(form, 2, 0));  // "ABC": differs from the favourite "abc" only in case
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\nabc\r\nABC\r\n"));
        QCOMPARE(CheckedRadios(form), QString("2"));
        QCOMPARE(Combo(form, 3)->count(), 3);

        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);  // already there: no change
        QCOMPARE(Combo(form, 3)->count(), 3);

        QVERIFY(Choose(form, 3, 1));
        QTest::mouseClick(Radio(form, 1), Qt::LeftButton);
        QTest::mouseClick(form.BtnDel, Qt::LeftButton);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\nABC\r\n"));
        QCOMPARE(CheckedRadios(form), QString("1"));
        QCOMPARE(Combo(form, 3)->currentIndex(), -1);
        QVERIFY(Combo(form, 3)->currentText().isEmpty());
    }

    // An add that sorts before the chosen favourite moves it down a row; the
    // next "削除" or "コピー" still takes that favourite, not its old row.
    void chosenFavouriteFollowsAnAdd_data() {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("削除") << true;
        QTest::newRow("コピー") << false;
    }
    void chosenFavouriteFollowsAnAdd() {
        QFETCH(bool, deleting);
        TForm1 form;
        form.show();
        QVERIFY(Choose(form, 3, 1));  // "abc", after "(-_-)"
        QVERIFY(Choose(form, 1, 2));  // "(T_T)", which sorts between them
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n(T_T)\r\nabc\r\n"));
        QCOMPARE(Combo(form, 3)->currentText(), QStringLiteral("abc"));

        if (deleting) {
            QTest::mouseClick(form.BtnDel, Qt::LeftButton);
            QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n(T_T)\r\n"));
        } else {
            QTest::mouseClick(Radio(form, 3), Qt::LeftButton);
            QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
        }
    }

    // The opened list: keys move through it and Enter chooses, Esc closes it
    // unchanged, a click chooses the row under the mouse, the wheel scrolls
    // three rows; it opens scrolled to the chosen entry.
    void openedList_data() {
        QTest::addColumn<int>("chosen");  // before opening; -1: none
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("clickedRow");  // row of the list shown, -1: no click
        QTest::addColumn<int>("notches");     // of the wheel, down
        QTest::addColumn<int>("topAfter");    // first row shown before the list closes
        QTest::addColumn<int>("result");      // chosen entry after it closed

        const int enter = Qt::Key_Return;
        QTest::newRow("down from none")
            << -1 << QList<int>{Qt::Key_Down, enter} << -1 << 0 << 0 << 1;
        QTest::newRow("up") << 50 << QList<int>{Qt::Key_Up, enter} << -1 << 0 << 41 << 49;
        QTest::newRow("page down")
            << 50 << QList<int>{Qt::Key_PageDown, enter} << -1 << 0 << 50 << 59;
        QTest::newRow("page up") << 50 << QList<int>{Qt::Key_PageUp, enter} << -1 << 0 << 41 << 41;
        QTest::newRow("page up near the top")
            << 5 << QList<int>{Qt::Key_PageUp, enter} << -1 << 0 << 0 << 0;
        QTest::newRow("end") << 50 << QList<int>{Qt::Key_End, enter} << -1 << 0 << 90 << 99;
        QTest::newRow("home") << 50 << QList<int>{Qt::Key_Home, enter} << -1 << 0 << 0 << 0;
        QTest::newRow("down at the end")
            << 99 << QList<int>{Qt::Key_Down, enter} << -1 << 0 << 90 << 99;
        QTest::newRow("escape") << 50 << QList<int>{Qt::Key_Down, Qt::Key_Escape} << -1 << 0 << 42
                                << 50;
        QTest::newRow("click") << 50 << QList<int>{} << 2 << 0 << 41 << 43;
        QTest::newRow("wheel, then click") << -1 << QList<int>{} << 0 << 1 << 3 << 3;
        QTest::newRow("wheel beyond the end") << 95 << QList<int>{} << 9 << 5 << 90 << 99;
    }
    void openedList() {
        QFETCH(int, chosen);
        QFETCH(QList<int>, keys);
        QFETCH(int, clickedRow);
        QFETCH(int, notches);
        QFETCH(int, topAfter);
        QFETCH(int, result);

        QByteArray catalogue;
        for (int i = 0; i < 100; ++i) catalogue += "face " + QByteArray::number(100 + i) + "\r\n";
        WriteBytes("KAO1.DAT", catalogue);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QComboBox* combo = Combo(form, 1);
        if (chosen >= 0) form.lists().FacesOnly.setSelection(chosen);

        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        const auto top = [view] { return view->indexAt(QPoint(1, 0)).row(); };
        QCOMPARE(view->currentIndex().row(), chosen < 0 ? 0 : chosen);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
        QWidget* viewport = view->viewport();
        for (int notch = 0; notch < notches; ++notch) {
            const QPoint at(5, 5);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        for (int key : keys) {
            if (key == Qt::Key_Return || key == Qt::Key_Escape) QCOMPARE(top(), topAfter);
            QTest::keyClick(view, Qt::Key(key));
        }
        if (clickedRow >= 0) {
            QCOMPARE(top(), topAfter);
            const int height = view->visualRect(view->currentIndex()).height();
            const QPoint at(10, clickedRow * height + height / 2);
            QTest::mouseMove(viewport, at);  // from the box down into the list
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        }
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentIndex(), result);
        QCOMPARE(form.lists().FacesOnly.selection(), result);
        QCOMPARE(CheckedRadios(form), keys.contains(Qt::Key_Escape) ? QString() : QString("1"));
    }

    void missingCatalogueShowsOneBoxAndWorksOn() {
        QFile::remove("KAO1.DAT");
        ModalWatcher boxes;
        TForm1 form;
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains("KAO1.DAT"), qPrintable(boxes.texts().first()));
        QCOMPARE(Combo(form, 1)->count(), 0);
        QCOMPARE(Combo(form, 2)->count(), 0);
        QCOMPARE(Combo(form, 3)->count(), 2);

        form.show();
        QVERIFY(Choose(form, 3, 0));
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("(-_-)"));
    }

    // Tab stops only at the buttons and at the checked radio button.
    void tabStops() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const auto cycle = [&form] {
            form.BtnExit->setFocus();
            QStringList names;
            for (int i = 0; i < 6; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                names.append(QApplication::focusWidget()->objectName());
            }
            return names;
        };
        QCOMPARE(cycle(),
                 (QStringList{"BtnCopy", "BtnAdd", "BtnDel", "BtnExit", "BtnCopy", "BtnAdd"}));
        QVERIFY(Choose(form, 2, 1));
        QCOMPARE(cycle(), (QStringList{"RadioButton2", "BtnCopy", "BtnAdd", "BtnDel", "BtnExit",
                                       "RadioButton2"}));
    }

    void alwaysOnTopToggleKeepsState() {
        TForm1 form;
        form.show();
        QVERIFY(Choose(form, 1, 2));
        form.Edit1->setText(QStringLiteral("kept"));
        // Beyond the screen's right edge, as after a change of resolution:
        // the toggle shows the window anew, and that pulls it back.
        form.move(QGuiApplication::primaryScreen()->geometry().width() + 50, 40);
        for (const bool on : {true, false}) {
            form.MenuAlwaysTop->trigger();
            QCOMPARE(form.pos(), QPoint(100, 40));
            QCOMPARE(form.MenuAlwaysTop->isChecked(), on);
            QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
            QVERIFY(form.isVisible());
            QCOMPARE(Combo(form, 1)->currentIndex(), 2);
            QCOMPARE(CheckedRadios(form), QString("1"));
            QCOMPARE(form.Edit1->text(), QStringLiteral("kept"));
        }
    }

    void closeSavesSettings() {
        TForm1 form;
        form.show();
        form.move(150, 120);
        form.MenuAlwaysTop->trigger();
        form.close();
        QCOMPARE(ReadBytes(SettingsFileName()),
                 QByteArray("[SETUP]\r\nLeft=150\r\nTop=120\r\nformStyle=1\r\n"));
    }

    // Favourites whose save failed (another user's shared lock) are written
    // at the close. Failing again, the close box and "終 了" alike say that
    // they would be lost, naming the file, and the user chooses: try again
    // (here once the lock is gone), close without them, or stay; staying
    // calls off the quit of "終 了" too, and a later close writes them.
    void closeWithUnsavedFavourites_data() {
        QTest::addColumn<bool>("exitButton");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");

        for (const bool exitButton : {false, true}) {
            const char* how = exitButton ? "終 了" : "close box";
            QTest::addRow("%s, try again", how) << exitButton << QMessageBox::Retry << true << true;
            QTest::addRow("%s, close without them", how)
                << exitButton << QMessageBox::Discard << true << false;
            QTest::addRow("%s, stay", how) << exitButton << QMessageBox::Cancel << false << false;
        }
    }
    void closeWithUnsavedFavourites() {
        QFETCH(bool, exitButton);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QByteArray before = ReadBytes("OKINIIRI.DAT");
        const QByteArray added = "(-_-)\r\n(T_T)\r\nabc\r\n";
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        auto reader = std::make_unique<LockHolder>(m_dir->file("OKINIIRI.DAT"), LOCK_SH);
        QVERIFY(reader->locked());
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(form.lists().hasUnsavedFavourites());

        boxes.answerWith({answer}, [&] { reader.reset(); });
        if (exitButton)
            QTest::mouseClick(form.BtnExit, Qt::LeftButton);
        else
            form.close();
        QCOMPARE(boxes.texts().size(), 2);
        const QString asked = boxes.texts().last();
        QVERIFY2(asked.contains(boxes.texts().first()) && asked.contains("失われます"),
                 qPrintable(asked));
        QCOMPARE(form.isVisible(), !closed);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), saved ? added : before);
        QCOMPARE(QFileInfo::exists(SettingsFileName()), closed);
        if (closed) return;

        // Stayed: the program goes on, and the next close writes them.
        QVERIFY(!Application::instance()->quitRequested());
        QVERIFY(form.close());
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), added);
    }

    // An unwritable settings file keeps the window open after the close box;
    // "終 了" ends the program all the same.
    void unwritableSettings() {
        WriteBytes(SettingsFileName(), "[SETUP]\r\nLeft=5\r\n");
        MakeReadOnly(SettingsFileName());
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(SettingsFileName()),
                 qPrintable(boxes.texts().first()));

        QTest::mouseClick(form.BtnExit, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(ReadBytes(SettingsFileName()), QByteArray("[SETUP]\r\nLeft=5\r\n"));
    }

    // The session manager asks for the data (commitDataRequest) before it
    // saves the session and before it ends it; only when the quit of the
    // ending session follows does the close it causes skip the save.
    void sessionEnd_data() {
        QTest::addColumn<bool>("sessionAsks");
        QTest::addColumn<bool>("sessionQuits");
        QTest::addColumn<bool>("saved");

        QTest::newRow("log-off: request, then the session's quit") << true << true << false;
        QTest::newRow("session saved, the user closes later") << true << false << true;
        QTest::newRow("no request, the user closes") << false << false << true;
    }
    void sessionEnd() {
        QFETCH(bool, sessionAsks);
        QFETCH(bool, sessionQuits);
        QFETCH(bool, saved);
        const QByteArray before = "[SETUP]\r\nLeft=5\r\n";
        WriteBytes(SettingsFileName(), before);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(150, 120);

        // What Qt does when the session manager asks, and when it ends the session.
        if (sessionAsks) QGuiApplicationPrivate::instance()->commitData();
        if (sessionQuits) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        } else {
            QVERIFY(form.close());
        }
        QVERIFY(!form.isVisible());
        const QByteArray after = ReadBytes(SettingsFileName());
        if (saved)
            QCOMPARE(after, QByteArray("[SETUP]\r\nLeft=150\r\nTop=120\r\nformStyle=0\r\n"));
        else
            QCOMPARE(after, before);
    }

private:
    std::unique_ptr<ScratchDir> m_dir;
};

PKSM_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
