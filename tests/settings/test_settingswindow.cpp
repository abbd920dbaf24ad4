#include "errors/exception.h"
#include "pksmtest/fakewindow.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "settings/profilefile.h"
#include "settings/windowsettings.h"

#include <QCoreApplication>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace pksm;
using namespace pksmtest;

class TestSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    void namesFileBesideProgram_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("settings");

        QTest::newRow("no extension") << "/opt/pksm/pksm"
                                      << "/opt/pksm/pksm.INI";
        QTest::newRow("dot in a folder name") << "/home/u/.local/bin/pksm"
                                              << "/home/u/.local/bin/pksm.INI";
        QTest::newRow("extension replaced") << "/x/PKSM.EXE"
                                            << "/x/PKSM.INI";
        QTest::newRow("only the last extension") << "/x/a.b.exe"
                                                 << "/x/a.b.INI";
        QTest::newRow("lower-case extension") << "/x/pksm.ini"
                                              << "/x/pksm.INI";
        QTest::newRow("dot at the end") << "/x/pksm."
                                        << "/x/pksm.INI";
        QTest::newRow("hidden file name") << "/x/.pksm"
                                          << "/x/.pksm.INI";
        QTest::newRow("dotted folder and plain name") << "/a.b/c.d/pksm"
                                                      << "/a.b/c.d/pksm.INI";
        QTest::newRow("Japanese names") << "/home/ユーザー/ぽけっと.bin"
                                        << "/home/ユーザー/ぽけっと.INI";
        const QString deep = "/" + QStringList(300, "folder.with.dots").join('/');
        QTest::newRow("very long path") << deep + "/pksm" << deep + "/pksm.INI";
    }
    void namesFileBesideProgram() {
        QFETCH(QString, executable);
        QFETCH(QString, settings);
        QCOMPARE(SettingsFileNameFor(executable), settings);
    }

    // The calls without a file name use the file beside this test program,
    // whatever the current folder is.
    void usesFileBesideRunningProgram() {
        const QString besideProgram =
            QCoreApplication::applicationDirPath() + "/test_settingswindow.INI";
        QFile::remove(besideProgram);
        ScratchDir elsewhere;
        QCOMPARE(SettingsFileName(), besideProgram);

        FakeWindow window;
        window.position = {12, 34};
        window.onTop = false;
        SaveSettings(window);
        QCOMPARE(ReadBytes(besideProgram),
                 QByteArray("[SETUP]\r\nLeft=12\r\nTop=34\r\nformStyle=0\r\n"));
        QVERIFY(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        FakeWindow next;
        WindowPlacement placement;
        LoadSettings(next, placement);
        QCOMPARE(placement.SavedLeft, 12);
        QCOMPARE(placement.SavedTop, 34);
        QVERIFY(QFile::remove(besideProgram));
    }

    void savesAndLoadsBack() {
        ScratchDir dir;
        FakeWindow window;
        window.position = {-20, 345};
        window.onTop = true;
        SaveSettings(window, dir.file("pksm.INI"));
        const QByteArray saved = "[SETUP]\r\nLeft=-20\r\nTop=345\r\nformStyle=1\r\n";
        QCOMPARE(ReadBytes("pksm.INI"), saved);

        FakeWindow next;
        next.positionKnown = false;
        WindowPlacement placement;
        LoadSettings(next, placement, dir.file("pksm.INI"));
        QCOMPARE(placement.SavedLeft, -20);
        QCOMPARE(placement.SavedTop, 345);
        QVERIFY(placement.HasSavedPosition);
        QCOMPARE(placement.PositionApplied, 0);
        QVERIFY(next.onTop);
        QCOMPARE(next.moves(), QStringList());  // loading never moves the window
        QCOMPARE(ReadBytes("pksm.INI"), saved);
    }

    // Each row is a settings file and what LoadSettings makes of it for a
    // window standing at (300, 200) in always-on-top mode.
    void loadsValues_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("positionKnown");  // whether the window system placed it already
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("hasSavedPosition");
        QTest::addColumn<bool>("onTop");

        QTest::newRow("plain") << QByteArray("[SETUP]\r\nLeft=40\r\nTop=50\r\nformStyle=1\r\n")
                               << false << 40 << 50 << true << true;
        QTest::newRow("other letter case and blanks")
            << QByteArray("[setup]\nLEFT = 0x40 \ntop=\t-20\nFORMSTYLE=0\n") << false << 64 << -20
            << true << false;
        QTest::newRow("formStyle 5 is on")
            << QByteArray("[SETUP]\r\nformStyle=5\r\n") << true << 300 << 200 << true << true;
        QTest::newRow("formStyle -1 is on")
            << QByteArray("[SETUP]\r\nformStyle=-1\r\n") << true << 300 << 200 << true << true;
        QTest::newRow("formStyle in hex is on")
            << QByteArray("[SETUP]\r\nformStyle=$1\r\n") << true << 300 << 200 << true << true;
        QTest::newRow("empty formStyle is off")
            << QByteArray("[SETUP]\r\nformStyle=\r\n") << true << 300 << 200 << true << false;
        QTest::newRow("formStyle abc is off")
            << QByteArray("[SETUP]\r\nformStyle=abc\r\n") << true << 300 << 200 << true << false;
        QTest::newRow("formStyle in another section")
            << QByteArray("[OTHER]\r\nformStyle=1\r\n") << true << 300 << 200 << true << false;
        QTest::newRow("unreadable left takes the current edge")
            << QByteArray("[SETUP]\r\nLeft=40px\r\nTop=50\r\n") << true << 300 << 50 << true
            << false;
        // Before the first show on X11 the current edges are guesses; the
        // window is then left to the window manager.
        QTest::newRow("only top, position not known yet")
            << QByteArray("[SETUP]\r\nLeft=abc\r\nTop=50\r\n") << false << 300 << 50 << false
            << false;
        QTest::newRow("only left, position not known yet")
            << QByteArray("[SETUP]\r\nLeft=40\r\n") << false << 40 << 200 << false << false;
        QTest::newRow("nothing saved, position not known yet")
            << QByteArray("[SETUP]\r\n") << false << 300 << 200 << false << false;
    }
    void loadsValues() {
        QFETCH(QByteArray, text);
        QFETCH(bool, positionKnown);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(bool, hasSavedPosition);
        QFETCH(bool, onTop);
        ScratchDir dir;
        WriteBytes("pksm.INI", text);
        FakeWindow window;
        window.positionKnown = positionKnown;
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        QCOMPARE(placement.SavedLeft, left);
        QCOMPARE(placement.SavedTop, top);
        QCOMPARE(placement.HasSavedPosition, hasSavedPosition);
        QCOMPARE(window.onTop, onTop);
        QCOMPARE(window.moves(), QStringList());

        // The mode read is the mode saved: any formStyle but 0 comes back as 1.
        SaveSettings(window, dir.file("pksm.INI"));
        QCOMPARE(ProfileFile(dir.file("pksm.INI")).readString("SETUP", "formStyle"),
                 QByteArray(onTop ? "1" : "0"));
    }

    // First run: no file. The window keeps its place and comes out of its
    // design mode (always on top) into normal mode; loading creates nothing.
    void firstRunWithoutFile() {
        ScratchDir dir;
        FakeWindow window;
        window.positionKnown = false;
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        QVERIFY(!window.onTop);
        QVERIFY(!placement.HasSavedPosition);
        QVERIFY(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        PlaceWindow(window, placement);
        QCOMPARE(window.moves(), QStringList());
        QCOMPARE(placement.PositionApplied, 1);

        window.position = {640, 480};  // where the window manager put it
        SaveSettings(window, dir.file("pksm.INI"));
        QCOMPARE(ReadBytes("pksm.INI"),
                 QByteArray("[SETUP]\r\nLeft=640\r\nTop=480\r\nformStyle=0\r\n"));
    }

    // A save writes the current position, not the one loaded, and leaves the
    // file's other lines alone.
    void saveKeepsOtherLines() {
        ScratchDir dir;
        WriteBytes("pksm.INI", "; ぽけっと\n[Other]\r\nLeft=1\r\n\r\n[setup]\nleft=5\nTOP = 6\n");
        FakeWindow window;
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        window.position = {70, 80};
        window.onTop = true;
        SaveSettings(window, dir.file("pksm.INI"));
        QCOMPARE(ReadBytes("pksm.INI"),
                 QByteArray("; ぽけっと\n[Other]\r\nLeft=1\r\n\r\n[setup]\nleft=70\r\nTOP = "
                            "80\r\nformStyle=1\r\n"));
    }

    // A file that cannot be written stops the save before any value: the
    // error names the file and the reason, the file keeps its bytes, and
    // formStyle is never looked at.
    void saveFailures_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << "pksm.INI" << QStringLiteral("読み取り専用です");
        QTest::newRow("folder missing")
            << "missing/pksm.INI" << QStringLiteral("ファイルが見つかりません");
        QTest::newRow("folder is a file")
            << "plain/pksm.INI" << QStringLiteral("パスが見つかりません");
        QTest::newRow("a folder in its place") << "folder.INI" << QStringLiteral("フォルダーです");
    }
    void saveFailures() {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        ScratchDir dir;
        const QByteArray old = "[SETUP]\r\nLeft=1\r\nTop=2\r\nformStyle=0\r\n";
        WriteBytes("pksm.INI", old);
        MakeReadOnly("pksm.INI");
        WriteBytes("plain", "not a folder");
        QVERIFY(QDir().mkdir("folder.INI"));
        const QStringList before = QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        FakeWindow window;
        const QString fileName = dir.file(where);
        try {
            SaveSettings(window, fileName);
            QFAIL("the save went through");
        } catch (const Exception& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("設定ファイル \"%1\" に書き込めません (%2)").arg(fileName, reason));
        }
        QVERIFY(!window.calls.contains("alwaysOnTop"));
        QCOMPARE(ReadBytes("pksm.INI"), old);
        QCOMPARE(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        QVERIFY(QDir("folder.INI").isEmpty());
    }

    // A settings file too long to be read: loading gives every key its
    // default (the window stays where the window system puts it, in normal
    // mode) and then raises an error naming the file; a save is refused and
    // leaves the file as it was. A sparse file of 64 GiB is never read
    // whole: each runs in a child with a deadline and a memory limit.
    void tooLongFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("a byte beyond the limit") << ProfileFile::MaxBytes + 1;
        QTest::newRow("64 GiB, sparse") << (qint64(64) << 30);
    }
    void tooLongFile() {
        QFETCH(qint64, size);
        ScratchDir dir;
        const QByteArray head = "[SETUP]\r\nLeft=5\r\nTop=6\r\nformStyle=1\r\n";
        WriteBytes("pksm.INI", head + QByteArray(ProfileFile::MaxBytes, ';'));
        QVERIFY(::truncate("pksm.INI", size) == 0);
        const QString file = dir.file("pksm.INI");

        const auto got = RunInChild([&file] {
            FakeWindow window;
            window.positionKnown = false;
            window.onTop = true;
            WindowPlacement placement;
            QString result;
            try {
                LoadSettings(window, placement, file);
                result = "loaded";
            } catch (const Exception& error) {
                result = error.message();
            }
            result += QStringLiteral(" | %1 %2").arg(placement.HasSavedPosition).arg(window.onTop);
            PlaceWindow(window, placement);
            result += " | " + window.moves().join(",");
            try {
                SaveSettings(window, file);
                result += " | saved";
            } catch (const Exception& error) {
                result += " | " + error.message();
            }
            return result;
        });
        QCOMPARE(got, std::optional(QStringLiteral("設定ファイル \"%1\" を読み込めません "
                                                   "(ファイルが大きすぎます) | 0 0 |  | "
                                                   "設定ファイル \"%1\" に書き込めません "
                                                   "(ファイルが大きすぎます)")
                                        .arg(file)));
        QCOMPARE(QFileInfo(file).size(), size);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(head.size()), head);
    }

    // A save is one rewrite: while the window is asked for its values the
    // file is still the old one, so a kill at any moment leaves the old
    // settings or all the new ones, never Left new and Top old.
    void saveWritesAllValuesAtOnce() {
        ScratchDir dir;
        const QByteArray old = "[SETUP]\r\nLeft=1\r\nTop=2\r\nformStyle=0\r\n";
        WriteBytes("pksm.INI", old);
        struct WatchingWindow : FakeWindow {
            mutable QList<QByteArray> seen;  // the file whenever a value was asked for
            QPoint outerPosition() const override {
                seen << ReadBytes("pksm.INI");
                return FakeWindow::outerPosition();
            }
            bool alwaysOnTop() const override {
                seen << ReadBytes("pksm.INI");
                return FakeWindow::alwaysOnTop();
            }
        } window;
        window.position = {70, 80};
        window.onTop = true;
        SaveSettings(window, dir.file("pksm.INI"));
        QVERIFY(!window.seen.isEmpty());
        for (const QByteArray& seen : window.seen) QCOMPARE(seen, old);
        QCOMPARE(ReadBytes("pksm.INI"),
                 QByteArray("[SETUP]\r\nLeft=70\r\nTop=80\r\nformStyle=1\r\n"));
    }

    // What a save leaves of the file: never one that the next start could not
    // read (longer than ProfileFile::MaxBytes), and the owner it had. The
    // file holds `size` bytes of comment and no section yet, to which the
    // save adds its section.
    void saveKeepsTheFileReadable_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("owner");       // given to the file first; -1 leaves it ours
        QTest::addColumn<QString>("reason");  // of the refusal; empty where it is saved

        const QByteArray added = "[SETUP]\r\nLeft=10\r\nTop=20\r\nformStyle=0\r\n";
        QTest::newRow("would grow past the limit")
            << qint64(1048560) << -1 << QStringLiteral("ファイルが大きすぎます");
        QTest::newRow("grows to the limit exactly")
            << ProfileFile::MaxBytes - added.size() << -1 << QString();
        QTest::newRow("root saves a user's file") << qint64(100) << 65534 << QString();
    }
    void saveKeepsTheFileReadable() {
        QFETCH(qint64, size);
        QFETCH(int, owner);
        QFETCH(QString, reason);
        if (owner >= 0 && ::geteuid() != 0) QSKIP("needs root to give a file to another user");
        ScratchDir dir;
        const QString file = dir.file("pksm.INI");
        const QByteArray old = "; " + QByteArray(size - 4, 'x') + "\r\n";
        WriteBytes(file, old);
        if (owner >= 0) QVERIFY(::chown(QFile::encodeName(file).constData(), owner, owner) == 0);
        SetMode(file, 0640);

        FakeWindow window;
        window.position = {10, 20};
        window.onTop = false;
        QString refusal;
        try {
            SaveSettings(window, file);
        } catch (const Exception& error) {
            refusal = error.message();
        }
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
        QCOMPARE(int(info.st_uid), owner >= 0 ? owner : int(::geteuid()));
        QCOMPARE(int(info.st_gid), owner >= 0 ? owner : int(::getegid()));
        QCOMPARE(int(info.st_mode & 07777), 0640);
        if (!reason.isEmpty()) {
            QCOMPARE(refusal,
                     QStringLiteral("設定ファイル \"%1\" に書き込めません (%2)").arg(file, reason));
            QCOMPARE(ReadBytes(file), old);
            return;
        }
        QCOMPARE(refusal, QString());
        QVERIFY(info.st_size <= ProfileFile::MaxBytes);
        FakeWindow next;
        WindowPlacement placement;
        LoadSettings(next, placement, file);
        QCOMPARE(placement.SavedLeft, 10);
        QCOMPARE(placement.SavedTop, 20);
    }

    // One first show after loading a saved position, which is relative to
    // the primary screen: at the desktop's origin, or the right-hand one of
    // two monitors (the left one 400 pixels wide), or the lower of two.
    void placesAtFirstShow_data() {
        QTest::addColumn<QRect>("primary");
        QTest::addColumn<int>("savedLeft");
        QTest::addColumn<int>("savedTop");
        QTest::addColumn<QPoint>("shown");  // on the desktop

        const QRect origin(0, 0, 1024, 768);
        QTest::newRow("on screen") << origin << 40 << 50 << QPoint(40, 50);
        QTest::newRow("left beyond the width") << origin << 5000 << 50 << QPoint(100, 50);
        QTest::newRow("left one past the width") << origin << 1025 << 50 << QPoint(100, 50);
        QTest::newRow("left equal to the width stays") << origin << 1024 << 50 << QPoint(1024, 50);
        QTest::newRow("top beyond the height") << origin << 50 << 5000 << QPoint(50, 100);
        QTest::newRow("top equal to the height stays") << origin << 50 << 768 << QPoint(50, 768);
        QTest::newRow("both beyond") << origin << 5000 << 769 << QPoint(100, 100);
        QTest::newRow("negative edges kept") << origin << -20 << -300 << QPoint(-20, -300);
        QTest::newRow("most negative kept")
            << origin << int(-2147483648LL) << 50 << QPoint(int(-2147483648LL), 50);
        QTest::newRow("largest pulled back")
            << origin << 2147483647 << 2147483647 << QPoint(100, 100);

        const QRect right(400, 0, 624, 768);
        QTest::newRow("right primary: on it") << right << 188 << 50 << QPoint(588, 50);
        QTest::newRow("right primary: beyond its width") << right << 700 << 50 << QPoint(500, 50);
        QTest::newRow("right primary: equal to its width stays")
            << right << 624 << 50 << QPoint(1024, 50);
        QTest::newRow("right primary: on the monitor to its left")
            << right << -300 << 50 << QPoint(100, 50);
        QTest::newRow("right primary: beyond its height")
            << right << 188 << 769 << QPoint(588, 100);
        QTest::newRow("right primary: largest pulled back")
            << right << 2147483647 << 50 << QPoint(500, 50);
        QTest::newRow("right primary: most negative kept")
            << right << int(-2147483648LL) << 50 << QPoint(int(-2147483648LL) + 400, 50);

        const QRect lower(0, 600, 800, 600);
        QTest::newRow("lower primary: on it") << lower << 40 << 50 << QPoint(40, 650);
        QTest::newRow("lower primary: beyond its height") << lower << 40 << 601 << QPoint(40, 700);
        QTest::newRow("lower primary: on the monitor above")
            << lower << 40 << -500 << QPoint(40, 100);
    }
    void placesAtFirstShow() {
        QFETCH(QRect, primary);
        QFETCH(int, savedLeft);
        QFETCH(int, savedTop);
        QFETCH(QPoint, shown);
        FakeWindow window;
        window.positionKnown = false;
        window.screen = primary;
        WindowPlacement placement;
        placement.SavedLeft = savedLeft;
        placement.SavedTop = savedTop;
        placement.HasSavedPosition = true;
        PlaceWindow(window, placement);
        QCOMPARE(window.position, shown);
        QCOMPARE(placement.PositionApplied, 1);
        // The saved left edge is set first, then the top edge; a place that
        // needs no pull-back is reached in just those two moves.
        const QStringList moves = window.moves();
        QVERIFY2(moves.size() >= 2 && moves[0].startsWith("left ") && moves[1].startsWith("top "),
                 qPrintable(moves.join(", ")));
        if (moves.size() == 2)
            QCOMPARE(moves, (QStringList{QStringLiteral("left %1").arg(shown.x()),
                                         QStringLiteral("top %1").arg(shown.y())}));
    }

    // What is saved and what the next start shows are the same place, also
    // when the primary screen is not at the desktop's origin: a window on the
    // monitor left of the primary is saved with a negative left edge.
    void savesRelativeToPrimary_data() {
        QTest::addColumn<QRect>("primary");
        QTest::addColumn<QPoint>("desktop");
        QTest::addColumn<QByteArray>("saved");

        QTest::newRow("at the origin")
            << QRect(0, 0, 1024, 768) << QPoint(188, 50) << QByteArray("Left=188\r\nTop=50");
        QTest::newRow("on the right primary")
            << QRect(400, 0, 624, 768) << QPoint(588, 50) << QByteArray("Left=188\r\nTop=50");
        QTest::newRow("left of the right primary")
            << QRect(400, 0, 624, 768) << QPoint(30, 50) << QByteArray("Left=-370\r\nTop=50");
        QTest::newRow("above the lower primary")
            << QRect(0, 600, 800, 600) << QPoint(40, 20) << QByteArray("Left=40\r\nTop=-580");
    }
    void savesRelativeToPrimary() {
        QFETCH(QRect, primary);
        QFETCH(QPoint, desktop);
        QFETCH(QByteArray, saved);
        ScratchDir dir;
        FakeWindow window;
        window.screen = primary;
        window.position = desktop;
        window.onTop = false;
        SaveSettings(window, dir.file("pksm.INI"));
        QCOMPARE(ReadBytes("pksm.INI"), "[SETUP]\r\n" + saved + "\r\nformStyle=0\r\n");

        FakeWindow next;
        next.screen = primary;
        next.positionKnown = false;
        WindowPlacement placement;
        LoadSettings(next, placement, dir.file("pksm.INI"));
        PlaceWindow(next, placement);
        QCOMPARE(next.position, desktop);
    }

    // Without a saved edge the window's own edge is the default, taken
    // relative to the primary screen as well.
    void defaultsRelativeToPrimary() {
        ScratchDir dir;
        WriteBytes("pksm.INI", "[SETUP]\r\nTop=50\r\n");
        FakeWindow window;
        window.screen = {400, 0, 624, 768};
        window.position = {300, 200};
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        QCOMPARE(placement.SavedLeft, -100);
        QCOMPARE(placement.SavedTop, 50);
        PlaceWindow(window, placement);
        QCOMPARE(window.position, QPoint(300, 50));
    }

    // Where the window system places the window itself (a native Wayland
    // client), the window is never moved and its saved position stays as it
    // was; the always-on-top choice is still saved.
    void windowSystemPlacesTheWindow_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("position kept")
            << QByteArray("[SETUP]\r\nLeft=188\r\nTop=50\r\nformStyle=0\r\n")
            << QByteArray("[SETUP]\r\nLeft=188\r\nTop=50\r\nformStyle=1\r\n");
        QTest::newRow("pulled-back position kept")
            << QByteArray("[SETUP]\r\nLeft=5000\r\nTop=5000\r\n")
            << QByteArray("[SETUP]\r\nLeft=5000\r\nTop=5000\r\nformStyle=1\r\n");
        QTest::newRow("no file: only formStyle")
            << QByteArray() << QByteArray("[SETUP]\r\nformStyle=1\r\n");
    }
    void windowSystemPlacesTheWindow() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        if (!before.isEmpty()) WriteBytes("pksm.INI", before);
        FakeWindow window;
        window.placeable = false;
        window.positionKnown = false;
        window.position = {-3, -30};  // what such a window claims about itself
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        for (int show = 0; show < 2; ++show) PlaceWindow(window, placement);
        QCOMPARE(placement.PositionApplied, 1);
        window.onTop = true;
        window.calls.clear();
        SaveSettings(window, dir.file("pksm.INI"));
        QCOMPARE(ReadBytes("pksm.INI"), after);
        QCOMPARE(window.moves(), QStringList());
        QVERIFY(!window.calls.contains("outerPosition"));
    }

    // Later shows (after each change of the always-on-top mode) only pull
    // the window back, against the screen size of that moment.
    void correctsAtEveryShow() {
        ScratchDir dir;
        WriteBytes("pksm.INI", "[SETUP]\r\nLeft=40\r\nTop=50\r\n");
        FakeWindow window;
        window.positionKnown = false;
        WindowPlacement placement;
        LoadSettings(window, placement, dir.file("pksm.INI"));
        PlaceWindow(window, placement);
        QCOMPARE(window.position, QPoint(40, 50));

        window.position = {3000, 600};  // dragged onto a second screen
        window.screen = {0, 0, 4000, 768};
        window.calls.clear();
        PlaceWindow(window, placement);
        QCOMPARE(window.position, QPoint(3000, 600));
        QCOMPARE(window.moves(), QStringList());
        QCOMPARE(placement.PositionApplied, 1);

        window.screen = {0, 0, 1024, 500};  // the second screen is gone, the first one smaller
        PlaceWindow(window, placement);
        QCOMPARE(window.position, QPoint(100, 100));
        QCOMPARE(window.moves(), (QStringList{"left 100", "top 100"}));
    }

    // Without a saved position the first show does not move the window, but
    // an edge beyond the screen is still pulled back.
    void correctsWithoutSavedPosition() {
        FakeWindow window;
        window.position = {2000, 50};
        WindowPlacement placement;
        placement.SavedLeft = 7;
        placement.SavedTop = 8;
        PlaceWindow(window, placement);
        QCOMPARE(window.moves(), QStringList{"left 100"});
        QCOMPARE(window.position, QPoint(100, 50));
        QCOMPARE(placement.PositionApplied, 1);
    }
};

PKSM_TEST_MAIN_GUILESS(TestSettingsWindow)
#include "test_settingswindow.moc"
