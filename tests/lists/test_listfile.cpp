#include "lists/facelist.h"
#include "lists/listfile.h"
#include "lists/listprefetch.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "platform/exception.h"

#include <QTest>

using namespace pksm;
using namespace pksmtest;

using Entries = QList<QByteArray>;

class TestListFile : public QObject {
    Q_OBJECT

private slots:
    void cutsLines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Entries>("entries");  // in file order

        const auto bytes = [](const char* s, int n) { return QByteArray(s, n); };
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << Entries{"a", "b"};
        QTest::newRow("lf") << QByteArray("a\nb\n") << Entries{"a", "b"};
        QTest::newRow("cr") << QByteArray("a\rb\r") << Entries{"a", "b"};
        QTest::newRow("lf cr gives an empty line") << QByteArray("a\n\rb") << Entries{"a", "", "b"};
        QTest::newRow("cr cr gives an empty line") << QByteArray("a\r\rb") << Entries{"a", "", "b"};
        QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n") << Entries{"a", "", "b"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << Entries{"a", "b"};
        QTest::newRow("one crlf") << QByteArray("\r\n") << Entries{""};
        QTest::newRow("empty file") << QByteArray() << Entries{};
        QTest::newRow("nul inside a line") << bytes("ab\0c\r\nd\r\n", 8) << Entries{"ab"};
        QTest::newRow("nul at a line start") << bytes("a\r\n\0b\r\n", 7) << Entries{"a"};
        QTest::newRow("nul first") << bytes("\0a\r\n", 4) << Entries{};
        QTest::newRow("spaces and tabs belong") << QByteArray(" a \t\r\n") << Entries{" a \t"};
        QTest::newRow("cr at the very end") << QByteArray("a\r") << Entries{"a"};
        // No trail byte of code page 932 is CR, LF or NUL: "表" (95 5C) stays whole.
        QTest::newRow("double-byte")
            << QByteArray("\x95\x5c\r\n\x82\xa0") << Entries{"\x95\x5c", "\x82\xa0"};
    }
    void cutsLines() {
        QFETCH(QByteArray, text);
        QFETCH(Entries, entries);
        Entries cut;
        ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
            cut.append(text.mid(offset, length));
            return true;
        });
        QCOMPARE(cut, entries);
    }

    void readsSortedAndWritesCrLf() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "b\na\n\rc");
        FaceList list;
        ReadListFile(list, "KAO1.DAT");
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.entryAt(0), QByteArrayView(""));
        QCOMPARE(list.entryAt(1), QByteArrayView("a"));

        WriteListFile(list, "OUT.DAT");
        QCOMPARE(ReadBytes("OUT.DAT"), QByteArray("\r\na\r\nb\r\nc\r\n"));
        FaceList again;
        ReadListFile(again, "OUT.DAT");
        QCOMPARE(JoinListText(again), JoinListText(list));
    }

    void emptyListWritesNoBytes() {
        ScratchDir dir;
        WriteBytes("OUT.DAT", "old\r\n");
        FaceList list;
        WriteListFile(list, "OUT.DAT");
        QCOMPARE(ReadBytes("OUT.DAT"), QByteArray());
    }

    void keepsLongLinesWhole() {
        ScratchDir dir;
        const QByteArray longLine(100000, 'x');
        WriteBytes("KAO1.DAT", longLine + "\r\nshort\r\n");
        FaceList list;
        ReadListFile(list, "KAO1.DAT");
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.entryAt(1), QByteArrayView(longLine));
        WriteListFile(list, "OUT.DAT");
        QCOMPARE(ReadBytes("OUT.DAT"), "short\r\n" + longLine + "\r\n");
    }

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
        if (!MakeSpecial(dir.file("KAO1.DAT"), kind)) QSKIP("this machine cannot make one here");
        const auto got = RunInChild([prefetched] {
            FaceList list;
            list.insert("kept");
            try {
                if (prefetched) {
                    PrefetchListFiles({"KAO1.DAT"});
                    ReadPrefetchedListFile(list, "KAO1.DAT");
                } else {
                    ReadListFile(list, "KAO1.DAT");
                }
            } catch (const Exception& error) {
                return error.message() + " " + QString::fromLatin1(JoinListText(list));
            }
            return QStringLiteral("read");
        });
        QCOMPARE(
            got,
            std::optional(QStringLiteral(
                "ファイル \"KAO1.DAT\" を開けません (通常のファイルではありません) kept\r\n")));
    }

    void readFailsWhileAnotherProgramWrites() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "a\r\n");
        LockHolder writer(dir.file("KAO1.DAT"), LOCK_EX);
        QVERIFY(writer.locked());
        FaceList list;
        QVERIFY_THROWS_EXCEPTION(Exception, ReadListFile(list, "KAO1.DAT"));
        QCOMPARE(list.count(), 0);
    }

    void readSharesWithOtherReaders() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "a\r\n");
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
        std::unique_ptr<LockHolder> reader;
        if (readOnly)
            MakeReadOnly("OKINIIRI.DAT");
        else
            reader = std::make_unique<LockHolder>(dir.file("OKINIIRI.DAT"), LOCK_SH);

        FaceList list;
        list.insert("new");
        try {
            WriteListFile(list, "OKINIIRI.DAT");
            QFAIL("the file was replaced");
        } catch (const Exception& error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(ReadBytes("OKINIIRI.DAT"), QByteArray("old\r\n"));
        QCOMPARE(QDir().entryList(QDir::Files), QStringList{"OKINIIRI.DAT"});
    }

    // A prefetched catalogue is what the next read of that file gets, once,
    // errors included; a read from another folder reads afresh. The prefetch
    // reads the folder that was current when it was asked for, however soon
    // the directory changes after it.
    void prefetchedRead() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", "b\r\na\r\n");
        PrefetchListFiles({"KAO1.DAT", "KAO2.DAT"});
        QDir().mkdir("other");
        WriteBytes("other/KAO1.DAT", "elsewhere\r\n");

        FaceList list;
        QDir::setCurrent("other");
        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("elsewhere\r\n"));
        QDir::setCurrent("..");

        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("a\r\nb\r\n"));
        WriteBytes("KAO1.DAT", "changed\r\n");
        ReadPrefetchedListFile(list, "KAO1.DAT");
        QCOMPARE(JoinListText(list), QByteArray("changed\r\n"));

        try {
            ReadPrefetchedListFile(list, "KAO2.DAT");
            QFAIL("a missing file was read");
        } catch (const Exception& error) {
            // Named as it was asked for, not by the path the prefetch resolved.
            QVERIFY2(error.message().contains("\"KAO2.DAT\""), qPrintable(error.message()));
        }
        QCOMPARE(JoinListText(list), QByteArray("changed\r\n"));
    }

    void fullDiskKeepsOldFile() {
        TinyDisk disk(64);
        if (!disk.mounted()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        const QString file = disk.path() + "/OKINIIRI.DAT";
        WriteBytes(file, "old\r\n");
        FaceList list;
        list.insert(QByteArray(200 * 1024, 'x'));
        try {
            WriteListFile(list, file);
            QFAIL("a full disk was not reported");
        } catch (const Exception& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("ファイルに書き込めません (ディスクの空き容量が足りません)"));
        }
        QCOMPARE(ReadBytes(file), QByteArray("old\r\n"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"OKINIIRI.DAT"});
    }
};

PKSM_TEST_MAIN_GUILESS(TestListFile)
#include "test_listfile.moc"
