#include "lists/emoticonlists.h"
#include "lists/listfile.h"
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
