#include "../support/testfiles.h"
#include "platform/exception.h"
#include "settings/profilefile.h"
#include "settings/windowsettings.h"

#include <QCoreApplication>
#include <QTest>

using namespace pksm;
using namespace testfiles;

namespace {

// A main window without a window: it keeps its position, mode and screen and
// notes every call that asks for or changes them.
class FakeWindow : public PlacedWindow {
public:
    QPoint position{300, 200};
    bool positionKnown = true;
    bool onTop = true;  // the main window's design mode
    QSize screen{1024, 768};
    mutable QStringList calls;

    QPoint outerPosition() const override {
        calls << "outerPosition";
        return position;
    }
    bool hasPosition() const override { return positionKnown; }
    void setOuterLeft(int left) override {
        calls << QStringLiteral("left %1").arg(left);
        position.setX(left);
    }
    void setOuterTop(int top) override {
        calls << QStringLiteral("top %1").arg(top);
        position.setY(top);
    }
    bool alwaysOnTop() const override {
        calls << "alwaysOnTop";
        return onTop;
    }
    void setAlwaysOnTop(bool on) override {
        calls << QStringLiteral("setAlwaysOnTop %1").arg(on);
        onTop = on;
    }
    QSize primaryScreenSize() const override {
        calls << "primaryScreenSize";
        return screen;
    }

    QStringList moves() const {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith("left ") || call.startsWith("top ")) found << call;
        return found;
    }
};

}  // namespace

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

    // A file that cannot be written stops the save at "Left": the error names
    // the file, the file keeps its bytes, and formStyle is never looked at.
    void saveFailures_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("read-only file") << "pksm.INI";
        QTest::newRow("folder missing") << "missing/pksm.INI";
        QTest::newRow("folder is a file") << "plain/pksm.INI";
        QTest::newRow("a folder in its place") << "folder.INI";
    }
    void saveFailures() {
        QFETCH(QString, where);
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
            QCOMPARE(error.message(),
                     QStringLiteral("設定ファイル \"%1\" に書き込めません").arg(fileName));
        }
        QVERIFY(!window.calls.contains("alwaysOnTop"));
        QCOMPARE(ReadBytes("pksm.INI"), old);
        QCOMPARE(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        QVERIFY(QDir("folder.INI").isEmpty());
    }

    // One first show on a 1024 x 768 screen after loading a saved position.
    void placesAtFirstShow_data() {
        QTest::addColumn<int>("savedLeft");
        QTest::addColumn<int>("savedTop");
        QTest::addColumn<QPoint>("shown");

        QTest::newRow("on screen") << 40 << 50 << QPoint(40, 50);
        QTest::newRow("left beyond the width") << 5000 << 50 << QPoint(100, 50);
        QTest::newRow("left one past the width") << 1025 << 50 << QPoint(100, 50);
        QTest::newRow("left equal to the width stays") << 1024 << 50 << QPoint(1024, 50);
        QTest::newRow("top beyond the height") << 50 << 5000 << QPoint(50, 100);
        QTest::newRow("top equal to the height stays") << 50 << 768 << QPoint(50, 768);
        QTest::newRow("both beyond") << 5000 << 769 << QPoint(100, 100);
        QTest::newRow("negative edges kept") << -20 << -300 << QPoint(-20, -300);
        QTest::newRow("most negative kept")
            << int(-2147483648LL) << 50 << QPoint(int(-2147483648LL), 50);
        QTest::newRow("largest pulled back") << 2147483647 << 2147483647 << QPoint(100, 100);
    }
    void placesAtFirstShow() {
        QFETCH(int, savedLeft);
        QFETCH(int, savedTop);
        QFETCH(QPoint, shown);
        FakeWindow window;
        window.positionKnown = false;
        WindowPlacement placement;
        placement.SavedLeft = savedLeft;
        placement.SavedTop = savedTop;
        placement.HasSavedPosition = true;
        PlaceWindow(window, placement);
        QCOMPARE(window.position, shown);
        QCOMPARE(placement.PositionApplied, 1);
        // The saved left edge is set first, then the top edge.
        QCOMPARE(window.moves().mid(0, 2), (QStringList{QStringLiteral("left %1").arg(savedLeft),
                                                        QStringLiteral("top %1").arg(savedTop)}));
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
        window.screen = {4000, 768};
        window.calls.clear();
        PlaceWindow(window, placement);
        QCOMPARE(window.position, QPoint(3000, 600));
        QCOMPARE(window.moves(), QStringList());
        QCOMPARE(placement.PositionApplied, 1);

        window.screen = {1024, 500};  // the second screen is gone, the first one smaller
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

QTEST_GUILESS_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
