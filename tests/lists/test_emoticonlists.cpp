#include "lists/emoticonlists.h"
#include "lists/listfile.h"
#include "pksmtest/errorof.h"
#include "pksmtest/lists.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using namespace pksm;
using namespace pksmtest;

namespace {

// Catalogues and favourites as a user might have them; favourites with lone
// LF line ends, so that any rewrite (always CR LF) shows in the bytes.
void WriteUsualFiles() {
    WriteBytes("KAO1.DAT", "(^_^)\r\n\r\n(T_T)\r\nabc\r\n");
    WriteBytes("KAO2.DAT", "ABC\r\n(^^)/ hello\r\n");
    WriteBytes("OKINIIRI.DAT", "abc\n(-_-)\n");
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

    // UTF-8 favourites still being sorted already hold "（＾＿＾）": adding
    // the same face from a code-page-932 catalogue adds nothing, and leaves
    // the file as it is.
    void addOfAFaceTheSortingFavouritesHold() {
        ScratchDir dir;
        WriteUsualFiles();
        WriteBytes("KAO1.DAT", QStringEncoder("windows-31j").encode(u"（＾＿＾）\r\n"));
        QByteArray favourites;
        for (int i = 0; i < 20000; ++i)
            favourites += (QStringLiteral("顔") + QString::number(i)).toUtf8() + "\r\n";
        favourites += QStringLiteral("（＾＿＾）").toUtf8() + "\r\n";
        WriteBytes("OKINIIRI.DAT", favourites);
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QVERIFY(lists.Favourites.sorting());
        lists.FacesOnly.setSelection(0);
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(lists.Favourites.count(), 20001);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), favourites);
    }

    void addAfterMissingCatalogueKeepsEarlierFavourites() {
        ScratchDir dir;
        WriteUsualFiles();
        QFile::remove("KAO2.DAT");
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(^_^)"));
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
        if (source && !selected.isNull()) source->setSelection(source->indexOf(selected));
        lists.Favourites.setSelection(lists.Favourites.indexOf("abc"));

        lists.AddFavourite(category);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), after);
        // The list shows what the file holds, sorted; a file left alone is
        // the one read at start.
        QCOMPARE(JoinListText(lists.Favourites),
                 after.contains('\r') ? after : QByteArray("(-_-)\r\nabc\r\n"));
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
        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        QVERIFY_THROWS_EXCEPTION(Exception, lists.AddFavourite(Category::FacesOnly));
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
        QVERIFY(lists.Favourites.indexOf("(T_T)") >= 0);
    }

    // Favourites that could not be read at start are never overwritten by
    // the incomplete list: the first add reads them again, under the lock it
    // writes them with, and adds to what they hold. While they still cannot
    // be read the add is refused and the file left alone.
    void unreadFavouritesAreReadAgainAtTheFirstSave_data() {
        QTest::addColumn<bool>("stillLocked");
        QTest::newRow("readable by then") << false;
        QTest::newRow("still written by another program") << true;
    }
    void unreadFavouritesAreReadAgainAtTheFirstSave() {
        QFETCH(bool, stillLocked);
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        auto writer = std::make_unique<LockHolder>(dir.file("OKINIIRI.DAT"), LOCK_EX);
        QVERIFY(writer->locked());
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(lists.Favourites.count(), 0);
        if (!stillLocked) writer.reset();

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        if (stillLocked) {
            try {
                lists.AddFavourite(Category::FacesOnly);
                QFAIL("favourites that were never read got overwritten");
            } catch (const Exception& error) {
                QCOMPARE(error.message(),
                         QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません "
                                        "(ほかのプログラムが使用中です)"));
            }
            QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
            return;
        }
        lists.AddFavourite(Category::FacesOnly);
        const QByteArray all = "(-_-)\r\n(T_T)\r\nabc\r\n";
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), all);
        QCOMPARE(JoinListText(lists.Favourites), all);
    }

    // A list file that is no regular file: loading goes on as for a missing
    // one, at once. A catalogue shows its error; favourites are passed over
    // in silence, and an add is then refused rather than replacing them or
    // writing through them. Each runs in a child with a deadline and a memory
    // limit.
    void notRegularFilesAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Special>("kind");
        QTest::addColumn<QString>("expected");

        const QString kao1 =
            "ファイル \"KAO1.DAT\" を開けません (通常のファイルではありません); 0 0 2";
        const QString kao2 =
            "ファイル \"KAO2.DAT\" を開けません (通常のファイルではありません); 4 0 2";
        const QString favourites =
            "4 2 0; ファイル \"OKINIIRI.DAT\" を作成できません (通常のファイルではありません)";
        for (const auto& [name, kind, rewritable] : NotRegularKinds()) {
            QTest::addRow("KAO1.DAT %s", name) << "KAO1.DAT" << kind << kao1;
            QTest::addRow("KAO2.DAT %s", name) << "KAO2.DAT" << kind << kao2;
            if (rewritable)
                QTest::addRow("OKINIIRI.DAT %s", name) << "OKINIIRI.DAT" << kind << favourites;
        }
    }
    void notRegularFilesAtStart() {
        QFETCH(QString, file);
        QFETCH(Special, kind);
        QFETCH(QString, expected);
        ScratchDir dir;
        WriteUsualFiles();
        QFile::remove(file);
        if (!MakeSpecial(dir.file(file), kind)) QSKIP("this machine cannot make one here");
        const mode_t kindBefore = KindOf(file);

        const auto got = RunInChild([] {
            EmoticonLists lists;
            QStringList said;
            for (const Exception& error : lists.LoadAllLists()) said.append(error.message());
            said.append(QStringLiteral("%1 %2 %3")
                            .arg(lists.FacesOnly.count())
                            .arg(lists.FacesWithText.count())
                            .arg(lists.Favourites.count()));
            lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
            try {
                lists.AddFavourite(Category::FacesOnly);
            } catch (const Exception& error) {
                said.append(error.message());
            }
            return said.join("; ");
        });
        QCOMPARE(got, std::optional(expected));
        QCOMPARE(KindOf(file), kindBefore);
    }

    // What follows a NUL in the favourites file is never read, so a save
    // that replaced the file would lose it: the save is refused with the
    // reason, the file keeps every byte, and the face stays in the list to
    // be saved once the file has been mended. That holds for a NUL read at
    // start and for one another program wrote meanwhile.
    void nulInFavouritesIsNeverOverwritten_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("read at start") << true;
        QTest::newRow("written meanwhile") << false;
    }
    void nulInFavouritesIsNeverOverwritten() {
        QFETCH(bool, atStart);
        const QByteArray withNul("abc\0def\r\n(^_^)\r\n\0\r\nxyz\r\n", 22);
        ScratchDir dir;
        WriteUsualFiles();
        if (atStart) WriteBytes("OKINIIRI.DAT", withNul);
        EmoticonLists lists;
        lists.LoadAllLists();
        if (!atStart) WriteBytes("OKINIIRI.DAT", withNul);

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                lists.AddFavourite(Category::FacesOnly);
                QFAIL("the bytes after the NUL were overwritten");
            } catch (const Exception& error) {
                QCOMPARE(error.message(),
                         QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません "
                                        "(ヌル文字のあとに読み込まれない部分があります)"));
            }
            QCOMPARE(ReadBytes("OKINIIRI.DAT"), withNul);
            QVERIFY(lists.Favourites.indexOf("(T_T)") >= 0);
        }

        WriteBytes("OKINIIRI.DAT", "abc\r\ndef\r\n");  // mended by hand
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(T_T)\r\nabc\r\ndef\r\n"));
    }

    // Favourites near a list's limits are never cut, nor written as a file
    // that reading would cut. An add that would cross a limit is refused,
    // naming the file, and the file keeps every entry; a delete then writes
    // every other one, or is refused too while the file as written would
    // still be too long; the next start reads the file whole. Each as the
    // favourites read at start and as another program wrote them meanwhile.
    void changesAtTheLimits_data() {
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<int>("count");  // the entries they hold
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<Category>("category");  // of the face added
        QTest::addColumn<QString>("addError");
        QTest::addColumn<QString>("deleteError");

        const qsizetype limit = FaceList::MaxBytes;
        const QString full =
            QStringLiteral("ファイル \"OKINIIRI.DAT\" の項目をリストにこれ以上追加できません");
        const QString tooLong =
            QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (ファイルが大きすぎます)");
        const QByteArray atLimit = QByteArray(limit - 4 - 9, 'x') + "\r\n(-_-)\r\n";
        for (const bool atStart : {true, false}) {
            const char* when = atStart ? "at start" : "meanwhile";
            // The face that code page 932 lacks would make them UTF-8.
            QTest::addRow("code page 932, too long as UTF-8, %s", when)
                << LinesLongerInUtf8(limit + 4000000) << 1043 << atStart << Category::FacesWithText
                << full << QString();
            QTest::addRow("4 bytes short of the limit, %s", when)
                << atLimit << 2 << atStart << Category::FacesOnly << full << QString();
            QTest::addRow("LF lines too long with CR LF, %s", when)
                << LfLines(limit + 20) << 21 << atStart << Category::FacesOnly << full << tooLong;
            QTest::addRow("LF lines at the limit with CR LF and the face, %s", when)
                << LfLines(limit - 7) << 21 << atStart << Category::FacesOnly << QString()
                << QString();
        }
    }
    void changesAtTheLimits() {
        QFETCH(QByteArray, favourites);
        QFETCH(int, count);
        QFETCH(bool, atStart);
        QFETCH(Category, category);
        QFETCH(QString, addError);
        QFETCH(QString, deleteError);
        ScratchDir dir;
        WriteUsualFiles();
        WriteBytes("KAO2.DAT", "\xEF\xBB\xBF" + QString::fromUtf16(u"ʕ•ᴥ•ʔ").toUtf8() + "\r\n");
        if (atStart) WriteBytes("OKINIIRI.DAT", favourites);
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        if (!atStart) WriteBytes("OKINIIRI.DAT", favourites);
        favourites.clear();
        const QByteArray before = ReadBytes("OKINIIRI.DAT");

        FaceList& source = *lists.listOf(category);
        source.setSelection(category == Category::FacesOnly ? source.indexOf("(T_T)") : 0);
        QCOMPARE(ErrorOf([&] { lists.AddFavourite(category); }), addError);
        const QByteArray added = ReadBytes("OKINIIRI.DAT");
        if (addError.isEmpty()) {
            QCOMPARE(added.size(), FaceList::MaxBytes);
            ++count;
        } else {
            QVERIFY(added == before);
        }

        lists.Favourites.setSelection(0);
        QCOMPARE(ErrorOf([&] { lists.DeleteFavourite(); }), deleteError);
        if (deleteError.isEmpty())
            --count;
        else
            QVERIFY(ReadBytes("OKINIIRI.DAT") == added);

        EmoticonLists next;
        QVERIFY(next.LoadAllLists().empty());
        QCOMPARE(next.Favourites.count(), count);
    }

    // A change whose save failed stays unsaved until a save goes through:
    // the next command writes it, also an add of a face already listed and a
    // delete with none selected, and also when another copy changed the
    // file meanwhile (its changes are kept too). Without unsaved changes
    // such commands write nothing.
    void unsavedChangesAreWrittenByTheNextCommand_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("changedElsewhere");
        QTest::addColumn<QByteArray>("after");

        const QByteArray kept = "(-_-)\r\n(T_T)\r\n";
        const QByteArray merged = "(-_-)\r\n(T_T)\r\nzzz\r\n";
        QTest::newRow("add of the same face") << "same" << false << kept;
        QTest::newRow("add of another face")
            << "other" << false << QByteArray("(-_-)\r\n(^_^)\r\n(T_T)\r\n");
        QTest::newRow("add with nothing chosen") << "none" << false << kept;
        QTest::newRow("delete with none selected") << "delete" << false << kept;
        QTest::newRow("add of the same face, file changed by another copy")
            << "same" << true << merged;
        QTest::newRow("delete with none selected, file changed by another copy")
            << "delete" << true << merged;
    }
    void unsavedChangesAreWrittenByTheNextCommand() {
        QFETCH(QString, next);
        QFETCH(bool, changedElsewhere);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        {
            LockHolder writer(dir.file("OKINIIRI.DAT"), LOCK_EX);
            QVERIFY(writer.locked());
            QVERIFY_THROWS_EXCEPTION(Exception, lists.AddFavourite(Category::FacesOnly));
            QVERIFY(lists.hasUnsavedFavourites());
            // Failing again while the file is still held: two unsaved changes.
            lists.Favourites.setSelection(lists.Favourites.indexOf("abc"));
            QVERIFY_THROWS_EXCEPTION(Exception, lists.DeleteFavourite());
        }
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
        if (changedElsewhere) WriteBytes("OKINIIRI.DAT", "abc\r\n(-_-)\r\nzzz\r\n");

        if (next == "other") lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(^_^)"));
        if (next == "none") lists.FacesOnly.setSelection(-1);
        if (next == "delete")
            lists.DeleteFavourite();
        else
            lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), after);
        QCOMPARE(JoinListText(lists.Favourites), after);
        QVERIFY(!lists.hasUnsavedFavourites());

        // Saved: the same commands now leave the file alone.
        WriteBytes("OKINIIRI.DAT", "by hand\r\n");
        lists.AddFavourite(Category::FacesOnly);
        lists.DeleteFavourite();
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("by hand\r\n"));
    }

    // With no other copy writing, a save writes the list in memory: the file
    // holds exactly its text, and the list is never filled again (the
    // drop-down keeps its place and its selection).
    void withoutAnotherWriterTheListIsWrittenAsItStands() {
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        lists.LoadAllLists();
        lists.Favourites.waitForSort();  // the sorted file is taken in once, after loading
        QSignalSpy refills(&lists.Favourites, &QAbstractItemModel::modelReset);
        lists.Favourites.setSelection(lists.Favourites.indexOf("abc"));
        for (const QByteArray face : {"(T_T)", "(^_^)"}) {
            lists.FacesOnly.setSelection(lists.FacesOnly.indexOf(face));
            lists.AddFavourite(Category::FacesOnly);
            QCOMPARE(ReadBytes("OKINIIRI.DAT"), JoinListText(lists.Favourites));
            QCOMPARE(CurrentEntry(lists.Favourites), QByteArray("abc"));
        }
        lists.DeleteFavourite();
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n(^_^)\r\n(T_T)\r\n"));
        QCOMPARE(JoinListText(lists.Favourites), ReadBytes("OKINIIRI.DAT"));
        QCOMPARE(refills.count(), 0);
    }

    // The help makes the program's folder current; the favourites there are
    // another file, written from the list in memory as it stands, never
    // merged with what this copy read elsewhere.
    void afterAChangeOfFolderTheListIsWrittenThere() {
        ScratchDir dir;
        WriteUsualFiles();
        EmoticonLists lists;
        lists.LoadAllLists();
        QDir().mkdir("program");
        WriteBytes("program/OKINIIRI.DAT", "other\r\n");
        QDir::setCurrent("program");

        lists.FacesOnly.setSelection(lists.FacesOnly.indexOf("(T_T)"));
        lists.AddFavourite(Category::FacesOnly);
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("(-_-)\r\n(T_T)\r\nabc\r\n"));
        QCOMPARE(ReadBytes("../OKINIIRI.DAT"), QByteArray("abc\n(-_-)\n"));
        QDir::setCurrent("..");
    }
};

PKSM_TEST_MAIN_GUILESS(TestEmoticonLists)
#include "test_emoticonlists.moc"
