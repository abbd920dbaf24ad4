/*
 * Tests how the program picks Qt's display platform and how it tells whether a desktop can be
 * reached. Each check is table-driven: a row builds a DisplaySession, whose fields the row names
 * read as the user's platform choice, the X display, the Wayland socket, the session type, the
 * arguments and, in some rows, a runtime folder. PreferredDisplayPlatform turns a session into a
 * platform string, ChooseDisplayPlatform writes that choice into the process environment, and
 * UnreachableDesktop asks a DisplayProbe of two callables which displays answer. The probe is
 * faked from each row's list, so no real display is contacted.
 */
#include "desktop/displayplatform.h"
#include "pksmtest/testmain.h"

#include <QTest>

using namespace pksm;

// Lets DisplaySession serve as a QTest column type and pass through QFETCH.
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
        // An X display beside any Wayland sign gives Qt's fallback list "xcb;wayland": xcb is
        // tried first, then wayland.
        QTest::newRow("Wayland with XWayland")
            << DisplaySession{"", ":0", "wayland-0", "wayland", program}
            << QByteArray("xcb;wayland");
        // Either a socket name or the session type alone counts as a sign of Wayland.
        QTest::newRow("Wayland socket without a session type")
            << DisplaySession{"", ":1", "wayland-1", "", program} << QByteArray("xcb;wayland");
        QTest::newRow("Wayland session type, default socket")
            << DisplaySession{"", ":0", "", "wayland", program} << QByteArray("xcb;wayland");
        // Without an X display there is no xcb to put first, so the choice is left to Qt.
        QTest::newRow("Wayland without an X server")
            << DisplaySession{"", "", "wayland-0", "wayland", program} << QByteArray();
        QTest::newRow("no desktop") << DisplaySession{"", "", "", "", program} << QByteArray();
        // A platform the user already set, whatever it names, is never overridden.
        QTest::newRow("user chose Wayland")
            << DisplaySession{"wayland", ":0", "wayland-0", "wayland", program} << QByteArray();
        QTest::newRow("user chose offscreen")
            << DisplaySession{"offscreen", ":0", "wayland-0", "", program} << QByteArray();
        // A platform named on the command line counts as the user's choice, with one dash or two.
        QTest::newRow("-platform on the command line")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"pksm", "-platform", "wayland"}}
            << QByteArray();
        QTest::newRow("--platform on the command line")
            << DisplaySession{"", ":0", "wayland-0", "wayland", {"pksm", "--platform", "wayland"}}
            << QByteArray();
        // A trailing -platform with no name is no choice, and the first argument is the program's
        // name, never an option.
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
        // The real environment is changed here so that ChooseDisplayPlatform sees an X display
        // beside a Wayland socket.
        qputenv("DISPLAY", ":7");
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        // An empty value counts as no choice: the "no choice" row expects "xcb;wayland" to be
        // written.
        qputenv("QT_QPA_PLATFORM", before);
        // Writable storage and a terminating null, as main's argv has.
        char name[] = "pksm";
        char* argv[] = {name, nullptr};
        ChooseDisplayPlatform(1, argv);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
    }

    // Each row is a session, the displays that answer (X servers by name,
    // Wayland sockets by path) and what the program says: nothing when Qt
    // can start, else a message that names what is missing.
    void findsDesktop_data() {
        QTest::addColumn<DisplaySession>("session");
        // X servers are listed by display name and Wayland sockets by full path; a name not listed
        // does not answer.
        QTest::addColumn<QByteArrayList>("answering");
        QTest::addColumn<QString>("says");

        const QByteArrayList program{"pksm"};
        const QByteArrayList none;
        QTest::newRow("console: no desktop at all")
            << DisplaySession{"", "", "", "", program} << none
            << QStringLiteral("(DISPLAY がありません)");
        QTest::newRow("X server answers")
            << DisplaySession{"", ":0", "", "x11", program} << QByteArrayList{":0"} << QString();
        QTest::newRow("X server gone") << DisplaySession{"", ":5", "", "x11", program} << none
                                       << QStringLiteral("X のディスプレイ \":5\" が応答しません");
        // A -display or --display argument names the X server to probe instead of DISPLAY, so ":9"
        // is reported although ":0" answers.
        QTest::newRow("-display names one that answers")
            << DisplaySession{"", "", "", "", {"pksm", "-display", ":3"}} << QByteArrayList{":3"}
            << QString();
        QTest::newRow("--display wins over DISPLAY")
            << DisplaySession{"", ":0", "", "", {"pksm", "--display", ":9"}} << QByteArrayList{":0"}
            << QStringLiteral("\":9\"");
        // Offscreen needs no display at all, but a -platform argument outranks QT_QPA_PLATFORM, so
        // xcb still needs one.
        QTest::newRow("offscreen needs no desktop")
            << DisplaySession{"offscreen", "", "", "", program} << none << QString();
        QTest::newRow("-platform offscreen needs no desktop")
            << DisplaySession{"", "", "", "", {"pksm", "-platform", "offscreen"}} << none
            << QString();
        QTest::newRow("-platform xcb wins over QT_QPA_PLATFORM")
            << DisplaySession{"offscreen", "", "", "", {"pksm", "-platform", "xcb"}} << none
            << QStringLiteral("(DISPLAY がありません)");
        // A socket name is looked up in the runtime folder; a Wayland session with no name uses
        // "wayland-0", and an absolute path is probed as given.
        QTest::newRow("Wayland compositor answers")
            << DisplaySession{"", "", "wayland-1", "wayland", program, "/run/user/7"}
            << QByteArrayList{"/run/user/7/wayland-1"} << QString();
        QTest::newRow("Wayland session, default socket")
            << DisplaySession{"", "", "", "wayland", program, "/run/user/7"}
            << QByteArrayList{"/run/user/7/wayland-0"} << QString();
        QTest::newRow("Wayland socket by its path") << DisplaySession{"", "", "/tmp/w", "", program}
                                                    << QByteArrayList{"/tmp/w"} << QString();
        // With Wayland chosen, an answering X server does not help.
        QTest::newRow("Wayland chosen, compositor gone, X there")
            << DisplaySession{"wayland", ":0", "wayland-1", "", program, "/run/user/7"}
            << QByteArrayList{":0"} << QStringLiteral("Wayland のディスプレイ \"wayland-1\"");
        // With no runtime folder the socket counts as unreachable, even though the probe would
        // answer its bare name.
        QTest::newRow("Wayland socket without a runtime folder")
            << DisplaySession{"wayland", "", "wayland-1", "", program}
            << QByteArrayList{"wayland-1"} << QStringLiteral("\"wayland-1\" が応答しません");
        // In a fallback list, one answering platform is enough.
        QTest::newRow("XWayland answers, compositor gone")
            << DisplaySession{"xcb;wayland", ":0", "wayland-0", "wayland", program, "/run/user/7"}
            << QByteArrayList{":0"} << QString();
        QTest::newRow("neither X nor Wayland answers")
            << DisplaySession{"xcb;wayland", ":0", "wayland-0", "wayland", program, "/run/user/7"}
            << none << QStringLiteral("\":0\" が応答しません、Wayland");
    }
    void findsDesktop() {
        QFETCH(DisplaySession, session);
        QFETCH(QByteArrayList, answering);
        QFETCH(QString, says);
        // One lookup serves both probes; no row lists the same string as an X name and a socket
        // path.
        const auto answers = [&answering](const QByteArray& name) {
            return answering.contains(name);
        };
        const QString said = UnreachableDesktop(session, DisplayProbe{answers, answers});
        // An empty expectation demands exactly no message; otherwise only the common opening and
        // the expected fragment are checked, and the whole message is printed on failure.
        if (says.isEmpty()) {
            QCOMPARE(said, QString());
        } else {
            QVERIFY2(said.startsWith(QStringLiteral("デスクトップに接続できません")),
                     qPrintable(said));
            QVERIFY2(said.contains(says), qPrintable(said));
        }
    }
};

PKSM_TEST_MAIN_GUILESS(TestDisplayPlatform)
#include "test_displayplatform.moc"
