#include "desktop/displayplatform.h"
#include "pksmtest/testmain.h"

#include <QTest>

using namespace pksm;

Q_DECLARE_METATYPE(pksm::DisplaySession)

class TestDisplayPlatform : public QObject {
    Q_OBJECT

private slots:
    // Each row is a session and the platform the program asks Qt for
    // (empty: Qt chooses by itself).
    void choosesPlatform_data() {
        QTest::addColumn<DisplaySession>("session");
        QTest::addColumn<QByteArray>("platform");

        const QByteArrayList program{"pksm"};
        QTest::newRow("X11 session")
            << DisplaySession{"", ":0", "", "x11", program} << QByteArray();
        QTest::newRow("Wayland with XWayland")
            << DisplaySession{"", ":0", "wayland-0", "wayland", program}
            << QByteArray("xcb;wayland");
        QTest::newRow("Wayland socket without a session type")
            << DisplaySession{"", ":1", "wayland-1", "", program} << QByteArray("xcb;wayland");
        QTest::newRow("Wayland session type, default socket")
            << DisplaySession{"", ":0", "", "wayland", program} << QByteArray("xcb;wayland");
        QTest::newRow("Wayland without an X server")
            << DisplaySession{"", "", "wayland-0", "wayland", program} << QByteArray();
        QTest::newRow("no desktop") << DisplaySession{"", "", "", "", program} << QByteArray();
        QTest::newRow("user chose Wayland")
            << DisplaySession{"wayland", ":0", "wayland-0", "wayland", program} << QByteArray();
        QTest::newRow("user chose offscreen")
            << DisplaySession{"offscreen", ":0", "wayland-0", "", program} << QByteArray();
        QTest::newRow("-platform on the command line")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"pksm", "-platform", "wayland"}}
            << QByteArray();
        QTest::newRow("--platform on the command line")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"pksm", "--platform", "wayland"}}
            << QByteArray();
        QTest::newRow("-platform without a name is no choice")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"pksm", "-platform"}}
            << QByteArray("xcb;wayland");
        QTest::newRow("a program named -platform is no choice")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"-platform", "x"}}
            << QByteArray("xcb;wayland");
    }
    void choosesPlatform() {
        QFETCH(DisplaySession, session);
        QFETCH(QByteArray, platform);
        QCOMPARE(PreferredDisplayPlatform(session), platform);
    }

    // The choice reaches Qt through QT_QPA_PLATFORM, set before the
    // application object exists; a choice of the user's stays as it was.
    void setsEnvironment_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no choice") << QByteArray() << QByteArray("xcb;wayland");
        QTest::newRow("user's choice") << QByteArray("wayland") << QByteArray("wayland");
    }
    void setsEnvironment() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        qputenv("DISPLAY", ":7");
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        qputenv("QT_QPA_PLATFORM", before);
        char name[] = "pksm";
        char* argv[] = {name, nullptr};
        ChooseDisplayPlatform(1, argv);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
    }
};

PKSM_TEST_MAIN_GUILESS(TestDisplayPlatform)
#include "test_displayplatform.moc"
