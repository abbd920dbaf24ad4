#include "lists/emoticonlists.h"
#include "lists/listfile.h"
#include "pksmtest/errorof.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QTest>

#include <sys/stat.h>

using namespace pksm;
using namespace pksmtest;

namespace {

// A program folder the user cannot write (write bits gone, which holds for
// root too), made current, and a home folder of the test's own.
class InstalledFolder {
public:
    explicit InstalledFolder(const QByteArray& favourites = QByteArray())
        : m_environment(Environment{
              {"HOME", m_home.path().toUtf8()}, {"XDG_DATA_HOME", "-"}, {"XDG_CONFIG_HOME", "-"}}) {
        WriteBytes("KAO1.DAT", "(^_^)\r\n(T_T)\r\n");
        WriteBytes("KAO2.DAT", "(^^)/ hello\r\n");
        if (!favourites.isNull()) WriteBytes("OKINIIRI.DAT", favourites);
        SetMode(m_dir.path(), 0555);
        m_before = Listing();
    }
    ~InstalledFolder() { SetMode(m_dir.path(), 0755); }

    QString userFile(const QString& name) const {
        return m_home.path() + "/.local/share/pksm/" + name;
    }
    QString userFolder() const { return m_home.path() + "/.local/share/pksm"; }
    QString home() const { return m_home.path(); }
    // The folder's files and their bytes have not changed.
    bool unchanged() const { return Listing() == m_before; }

private:
    QByteArray Listing() const {
        QByteArray listing;
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
            listing += name.toUtf8() + '=' + ReadBytes(m_dir.file(name)) + '\n';
        return listing;
    }

    ScratchDir m_dir;
    QTemporaryDir m_home;
    ScopedEnvironment m_environment;
    QByteArray m_before;
};

}  // namespace

// A folder the user cannot write (a system-wide install) keeps its files;
// the user's own copies in their home stand in for them.
class TestUserLists : public QObject {
    Q_OBJECT

private slots:
    // No favourites anywhere: no error and no file at start; the first add
    // makes the user's copy.
    void firstAddMakesTheUsersCopy() {
        InstalledFolder folder;
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(lists.Favourites.count(), 0);
        QVERIFY(!QFile::exists(folder.userFile("OKINIIRI.DAT")));

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes(folder.userFile("OKINIIRI.DAT")), QByteArray("(T_T)\r\n"));
        QCOMPARE(QFileInfo(folder.userFolder()).permissions() & 0x0077, 0);  // private
        QVERIFY(folder.unchanged());
    }

    // An administrator's favourites in the folder are where each user starts.
    void startsFromTheFoldersFavourites() {
        InstalledFolder folder("abc\r\n");
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(JoinListText(lists.Favourites), QByteArray("abc\r\n"));
        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(^_^)"));
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes(folder.userFile("OKINIIRI.DAT")), QByteArray("(^_^)\r\nabc\r\n"));

        lists.Favourites.setSelection(lists.Favourites.indexOf("abc"));
        lists.DeleteFavourite();
        QCOMPARE(ReadBytes(folder.userFile("OKINIIRI.DAT")), QByteArray("(^_^)\r\n"));
        QVERIFY(folder.unchanged());

        // The next run reads the user's copy, not the folder's.
        EmoticonLists next;
        QVERIFY(next.LoadAllLists().empty());
        QCOMPARE(JoinListText(next.Favourites), QByteArray("(^_^)\r\n"));
    }

    // A catalogue the user put in their folder is read instead of the
    // folder's; a broken one is named by its whole path.
    void usersOwnCatalogue() {
        InstalledFolder folder;
        QDir().mkpath(folder.userFolder());
        WriteBytes(folder.userFile("KAO2.DAT"), "mine (^o^)\r\n");
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(JoinListText(lists.FacesWithText), QByteArray("mine (^o^)\r\n"));
        QCOMPARE(JoinListText(lists.FacesOnly), QByteArray("(^_^)\r\n(T_T)\r\n"));

        QFile::remove(folder.userFile("KAO2.DAT"));
        QDir().mkdir(folder.userFile("KAO2.DAT"));
        EmoticonLists broken;
        const std::vector<Exception> errors = broken.LoadAllLists();
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0].message(),
                 QStringLiteral("ファイル \"%1\" を開けません (フォルダーです)")
                     .arg(folder.userFile("KAO2.DAT")));
    }

    // Two copies started before the user's copy existed: the second one's
    // save finds the copy the first one made, and keeps its face.
    void twoCopiesShareTheUsersCopy() {
        InstalledFolder folder("abc\r\n");
        EmoticonLists first, second;
        QVERIFY(first.LoadAllLists().empty());
        QVERIFY(second.LoadAllLists().empty());
        first.FacesOnly.setSelection(first.FacesOnly.indexOf("(^_^)"));
        first.AddFavourite(Category::FacesOnly);
        second.FacesOnly.setSelection(second.FacesOnly.indexOf("(T_T)"));
        second.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes(folder.userFile("OKINIIRI.DAT")),
                 QByteArray("(^_^)\r\n(T_T)\r\nabc\r\n"));
        QCOMPARE(JoinListText(second.Favourites), QByteArray("(^_^)\r\n(T_T)\r\nabc\r\n"));
    }

    // A user folder that cannot be written (here: a file stands in its
    // place, which stops root too) gives the usual error, naming the user's
    // file; the change stays in the list.
    void usersFolderCannotBeWritten() {
        InstalledFolder folder;
        QDir().mkpath(folder.home() + "/.local/share");
        WriteBytes(folder.userFolder(), "");
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        try {
            lists.AddFavourite(Category::FacesOnly);
            QFAIL("the add saved into a folder that cannot be written");
        } catch (const Exception& error) {
            QVERIFY2(error.message().contains(folder.userFile("OKINIIRI.DAT")),
                     qPrintable(error.message()));
        }
        QCOMPARE(lists.Favourites.count(), 1);
        QVERIFY(folder.unchanged());
    }

    // An administrator's favourites read only in part (a NUL, or beyond what
    // a list takes) never become the user's copy: the first change is
    // refused, naming the file with the reason, no copy is made, and the
    // face stays in the list. A copy the user makes is then written as usual.
    void partlyReadFavouritesMakeNoCopy_data() {
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<QString>("atStart");  // what loading says
        QTest::addColumn<QString>("refused");

        const QString full =
            QStringLiteral("ファイル \"OKINIIRI.DAT\" の項目をリストにこれ以上追加できません");
        QTest::newRow("a NUL") << QByteArray("abc\r\n\0def\r\n", 12) << QString()
                               << QStringLiteral(
                                      "ファイル \"OKINIIRI.DAT\" を作成できません "
                                      "(ヌル文字のあとに読み込まれない部分があります)");
        QTest::newRow("beyond the limit")
            << QByteArray("abc\r\n") + QByteArray(FaceList::MaxBytes, 'x') << full << full;
    }
    void partlyReadFavouritesMakeNoCopy() {
        QFETCH(QByteArray, favourites);
        QFETCH(QString, atStart);
        QFETCH(QString, refused);
        InstalledFolder folder(favourites);
        favourites.clear();
        EmoticonLists lists;
        QStringList said;
        for (const Exception& error : lists.LoadAllLists()) said << error.message();
        QCOMPARE(said.join(" | "), atStart);
        QCOMPARE(JoinListText(lists.Favourites), QByteArray("abc\r\n"));

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        QCOMPARE(ErrorOf([&] { lists.AddFavourite(Category::FacesOnly); }), refused);
        QVERIFY(!ExistsOrIsLink(folder.userFile("OKINIIRI.DAT")));
        QVERIFY(lists.Favourites.indexOf("(T_T)") >= 0);
        QVERIFY(folder.unchanged());

        QDir().mkpath(folder.userFolder());
        WriteBytes(folder.userFile("OKINIIRI.DAT"), "mine\r\n");
        lists.DeleteFavourite();  // none selected: writes what is unsaved
        QCOMPARE(ReadBytes(folder.userFile("OKINIIRI.DAT")), QByteArray("(T_T)\r\nmine\r\n"));
    }

    // The favourites' place is decided once: a folder made read-only and
    // then writable again meanwhile never sends a save elsewhere, so no face
    // is dropped. While the folder cannot be written the add says so (root
    // writes it all the same); the next change writes every face there.
    // Also as an ordinary user where the tests run as root.
    void folderReadOnlyForAWhile_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("as this user") << false;
        QTest::newRow("as an ordinary user") << true;
    }
    void folderReadOnlyForAWhile() {
        QFETCH(bool, asNobody);
        if (asNobody && ::geteuid() != 0) QSKIP("the tests run as an ordinary user: the row above");
        const bool ordinary = asNobody || ::geteuid() != 0;
        const auto got = RunInChild(
            [] {
                QTemporaryDir top;
                const QString program = top.path() + "/program";
                QDir().mkpath(program);
                ScopedEnvironment environment(Environment{{"HOME", top.path().toUtf8()},
                                                          {"XDG_DATA_HOME", "-"},
                                                          {"XDG_CONFIG_HOME", "-"}});
                QDir::setCurrent(program);
                WriteBytes("KAO1.DAT", "(^_^)\r\n(T_T)\r\n");
                WriteBytes("KAO2.DAT", "");
                WriteBytes("OKINIIRI.DAT", "abc\r\n");
                EmoticonLists lists;
                lists.LoadAllLists();
                QStringList said;
                const auto add = [&](const char* face) {
                    lists.FacesOnly.setSelection(lists.FacesOnly.indexOf(face));
                    said << ErrorOf([&] { lists.AddFavourite(Category::FacesOnly); });
                };
                SetMode(program, 0555);
                add("(T_T)");
                SetMode(program, 0755);
                add("(^_^)");
                said << QString::fromUtf8(JoinListText(lists.Favourites))
                     << QString::fromUtf8(ReadBytes("OKINIIRI.DAT"))
                     << (ExistsOrIsLink(top.path() + "/.local/share/pksm/OKINIIRI.DAT")
                             ? "a user's copy"
                             : "no user's copy");
                return said.join(" | ");
            },
            60, asNobody);
        const QString all = "(^_^)\r\n(T_T)\r\nabc\r\n";
        const QString readOnly = ordinary ? QStringLiteral(
                                                "ファイル \"OKINIIRI.DAT\" を作成できません "
                                                "(アクセスが拒否されました)")
                                          : QString();
        QCOMPARE(got,
                 std::optional(QStringList{readOnly, "", all, all, "no user's copy"}.join(" | ")));
    }

    // Where the folder can be written, the home folder plays no part: stale
    // copies in the user's folder are neither read nor written.
    void writableFolderKeepsItsOwnFiles() {
        ScratchDir dir;
        QTemporaryDir home;
        ScopedEnvironment environment(Environment{
            {"HOME", home.path().toUtf8()}, {"XDG_DATA_HOME", "-"}, {"XDG_CONFIG_HOME", "-"}});
        QDir().mkpath(home.path() + "/.local/share/pksm");
        WriteBytes(home.path() + "/.local/share/pksm/OKINIIRI.DAT", "not mine\r\n");
        WriteBytes(home.path() + "/.local/share/pksm/KAO1.DAT", "not mine\r\n");
        WriteBytes("KAO1.DAT", "(^_^)\r\n");
        WriteBytes("KAO2.DAT", "");
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(JoinListText(lists.FacesOnly), QByteArray("(^_^)\r\n"));
        QCOMPARE(lists.Favourites.count(), 0);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray());  // made empty here, as always

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(^_^)"));
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(^_^)\r\n"));
        QCOMPARE(ReadBytes(home.path() + "/.local/share/pksm/OKINIIRI.DAT"),
                 QByteArray("not mine\r\n"));
    }
};

PKSM_TEST_MAIN_GUILESS(TestUserLists)
#include "test_userlists.moc"
