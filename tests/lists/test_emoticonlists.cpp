#include "../support/testfiles.h"
#include "lists/emoticonlists.h"
#include "lists/listfile.h"

#include <QTest>

using namespace pksm;
using namespace testfiles;

namespace {

// Catalogues and favourites as a user might have them; favourites with lone
// LF line ends, so that any rewrite (always CR LF) shows in the bytes.
void WriteUsualFiles() {
    WriteBytes("KAO1.DAT", "(^_^)\r\n\r\n(T_T)\r\nabc\r\n");
    WriteBytes("KAO2.DAT", "ABC\r\n(^^)/ hello\r\n");
    WriteBytes("OKINIIRI.DAT", "abc\n(-_-)\n");
}

int IndexOf(const FaceList& list, QByteArrayView entry) {
    for (int i = 0; i < list.count(); ++i)
        if (list.entryAt(i) == entry) return i;
    return -1;
}

}  // namespace

class TestEmoticonLists : public QObject {
    Q_OBJECT

private slots:
    void loadsAllThree() {
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(lists.FacesOnly.count(), 4);
        QCOMPARE(lists.FacesWithText.count(), 2);
        QCOMPARE(lists.Favourites.count(), 2);
        QCOMPARE(lists.FacesOnly.selection(), -1);
    }

    // Which files are missing, which lists still load, which errors show.
    void loadErrors_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("errorsNaming");
        QTest::addColumn<QList<int>>("counts");  // FacesOnly, FacesWithText, Favourites

        QTest::newRow("no faces-only catalogue")
            << "KAO1.DAT" << QStringList{"KAO1.DAT"} << QList<int>{0, 0, 2};
        QTest::newRow("no faces-with-text catalogue")
            << "KAO2.DAT" << QStringList{"KAO2.DAT"} << QList<int>{4, 0, 2};
        QTest::newRow("no favourites: created empty, silently")
            << "OKINIIRI.DAT" << QStringList{} << QList<int>{4, 2, 0};
    }
    void loadErrors() {
        QFETCH(QString, missing);
        QFETCH(QStringList, errorsNaming);
        QFETCH(QList<int>, counts);
        ScratchDir dir;
        WriteUsualFiles();
        QFile::remove(missing);

        EmoticonLists lists;
        const std::vector<Exception> errors = lists.LoadAllLists();
        QCOMPARE(int(errors.size()), errorsNaming.size());
        for (size_t i = 0; i < errors.size(); ++i)
            QVERIFY2(errors[i].message().contains(errorsNaming[int(i)]),
                     qPrintable(errors[i].message()));
        QCOMPARE((QList<int>{lists.FacesOnly.count(), lists.FacesWithText.count(),
                             lists.Favourites.count()}),
                 counts);
        QVERIFY(QFile::exists("OKINIIRI.DAT"));
        if (missing == "OKINIIRI.DAT") QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray());
    }

    void addAfterMissingCatalogueKeepsEarlierFavourites() {
        ScratchDir dir;
        WriteUsualFiles();
        QFile::remove("KAO2.DAT");
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.FacesOnly.setSelection(IndexOf(lists.FacesOnly, "(^_^)"));
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n(^_^)\r\nabc\r\n"));
    }

    // What "追加" does for each category and selection; `after` is the
    // favourites file afterwards (unchanged means not rewritten).
    void addFavourite_data() {
        QTest::addColumn<Category>("category");
        QTest::addColumn<QByteArray>("selected");  // entry of the category's catalogue, or none
        QTest::addColumn<QByteArray>("after");

        const QByteArray unchanged = "abc\n(-_-)\n";
        QTest::newRow("faces-only entry added") << Category::FacesOnly << QByteArray("(T_T)")
                                                << QByteArray("(-_-)\r\n(T_T)\r\nabc\r\n");
        QTest::newRow("faces-with-text entry added")
            << Category::FacesWithText << QByteArray("(^^)/ hello")
            << QByteArray("(-_-)\r\n(^^)/ hello\r\nabc\r\n");
        QTest::newRow("exact duplicate: nothing")
            << Category::FacesOnly << QByteArray("abc") << unchanged;
        QTest::newRow("differs in case only: added beside it")
            << Category::FacesWithText << QByteArray("ABC")
            << QByteArray("(-_-)\r\nabc\r\nABC\r\n");
        QTest::newRow("empty entry: nothing") << Category::FacesOnly << QByteArray("") << unchanged;
        QTest::newRow("no selection: nothing") << Category::FacesOnly << QByteArray() << unchanged;
        QTest::newRow("favourites category: nothing")
            << Category::Favourites << QByteArray("abc") << unchanged;
        QTest::newRow("no category: nothing") << Category::None << QByteArray() << unchanged;
    }
    void addFavourite() {
        QFETCH(Category, category);
        QFETCH(QByteArray, selected);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        lists.LoadAllLists();
        FaceList* source = lists.listOf(category);
        if (source && !selected.isNull()) source->setSelection(IndexOf(*source, selected));
        lists.Favourites.setSelection(IndexOf(lists.Favourites, "abc"));

        lists.AddFavourite(category);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), after);
        QCOMPARE(JoinListText(lists.Favourites).size(),
                 after.size() + (after.contains('\r') ? 0 : 2));
        // Both selections stay on their entries.
        QCOMPARE(CurrentEntry(lists.Favourites), QByteArray("abc"));
        if (source && !selected.isNull()) QCOMPARE(CurrentEntry(*source), selected);
    }

    void deleteFavourite_data() {
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("removes the selected one")
            << QByteArray("a\nb\n") << 1 << QByteArray("a\r\n");
        QTest::newRow("one of two equal entries")
            << QByteArray("x\nx\ny\n") << 0 << QByteArray("x\r\ny\r\n");
        QTest::newRow("the last one leaves 0 bytes") << QByteArray("a\n") << 0 << QByteArray();
        QTest::newRow("no selection: nothing") << QByteArray("a\n") << -1 << QByteArray("a\n");
        QTest::newRow("empty entry: nothing") << QByteArray("\na\n") << 0 << QByteArray("\na\n");
    }
    void deleteFavourite() {
        QFETCH(QByteArray, favourites);
        QFETCH(int, selected);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        WriteUsualFiles();
        WriteBytes("OKINIIRI.DAT", favourites);
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.Favourites.setSelection(selected);
        lists.DeleteFavourite();
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), after);
        if (after != favourites) QCOMPARE(lists.Favourites.selection(), -1);
    }

    void readOnlyFavouritesKeepTheAddInMemory() {
        ScratchDir dir;
        WriteUsualFiles();
        MakeReadOnly("OKINIIRI.DAT");
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.FacesOnly.setSelection(IndexOf(lists.FacesOnly, "(T_T)"));
        QVERIFY_THROWS_EXCEPTION(Exception, lists.AddFavourite(Category::FacesOnly));
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
        QVERIFY(IndexOf(lists.Favourites, "(T_T)") >= 0);
    }

    // Favourites that could not be read at start are never overwritten by
    // the incomplete list; the file is left alone and no message shows then.
    void unreadFavouritesAreNeverOverwritten() {
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        {
            LockHolder writer(dir.file("OKINIIRI.DAT"), LOCK_EX);
            QVERIFY(writer.locked());
            QVERIFY(lists.LoadAllLists().empty());
        }
        QCOMPARE(lists.Favourites.count(), 0);
        lists.FacesOnly.setSelection(IndexOf(lists.FacesOnly, "(T_T)"));
        try {
            lists.AddFavourite(Category::FacesOnly);
            QFAIL("favourites that were never read got overwritten");
        } catch (const Exception& error) {
            QVERIFY2(error.message().contains("OKINIIRI.DAT"), qPrintable(error.message()));
        }
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
    }
};

QTEST_GUILESS_MAIN(TestEmoticonLists)
#include "test_emoticonlists.moc"
