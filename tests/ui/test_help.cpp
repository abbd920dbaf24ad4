#include "app/application.h"
#include "app/version.h"
#include "files/programpath.h"
#include "help/helpviewer.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/modalwatcher.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "ui/mainunit.h"
#include "ui/revunit.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QHelpContentWidget>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <unistd.h>

using namespace pksm;
using namespace pksmtest;

namespace {

// The help collection is read on other threads: on a busy machine its
// contents and index take seconds to appear.
constexpr int Deadline = 60000;

QTextBrowser* HelpPage() { return HelpSystem::viewer()->findChild<QTextBrowser*>("HelpPage"); }

// The keywords as the index lists them.
QStringList Keywords(const QListView* index) {
    QStringList keywords;
    for (int row = 0; row < index->model()->rowCount(); ++row)
        keywords << index->model()->index(row, 0).data().toString();
    return keywords;
}

// Files are opened as the ordinary user 65534 while it lives, where the test
// runs as root, who may read any file; the real user stays root to come back.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_root(::geteuid() == 0) {
        if (m_root && (::setegid(65534) != 0 || ::seteuid(65534) != 0))
            qFatal("cannot become the user 65534");
    }
    ~AsOrdinaryUser() {
        if (m_root && (::seteuid(0) != 0 || ::setegid(0) != 0)) qFatal("cannot become root again");
    }

private:
    const bool m_root;
};

void CloseHelp() {
    HelpSystem::request("PKSM.HLP", HelpCommand::Quit);
    QTRY_VERIFY_WITH_TIMEOUT(HelpSystem::viewer() == nullptr, Deadline);
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void viewerShowsContentsIndexAndPage() {
        ScratchDir dir;
        QVERIFY(QFile::copy(PKSM_HELP_FILE, "PKSM.HLP"));
        HelpSystem::request("PKSM.HLP", HelpCommand::Finder);
        QWidget* viewer = HelpSystem::viewer();
        QVERIFY(viewer && viewer->isVisible());

        auto* contents = viewer->findChild<QHelpContentWidget*>("HelpContents");
        auto* index = viewer->findChild<QListView*>("HelpIndex");
        QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount() > 0, Deadline);
        const QModelIndex top = contents->model()->index(0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount(top) >= 6, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(index->model()->rowCount() >= 25, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(
            HelpPage()->toPlainText().contains(QStringLiteral("ぽけっとスマイル")), Deadline);

        // The help does not keep the program running: closing the main
        // window ends it, with the help still open.
        QWidget mainWindow;
        mainWindow.show();
        QTimer::singleShot(0, &mainWindow, &QWidget::close);
        QTimer deadline;
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        deadline.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        CloseHelp();
    }

    // The keywords in Japanese order: kana words by the syllabary, hiragana
    // and katakana together; the contents open a page with a single click,
    // and every entry shows whole.
    void indexOrderAndContents() {
        ScratchDir dir;
        QVERIFY(QFile::copy(PKSM_HELP_FILE, "PKSM.HLP"));
        HelpSystem::request("PKSM.HLP", HelpCommand::Finder);
        QWidget* viewer = HelpSystem::viewer();
        auto* index = viewer->findChild<QListView*>("HelpIndex");
        QTRY_VERIFY_WITH_TIMEOUT(index->model()->rowCount() >= 25, Deadline);
        const QStringList keywords = Keywords(index);
        const QStringList kana = {"インストール",  "ウィンドウの位置",   "エラーメッセージ",
                                  "お気に入り",    "カレントフォルダー", "キーボード操作",
                                  "クリップボード"};
        QStringList found;
        for (const QString& keyword : keywords)
            if (kana.contains(keyword)) found << keyword;
        QCOMPARE(found, kana);
        QVERIFY(keywords.indexOf("CP932") < keywords.indexOf("インストール"));
        QVERIFY(keywords.indexOf("ラジオボタン") < keywords.indexOf("顔文字"));

        // Typing narrows the keywords; Enter opens the first.
        auto* filter = viewer->findChild<QLineEdit*>();
        QVERIFY(filter);
        filter->setText(QStringLiteral("設定"));
        QCOMPARE(index->model()->rowCount(), 1);
        QTest::keyClick(filter, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(HelpPage()->source().fileName(), QStringLiteral("options.html"),
                                  Deadline);

        auto* contents = viewer->findChild<QHelpContentWidget*>("HelpContents");
        viewer->findChild<QTabWidget*>()->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount() > 0, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount(contents->model()->index(0, 0)) >= 6,
                                 Deadline);
        contents->expandAll();
        QTest::qWait(0);
        QModelIndexList entries;
        for (QModelIndex entry = contents->model()->index(0, 0); entry.isValid();
             entry = contents->indexBelow(entry))
            entries << entry;
        QVERIFY(entries.size() > 40);
        const QFontMetrics metrics(contents->font());
        QStringList cut;
        for (const QModelIndex& entry : entries) {
            const QRect place = contents->visualRect(entry);
            const QString title = entry.data().toString();
            // The view elides what is wider than the entry less its text margins.
            const int margins = 2 * (contents->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                                    nullptr, contents) +
                                     1);
            if (metrics.horizontalAdvance(title) >
                qMin(place.right() + 1, contents->viewport()->width()) - place.left() - margins)
                cut << title;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

        // One click on an entry shows its page.
        QModelIndex missing;
        for (const QModelIndex& entry : entries)
            if (entry.data().toString() == QStringLiteral("ファイルが見つからないとき"))
                missing = entry;
        QVERIFY(missing.isValid());
        contents->scrollTo(missing);
        QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                          contents->visualRect(missing).center());
        QTRY_COMPARE_WITH_TIMEOUT(HelpPage()->source().fileName(), QStringLiteral("files.html"),
                                  Deadline);
        QCOMPARE(HelpPage()->source().fragment(), QStringLiteral("missing"));
        CloseHelp();
    }

    // Each entry of the contents reads as the heading it opens.
    void contentsNameTheirHeadings() {
        const QDir sources(QStringLiteral(PKSM_HELP_SOURCES));
        const auto text = [&sources](const QString& name) {
            QFile file(sources.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read a help source");
            return QString::fromUtf8(file.readAll());
        };
        static const QRegularExpression entry(
            QStringLiteral("<section title=\"([^\"]*)\" ref=\"([^\"#]*)#([^\"]*)\""));
        QStringList differing;
        int compared = 0;
        for (const QRegularExpressionMatch& section : entry.globalMatch(text("pksm.qhp"))) {
            const QRegularExpression heading(
                QStringLiteral("<h([1-6])><a name=\"%1\"></a>(.*?)</h\\1>")
                    .arg(QRegularExpression::escape(section.captured(3))));
            const QRegularExpressionMatch found = heading.match(text(section.captured(2)));
            if (!found.hasMatch()) continue;
            ++compared;
            if (found.captured(2) != section.captured(1))
                differing << section.captured(1) + QStringLiteral(" / ") + found.captured(2);
        }
        QVERIFY(compared > 20);
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral(", "))));
    }

    // Numbers in keywords are counted: "2" comes before "10", alone as in a word.
    void indexCountsNumbers() {
        HelpSystem::request(PKSM_NUMBERED_HELP_FILE, HelpCommand::Finder);
        auto* index = HelpSystem::viewer()->findChild<QListView*>("HelpIndex");
        QTRY_COMPARE_WITH_TIMEOUT(index->model()->rowCount(), 5, Deadline);
        QCOMPARE(Keywords(index), (QStringList{"1", "2", "10", "ページ2", "ページ10"}));
        CloseHelp();
    }

    // A help file the user may not read: the viewer names it and gives the
    // help engine's reason, in Japanese like the rest of the window.
    void unreadableFileIsReportedInJapanese() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qt_help_ja.qm")))
            QSKIP("Qt's Japanese translations are not installed (qt6-translations-l10n)");
        ScratchDir dir;
        SetMode(dir.path(), 0755);
        QVERIFY(QFile::copy(PKSM_HELP_FILE, "PKSM.HLP"));
        SetMode("PKSM.HLP", 0);
        QString text;
        {
            AsOrdinaryUser user;
            HelpSystem::request("PKSM.HLP", HelpCommand::Finder);
            text = HelpPage()->toPlainText();
        }
        const QString opening = QStringLiteral("ヘルプ ファイル \"PKSM.HLP\" を開けません。");
        QVERIFY2(text.startsWith(opening), qPrintable(text));
        QVERIFY2(text.mid(opening.size())
                     .contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{9fff}]"))),
                 qPrintable(text));
        CloseHelp();
    }

    void missingFileIsReportedByTheViewer() {
        ScratchDir dir;
        ModalWatcher boxes;
        HelpSystem::request("PKSM.HLP", HelpCommand::Finder);
        QVERIFY(HelpSystem::viewer()->isVisible());
        QVERIFY2(HelpPage()->toPlainText().contains("PKSM.HLP"),
                 qPrintable(HelpPage()->toPlainText()));
        // A box would have been shown (and closed by the watcher) before
        // the request returned.
        QVERIFY(boxes.texts().isEmpty());
        CloseHelp();
    }

    // "目次(&C)" makes the program's folder current for the rest of the run:
    // the help file is found there, and favourites are written there from
    // then on.
    void helpMakesTheProgramFolderCurrent() {
        const QString programFolder = ProgramDirectory(ExecutablePath());
        const QString favourites = programFolder + "/OKINIIRI.DAT";
        const QString helpFile = programFolder + "/PKSM.HLP";
        QFile::remove(favourites);
        QFile::remove(helpFile);
        QVERIFY(QFile::copy(PKSM_HELP_FILE, helpFile));
        {
            ScratchDir dir;
            WriteBytes("KAO1.DAT", "(^_^)\r\n");
            WriteBytes("KAO2.DAT", "");
            TForm1 form;
            form.show();
            form.MenuMokuji->trigger();
            QCOMPARE(QDir::currentPath(), programFolder);
            QCOMPARE(Application::instance()->helpFile(), QStringLiteral("PKSM.HLP"));
            QVERIFY(HelpSystem::viewer()->isVisible());
            // The started-in folder holds no help file: the page comes from the program's.
            QVERIFY(!QFile::exists(dir.file("PKSM.HLP")));
            QTRY_VERIFY2_WITH_TIMEOUT(
                HelpPage()->toPlainText().contains(QStringLiteral("ぽけっとスマイル")),
                qPrintable(HelpPage()->toPlainText()), Deadline);

            form.lists().FacesOnly.setSelection(0);
            form.RadioButton1->setChecked(true);
            QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
            QCOMPARE(ReadBytes(favourites), QByteArray("(^_^)\r\n"));
            QVERIFY(!QFile::exists(dir.file("OKINIIRI.DAT")) ||
                    ReadBytes(dir.file("OKINIIRI.DAT")).isEmpty());
            CloseHelp();
        }
        QFile::remove(favourites);
        QFile::remove(helpFile);
        QFile::remove(SettingsFileName());
    }

    // What the version dialog says.
    void versionDialogTexts() {
        TForm2 dialog;
        dialog.show();  // the labels size themselves to their text when shown
        QCOMPARE(dialog.windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(dialog.Label1->text(),
                 QStringLiteral("ぽけっとスマイル for Windows95/98/NT4.0  Ver 1.00"));
        QCOMPARE(dialog.Label2->text(), QStringLiteral(PKSM_COPYRIGHT));
        QCOMPARE(dialog.Label3->text(), QStringLiteral("E-Mail : " PKSM_CONTACT));
        QCOMPARE(dialog.Button1->text(), QStringLiteral("ＯＫ"));
        QVERIFY(!dialog.Image1->pixmap().isNull());
        QCOMPARE(dialog.Image1->pixmap().size(), QSize(32, 32));
        for (QLabel* label : {dialog.Label1, dialog.Label2, dialog.Label3})
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        dialog.hide();
    }

    // The version dialog opens at 320, 212 at its first showing in a run and
    // where it was left after that; Esc leaves it open, Enter closes it.
    void versionDialog() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "");
        WriteBytes("KAO2.DAT", "");
        TForm1 form;
        TForm2 dialog;
        QCOMPARE(Form2, &dialog);
        form.show();
        form.MenuAlwaysTop->trigger();

        QList<QPoint> shownAt;
        QList<bool> keptOpenByEscape, closedByEnter, onTop;
        const auto atShow = [&](QPoint moveTo) {
            QTimer::singleShot(0, [&, moveTo] {
                shownAt.append(dialog.pos());
                onTop.append(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                QTest::keyClick(&dialog, Qt::Key_Escape);
                keptOpenByEscape.append(dialog.isVisible());
                dialog.move(moveTo);
                QTest::keyClick(dialog.Button1, Qt::Key_Return);
                closedByEnter.append(!dialog.isVisible());
                if (dialog.isVisible()) dialog.reject();  // never leave the test waiting
            });
        };
        atShow(QPoint(100, 50));
        form.MenuVersion->trigger();
        atShow(QPoint(100, 50));
        form.MenuVersion->trigger();

        QCOMPARE(shownAt, (QList<QPoint>{QPoint(320, 212), QPoint(100, 50)}));
        QCOMPARE(keptOpenByEscape, (QList<bool>{true, true}));
        QCOMPARE(closedByEnter, (QList<bool>{true, true}));
        QCOMPARE(onTop, (QList<bool>{true, true}));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form.MenuAlwaysTop->isChecked());
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(TForm2().pos(), QPoint(320, 212));  // the next run starts afresh
        QFile::remove(SettingsFileName());
    }
};

PKSM_TEST_MAIN(TestHelp)
#include "test_help.moc"
