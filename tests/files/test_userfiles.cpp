#include "errors/exception.h"
#include "files/userfiles.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace pksm;
using namespace pksmtest;

class TestUserFiles : public QObject {
    Q_OBJECT

private slots:
    void userFolder_data() {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("config");

        QTest::newRow("home only")
            << Environment{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "-"}, {"XDG_CONFIG_HOME", "-"}}
            << "/home/u/.local/share/pksm"
            << "/home/u/.config/pksm";
        QTest::newRow("xdg folders win")
            << Environment{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c/"}}
            << "/d/pksm"
            << "/c/pksm";
        QTest::newRow("relative xdg folders are ignored")
            << Environment{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", ""}}
            << "/home/u/.local/share/pksm"
            << "/home/u/.config/pksm";
        QTest::newRow("xdg without home")
            << Environment{{"HOME", "-"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "-"}}
            << "/d/pksm" << QString();
        QTest::newRow("no home") << Environment{{"HOME", "-"},
                                                {"XDG_DATA_HOME", "-"},
                                                {"XDG_CONFIG_HOME", "-"}}
                                 << QString() << QString();
        QTest::newRow("relative home")
            << Environment{{"HOME", "u"}, {"XDG_DATA_HOME", "-"}, {"XDG_CONFIG_HOME", "-"}}
            << QString() << QString();
        QTest::newRow("home is the root")
            << Environment{{"HOME", "/"}, {"XDG_DATA_HOME", "-"}, {"XDG_CONFIG_HOME", "-"}}
            << QString() << QString();
    }
    void userFolder() {
        QFETCH(Environment, environment);
        QFETCH(QString, data);
        QFETCH(QString, config);
        ScopedEnvironment scoped(environment);
        QCOMPARE(UserFolder(UserFolderKind::Data), data);
        QCOMPARE(UserFolder(UserFolderKind::Config), config);
    }

    // Write permission bits count for root too; a file or a missing folder is
    // no writable folder.
    void writableFolder() {
        QTemporaryDir dir;
        QVERIFY(IsWritableFolder(dir.path()));
        SetMode(dir.path(), 0555);
        QVERIFY(!IsWritableFolder(dir.path()));
        SetMode(dir.path(), 0755);
        WriteBytes(dir.filePath("file"), "");
        QVERIFY(!IsWritableFolder(dir.filePath("file")));
        QVERIFY(!IsWritableFolder(dir.filePath("missing")));
    }

    // A folder that belongs to root and has its owner's write bit is
    // writable for root but not for an ordinary user.
    void rootsFolderAsAnotherUser() {
        if (::getuid() != 0) QSKIP("needs root to switch to another user");
        QTemporaryDir dir;
        SetMode(dir.path(), 0755);
        QVERIFY(IsWritableFolder(dir.path()));
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PKSM_PROBE_FOLDER", dir.path());
        probe.setProcessEnvironment(environment);
        probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                QCoreApplication::applicationFilePath()});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("not writable"));
    }

    // A folder the user can write keeps its own files; otherwise the user's
    // copy is written, and read once it exists.
    // A user folder that cannot be made says which folder and why; the file
    // that was to go into it is not what is missing.
    void userFolderThatCannotBeMade_data() {
        QTest::addColumn<QString>("blocker");  // made in the home folder first
        QTest::addColumn<QString>("named");    // the folder the message names
        QTest::addColumn<QString>("reason");

        QTest::newRow("home without write bits")
            << "read-only home"
            << "/.local" << QStringLiteral("アクセスが拒否されました");
        QTest::newRow(".local without write bits")
            << "read-only .local"
            << "/.local/share" << QStringLiteral("アクセスが拒否されました");
        QTest::newRow(".local/share is a file")
            << "file .local/share"
            << "/.local/share/pksm" << QStringLiteral("パスが見つかりません");
    }
    void userFolderThatCannotBeMade() {
        QFETCH(QString, blocker);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        QTemporaryDir home;
        ScopedEnvironment scoped(
            Environment{{"HOME", home.path().toUtf8()}, {"XDG_DATA_HOME", "-"}});
        if (blocker == "read-only .local") {
            QVERIFY(QDir(home.path()).mkdir(".local"));
            SetMode(home.path() + "/.local", 0555);
        } else if (blocker == "file .local/share") {
            QVERIFY(QDir(home.path()).mkdir(".local"));
            WriteBytes(home.path() + "/.local/share", "");
        } else {
            SetMode(home.path(), 0555);
        }
        const QString file = UserFolder(UserFolderKind::Data) + "/OKINIIRI.DAT";
        QString message;
        try {
            MakeUserFolderFor(file);
        } catch (const Exception& error) {
            message = error.message();
        }
        SetMode(home.path(), 0755);
        SetMode(home.path() + "/.local", 0755);
        QCOMPARE(message, QStringLiteral("フォルダー \"%1\" を作成できません (%2)")
                              .arg(home.path() + named, reason));
        QVERIFY(!QFileInfo::exists(home.path() + "/.local/share/pksm"));
    }

    void placeOfFile() {
        QTemporaryDir home;
        ScopedEnvironment scoped(
            Environment{{"HOME", home.path().toUtf8()}, {"XDG_DATA_HOME", "-"}});
        QTemporaryDir program;
        const QString original = program.filePath("OKINIIRI.DAT");
        const QString userCopy = home.path() + "/.local/share/pksm/OKINIIRI.DAT";

        FilePlace place = PlaceOfFile(original, UserFolderKind::Data);
        QCOMPARE(place.read, original);
        QCOMPARE(place.write, original);

        SetMode(program.path(), 0555);
        place = PlaceOfFile(original, UserFolderKind::Data);
        QCOMPARE(place.read, original);
        QCOMPARE(place.write, userCopy);

        MakeUserFolderFor(place.write);
        QFileInfo folder(home.path() + "/.local/share/pksm");
        QVERIFY(folder.isDir());
        QCOMPARE(int(folder.permissions() & 0x7777),
                 int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                     QFile::WriteUser | QFile::ExeUser));
        WriteBytes(userCopy, "mine\r\n");
        place = PlaceOfFile(original, UserFolderKind::Data);
        QCOMPARE(place.read, userCopy);
        QCOMPARE(place.write, userCopy);

        // A user's copy that is a link leading nowhere is still the user's
        // copy: reading it fails and says so, the folder's file does not
        // quietly take its place.
        QVERIFY(QFile::remove(userCopy));
        QVERIFY(QFile::link(home.path() + "/nowhere", userCopy));
        place = PlaceOfFile(original, UserFolderKind::Data);
        QCOMPARE(place.read, userCopy);
        QVERIFY(QFile::remove(userCopy));
        WriteBytes(userCopy, "mine\r\n");

        // A bare name counts in the current folder.
        ScopedCurrent current(program.path());
        place = PlaceOfFile("OKINIIRI.DAT", UserFolderKind::Data);
        QCOMPARE(place.read, userCopy);

        // Without a usable home folder, the file stays where it is.
        ScopedEnvironment noHome(Environment{{"HOME", "-"}});
        place = PlaceOfFile(original, UserFolderKind::Data);
        QCOMPARE(place.read, original);
        QCOMPARE(place.write, original);
        SetMode(program.path(), 0755);
    }

    // The user's folder is made where a link on its way leads only when the
    // link belongs to the user or to root, as a write would follow it.
    void userFolderThroughALink_data() {
        QTest::addColumn<int>("linkOwner");
        QTest::addColumn<bool>("made");
        QTest::newRow("another user's link") << 65534 << false;
        QTest::newRow("root's link") << 0 << true;
    }
    void userFolderThroughALink() {
        QFETCH(int, linkOwner);
        QFETCH(bool, made);
        if (::geteuid() != 0) QSKIP("needs root to give a link to another user");
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath("elsewhere")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("share")));
        QVERIFY(::lchown(QFile::encodeName(dir.filePath("share")).constData(), linkOwner,
                         linkOwner) == 0);
        ScopedEnvironment scoped(Environment{{"XDG_DATA_HOME", dir.filePath("share").toUtf8()}});

        MakeUserFolderFor(UserFolder(UserFolderKind::Data) + "/OKINIIRI.DAT");
        QCOMPARE(QFileInfo(dir.filePath("elsewhere/pksm")).isDir(), made);
    }

private:
    class ScopedCurrent {
    public:
        explicit ScopedCurrent(const QString& path) : m_old(QDir::currentPath()) {
            QDir::setCurrent(path);
        }
        ~ScopedCurrent() { QDir::setCurrent(m_old); }

    private:
        QString m_old;
    };
};

int main(int argc, char** argv) {
    // Run again as another user by rootsFolderAsAnotherUser: answers for one folder.
    if (qEnvironmentVariableIsSet("PKSM_PROBE_FOLDER")) {
        const bool writable = IsWritableFolder(qEnvironmentVariable("PKSM_PROBE_FOLDER"));
        std::puts(writable ? "writable" : "not writable");
        return 0;
    }
    pksmtest::OwnHome home;
    QCoreApplication application(argc, argv);
    TestUserFiles test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_userfiles.moc"
