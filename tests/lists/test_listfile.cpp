/*
 * Tests how list files are cut into lines, read sorted, written back with CR LF, and refused when
 * they cannot be opened, locked or written, in each case leaving the list and the file as they
 * were. A read goes through either ReadListFile or PrefetchListFiles followed by
 * ReadPrefetchedListFile, and ReadCatalogue picks between them so that one case checks both paths.
 * Cases that could hang or grow without bound, such as FIFOs and huge sparse files, run through
 * RunInChild, and its optional string result is compared with the expected text. Each test works
 * in a fresh ScratchDir, named by relative paths.
 */
#include "errors/exception.h"
#include "files/sharedfile.h"
#include "lists/facelist.h"
#include "lists/listfile.h"
#include "lists/listprefetch.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QTest>

using namespace pksm;
using namespace pksmtest;

using Entries = QList<QByteArray>;

namespace {

// KAO1.DAT into `list`, read as at start (ahead, on another thread) or later.
void ReadCatalogue(FaceList& list, bool prefetched) {
    // The prefetch must be asked for before ReadPrefetchedListFile, which then takes whatever the
    // prefetch got for that name, errors included.
    if (!prefetched) return ReadListFile(list, "KAO1.DAT");
    PrefetchListFiles({"KAO1.DAT"});
    ReadPrefetchedListFile(list, "KAO1.DAT");
}

}  // namespace

class TestListFile : public QObject {
    Q_OBJECT

private slots:
    void cutsLines_data() {
        QTest::addColumn<QByteArray>("text");
        // ForEachListLine reports offsets as they lie in the text, so entries here are unsorted,
        // unlike a read into a FaceList.
        QTest::addColumn<Entries>("entries");  // in file order

        // A QByteArray built from a bare char pointer stops at the first NUL, so cases holding a
        // NUL give their length explicitly.
        const auto bytes = [](const char* s, int n) { return QByteArray(s, n); };
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << Entries{"a", "b"};
        QTest::newRow("lf") << QByteArray("a\nb\n") << Entries{"a", "b"};
        QTest::newRow("cr") << QByteArray("a\rb\r") << Entries{"a", "b"};
        // Only CR LF counts as a single line end, so "a\n\rb" has two ends in a row and cuts into
        // "a", "", "b".
        QTest::newRow("lf cr gives an empty line") << QByteArray("a\n\rb") << Entries{"a", "", "b"};
        QTest::newRow("cr cr gives an empty line") << QByteArray("a\r\rb") << Entries{"a", "", "b"};
        QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n") << Entries{"a", "", "b"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << Entries{"a", "b"};
        // One CR LF yields one empty entry, while an empty text yields none at all.
        QTest::newRow("one crlf") << QByteArray("\r\n") << Entries{""};
        QTest::newRow("empty file") << QByteArray() << Entries{};
        // A NUL ends the whole text, not just its line: "ab\0c\r\nd" gives only "ab", and "d" is
        // never reached.
        QTest::newRow("nul inside a line") << bytes("ab\0c\r\nd\r\n", 8) << Entries{"ab"};
        QTest::newRow("nul at a line start") << bytes("a\r\n\0b\r\n", 7) << Entries{"a"};
        QTest::newRow("nul first") << bytes("\0a\r\n", 4) << Entries{};
        QTest::newRow("spaces and tabs belong") << QByteArray(" a \t\r\n") << Entries{" a \t"};
        // A trailing CR ends the last line and opens no empty entry after it.
        QTest::newRow("cr at the very end") << QByteArray("a\r") << Entries{"a"};
        // No trail byte of code page 932 is CR, LF or NUL: "表" (95 5C) stays whole.
        QTest::newRow("double-byte")
            << QByteArray("\x95\x5c\r\n\x82\xa0") << Entries{"\x95\x5c", "\x82\xa0"};
    }
    void cutsLines() {
        QFETCH(QByteArray, text);
        QFETCH(Entries, entries);
        Entries cut;
        // Returning true asks for the next line; every line is collected here.
        ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
            cut.append(text.mid(offset, length));
            return true;
        });
        QCOMPARE(cut, entries);
    }

    void readsSortedAndWritesCrLf() {
        ScratchDir dir;
        // LF, then LF CR (an empty line), then a last line without an end give 4 entries that sort
        // to "", "a", "b", "c".
        WriteBytes("KAO1.DAT", "b\na\n\rc");
        FaceList list;
        ReadListFile(list, "KAO1.DAT");
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.entryAt(0), QByteArrayView(""));
        QCOMPARE(list.entryAt(1), QByteArrayView("a"));

        // Every entry, the last included, is followed by CR LF, and reading the written file back
        // joins to the same bytes.
        FileRewrite("OUT.DAT").replace(JoinListText(list));
        QCOMPARE(ReadBytes("OUT.DAT"), QByteArray("\r\na\r\nb\r\nc\r\n"));
        FaceList again;
        ReadListFile(again, "OUT.DAT");
        QCOMPARE(JoinListText(again), JoinListText(list));
    }

    // An empty list joins to no bytes, so the old file is replaced by an empty one rather than by
    // a lone CR LF.
    void emptyListWritesNoBytes() {
        ScratchDir dir;
        WriteBytes("OUT.DAT", "old\r\n");
        FaceList list;
        FileRewrite("OUT.DAT").replace(JoinListText(list));
        QCOMPARE(ReadBytes("OUT.DAT"), QByteArray());
    }

    void keepsLongLinesWhole() {
        ScratchDir dir;
        // "short" sorts before 100000 'x' bytes since 's' comes before 'x', so the long line is
        // entry 1 and is written second.
        const QByteArray longLine(100000, 'x');
        WriteBytes("KAO1.DAT", longLine + "\r\nshort\r\n");
        FaceList list;
        ReadListFile(list, "KAO1.DAT");
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.entryAt(1), QByteArrayView(longLine));
        FileRewrite("OUT.DAT").replace(JoinListText(list));
        QCOMPARE(ReadBytes("OUT.DAT"), "short\r\n" + longLine + "\r\n");
    }

    // Opening fails before the list is touched, so its one earlier entry survives the thrown
    // error.
    void openFailureNamesFileAndKeepsList() {
        ScratchDir dir;
        FaceList list;
        list.insert("kept");
        try {
            ReadListFile(list, "KAO1.DAT");
            QFAIL("a missing file was read");
        } catch (const Exception& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("ファイル \"KAO1.DAT\" を開けません (ファイルが見つかりません)"));
        }
        QCOMPARE(list.count(), 1);
    }

    // A catalogue that is no regular file fails as a missing one does, with
    // its own reason, at once: also when it was read ahead at start, where a
    // FIFO used to keep the program from ever starting. Each runs in a child
    // with a deadline and a memory limit.
    void notRegularCatalogue_data() {
        QTest::addColumn<Special>("kind");
        QTest::addColumn<bool>("prefetched");
        for (const bool prefetched : {false, true}) {
            const char* how = prefetched ? "read ahead" : "read";
            for (const auto& [name, kind, rewritable] : NotRegularKinds())
                QTest::addRow("%s, %s", name, how) << kind << prefetched;
        }
    }
    void notRegularCatalogue() {
        QFETCH(Special, kind);
        QFETCH(bool, prefetched);
        ScratchDir dir;
        // Some kinds cannot be made on every machine; those rows are skipped rather than failed.
        if (!MakeSpecial(dir.file("KAO1.DAT"), kind)) QSKIP("this machine cannot make one here");
        const auto got = RunInChild([prefetched] {
            FaceList list;
            list.insert("kept");
            try {
                ReadCatalogue(list, prefetched);
            } catch (const Exception& error) {
                // The joined list is appended to the message, so "kept\r\n" shows the earlier
                // entry survived the failed read.
                return error.message() + " " + QString::fromLatin1(JoinListText(list));
            }
            return QStringLiteral("read");
        });
        QCOMPARE(
            got,
            std::optional(QStringLiteral(
                "ファイル \"KAO1.DAT\" を開けません (通常のファイルではありません) kept\r\n")));
    }

    // Files beyond what a list takes: the list keeps the entries before the
    // first that does not fit and the error names the file; no more than the
    // limit is read, so huge and sparse files cost no more than one at the
    // limit. A NUL ends the text before any limit counts. Each runs in a
    // child with a deadline and a memory limit, read and read ahead.
    void beyondTheLimits_data() {
        QTest::addColumn<QByteArray>("head");  // the file's first bytes
        QTest::addColumn<qint64>("size");      // sparse up to this size
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("full");

        const qint64 limit = FaceList::MaxBytes;
        const int entries = FaceList::MaxEntries;
        // Each such line is 1022 bytes plus CR LF, 1024 in all, and atTheLimit repeats it limit /
        // 1024 times.
        const QByteArray kilobyteLine = QByteArray(1022, 'x') + "\r\n";
        const QByteArray atTheLimit = kilobyteLine.repeated(limit / 1024);
        const QByteArray tenKilobyteLine = QByteArray(10240, 'y') + "\r\n";
        // Each line is 10242 bytes; two more lines than fit in the limit are written, and the read
        // should keep the limit / 10242 whole lines before the truncate below extends the file
        // sparsely to 10 GiB.
        const QByteArray tenKilobyteLines = tenKilobyteLine.repeated(limit / 10242 + 2);
        const QByteArray longLine(50 << 20, 'a');
        // Expected outcomes: a last line whose LF lies one byte beyond the limit is still counted
        // yet the list is reported full; a 50 MB line without an end gives no entry; MaxEntries
        // empty lines fit exactly while 5 million overflow; a sparse tail reads as NUL bytes,
        // which end the text quietly, so 64 GiB gives nothing and the face before 8 GiB gives one
        // entry.
        struct Case {
            const char* name;
            QByteArray head;
            qint64 size;
            int count;
            bool full;
        } cases[] = {
            {"text at the byte limit", atTheLimit, 0, int(limit / 1024), false},
            {"one byte beyond it", atTheLimit + "z", 0, int(limit / 1024), true},
            {"an empty line beyond it", atTheLimit + "\n", 0, int(limit / 1024), true},
            {"the LF of a last CR LF beyond it", atTheLimit.chopped(2) + "z\r\n", 0,
             int(limit / 1024), true},
            {"10 KB lines, 10 GiB", tenKilobyteLines, qint64(10) << 30, int(limit / 10242), true},
            {"one line of 50 MB", longLine, 0, 0, true},
            {"as many empty lines as it takes", QByteArray(entries, '\n'), 0, entries, false},
            {"5 million empty lines", QByteArray(5000000, '\n'), 0, entries, true},
            {"64 GiB sparse", QByteArray(), qint64(64) << 30, 0, false},
            {"a face, then 8 GiB sparse", "(^_^)\r\n", qint64(8) << 30, 1, false},
        };
        for (const Case& row : cases)
            QTest::newRow(row.name) << row.head << row.size << row.count << row.full;
    }
    void beyondTheLimits() {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(bool, full);
        ScratchDir dir;
        WriteBytes("KAO1.DAT", head);
        // Truncating past the end adds a hole of zero bytes without writing them.
        if (size > 0) QVERIFY(::truncate("KAO1.DAT", size) == 0);
        // The head may be 50 MB; it is dropped before the reads since only its file copy is
        // needed.
        head.clear();
        const QString expected =
            QString::number(count) +
            (full ? QStringLiteral(" ファイル \"KAO1.DAT\" の項目をリストにこれ以上追加できません")
                  : QString());
        // Both read paths must give the same count and the same message for each file.
        for (const bool prefetched : {false, true}) {
            const auto got = RunInChild(
                [prefetched] {
                    FaceList list;
                    QString message;
                    try {
                        ReadCatalogue(list, prefetched);
                    } catch (const Exception& error) {
                        message = " " + error.message();
                    }
                    return QString::number(list.count()) + message;
                },
                60);
            QCOMPARE(got, std::optional(expected));
        }
    }

    void readFailsWhileAnotherProgramWrites() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "a\r\n");
        // While another holder keeps an exclusive lock, the read throws and the list stays empty.
        LockHolder writer(dir.file("KAO1.DAT"), LOCK_EX);
        QVERIFY(writer.locked());
        FaceList list;
        QVERIFY_THROWS_EXCEPTION(Exception, ReadListFile(list, "KAO1.DAT"));
        QCOMPARE(list.count(), 0);
    }

    void readSharesWithOtherReaders() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "a\r\n");
        // A shared lock held elsewhere does not stop the read.
        LockHolder reader(dir.file("KAO1.DAT"), LOCK_SH);
        QVERIFY(reader.locked());
        FaceList list;
        ReadListFile(list, "KAO1.DAT");
        QCOMPARE(list.count(), 1);
    }

    // A file being read by another program, or read-only, cannot be
    // replaced; it keeps its bytes and the error names it.
    void writeRefusals_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("held by a reader")
            << false
            << QStringLiteral(
                   "ファイル \"OKINIIRI.DAT\" を作成できません (ほかのプログラムが使用中です)");
        QTest::newRow("read-only")
            << true
            << QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (読み取り専用です)");
    }
    void writeRefusals() {
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        ScratchDir dir;
        WriteBytes("OKINIIRI.DAT", "old\r\n");
        // The lock holder lives until the end of the test, so the shared lock is held throughout
        // the rewrite attempt.
        std::unique_ptr<LockHolder> reader;
        if (readOnly)
            MakeReadOnly("OKINIIRI.DAT");
        else
            reader = std::make_unique<LockHolder>(dir.file("OKINIIRI.DAT"), LOCK_SH);

        FaceList list;
        list.insert("new");
        try {
            FileRewrite("OKINIIRI.DAT").replace(JoinListText(list));
            QFAIL("the file was replaced");
        } catch (const Exception& error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("old\r\n"));
        // A refused rewrite leaves no temporary file beside the original.
        QCOMPARE(QDir().entryList(QDir::Files), QStringList{"OKINIIRI.DAT"});
    }

    // A prefetched catalogue is what the next read of that file gets, once,
    // errors included; a read from another folder reads afresh. The prefetch
    // reads the folder that was current when it was asked for, however soon
    // the directory changes after it.
    void prefetchedRead() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "b\r\na\r\n");
        // KAO2.DAT does not exist; its failure is kept by the prefetch and given at the read.
        PrefetchListFiles({"KAO1.DAT", "KAO2.DAT"});
        QDir().mkdir("other");
        WriteBytes("other/KAO1.DAT", "elsewhere\r\n");

        FaceList list;
        // The prefetch belongs to the scratch folder, so a read from "other" finds nothing
        // prefetched there and reads that folder's own file.
        QDir::setCurrent("other");
        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("elsewhere\r\n"));
        QDir::setCurrent("..");

        // Back in the scratch folder the prefetched result is still there, read before the file
        // changes and sorted to "a", "b".
        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("a\r\nb\r\n"));
        WriteBytes("KAO1.DAT", "changed\r\n");
        // The prefetched result was used up by the previous read, so this one reads the changed
        // file afresh.
        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("changed\r\n"));

        try {
            ReadPrefetchedListFile(list, "KAO2.DAT");
            QFAIL("a missing file was read");
        } catch (const Exception& error) {
            // Named as it was asked for, not by the path the prefetch resolved.
            QVERIFY2(error.message().contains("\"KAO2.DAT\""), qPrintable(error.message()));
        }
        // The failed read leaves the list holding what the last good read put there.
        QCOMPARE(JoinListText(list), QByteArray("changed\r\n"));
    }

    void fullDiskKeepsOldFile() {
        TinyDisk disk(64);
        if (!disk.mounted()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        const QString file = disk.path() + "/OKINIIRI.DAT";
        WriteBytes(file, "old\r\n");
        FaceList list;
        // One entry of 200 KiB, large enough that the rewrite runs out of space on the small disk.
        list.insert(QByteArray(200 * 1024, 'x'));
        try {
            FileRewrite(file).replace(JoinListText(list));
            QFAIL("a full disk was not reported");
        } catch (const Exception& error) {
            QCOMPARE(error.message(), QStringLiteral("ファイル \"%1\" に書き込めません "
                                                     "(ディスクの空き容量が足りません)")
                                          .arg(file));
        }
        QCOMPARE(ReadBytes(file), QByteArray("old\r\n"));
        // The old bytes survive and no partly written file is left beside them.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"OKINIIRI.DAT"});
    }
};

PKSM_TEST_MAIN_GUILESS(TestListFile)
#include "test_listfile.moc"
