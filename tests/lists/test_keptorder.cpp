#include "files/sharedfile.h"
#include "lists/facelist.h"
#include "lists/keptorder.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "text/collation.h"

#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace pksm;
using namespace pksmtest;

namespace {

// `count` numbered UTF-8 faces in no order, some the same but for letter case.
QByteArray Faces(int count) {
    QByteArray text("\xEF\xBB\xBF");
    for (int i = 0; i < count; ++i)
        text += (QStringLiteral("(%1 %2)")
                     .arg(QChar(i % 3 ? u'ω' : u'a' + i % 2))
                     .arg((i * 7919) % count))
                    .toUtf8() +
                (i % 5 ? "\r\n" : "\n");
    return text;
}

// A list file as the program reads it: its text and where it came from.
struct ReadList {
    QByteArray text;
    ListOrigin origin;
};

ReadList Read(const QString& name) {
    ReadList read;
    read.text = ReadFileShared(name, FaceList::MaxBytes, QString(), &read.origin.stamp);
    read.origin.path = QFileInfo(name).absoluteFilePath();
    return read;
}

QByteArrayList EntriesOf(const FaceList::Sorted& sorted) {
    QByteArrayList entries;
    for (const FaceList::Span& entry : sorted.entries)
        entries.append(sorted.bytes.mid(entry.offset, entry.length));
    return entries;
}

// Changes the first entries' offsets in a kept order and seals it anew
// with its check, as a faulty or foreign writer might.
void ForgeKeptOrder(const QString& file, const std::function<void(quint32 (&offsets)[2])>& change) {
    QByteArray kept = ReadBytes(file);
    char* const at = kept.data() + kept.indexOf("\n\n") + 2;
    quint32 offsets[2] = {qFromLittleEndian<quint32>(at), qFromLittleEndian<quint32>(at + 4)};
    change(offsets);
    qToLittleEndian<quint32>(offsets[0], at);
    qToLittleEndian<quint32>(offsets[1], at + 4);
    qToLittleEndian<quint64>(KeptOrderCheck(QByteArrayView(kept).chopped(8)),
                             kept.data() + kept.size() - 8);
    WriteBytes(file, kept);
}

// Changes what a kept order is taken for, or the kept file; false where the
// machine cannot make the change.
// A field of /proc/self/status, in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

using Change = std::function<bool(ReadList& read, QString& locale, const QString& kept)>;

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestKeptOrder : public QObject {
    Q_OBJECT

private slots:
    // The order kept after a sort is what a later run takes for the same
    // file: the same entries in the same order, in the user's cache folder.
    void keptOrderIsTakenForTheSameText() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", Faces(3000));
        EntryCollator collator(QStringLiteral("ja_JP"));
        ReadList read = Read("KAO1.DAT");
        const FaceList::Sorted sorted = FaceList::sortText(read.text, collator);
        KeepOrder(sorted, read.origin, collator).waitForFinished();
        const QString kept = KeptOrderFile(read.origin.path);
        QVERIFY2(kept.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/pksm/"),
                 qPrintable(kept));
        QVERIFY(QFileInfo(kept).isFile());

        std::optional<FaceList::Sorted> taken = TakeKeptOrder(read.text, read.origin, collator);
        QVERIFY(taken);
        QCOMPARE(EntriesOf(*taken), EntriesOf(sorted));
        QCOMPARE(taken->encoding, ListEncoding::Utf8);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"KAO1.DAT"});
    }

    // A kept order in any doubt is passed over, and the text is left to be
    // sorted. Each row changes one thing the order depends on, or the kept
    // file itself.
    void keptOrderInDoubt_data() {
        QTest::addColumn<Change>("change");
        const auto read = [](std::function<void(ReadList&)> change) {
            return Change([=](ReadList& read, QString&, const QString&) {
                change(read);
                return true;
            });
        };
        QTest::newRow("another modification time")
            << read([](ReadList& read) { ++read.origin.stamp.modifiedNanoseconds; });
        QTest::newRow("another size") << read([](ReadList& read) { ++read.origin.stamp.size; });
        QTest::newRow("another file") << read([](ReadList& read) { ++read.origin.stamp.inode; });
        QTest::newRow("another device") << read([](ReadList& read) { ++read.origin.stamp.device; });
        QTest::newRow("the text edited in place, time and size kept")
            << read([](ReadList& read) { read.text[40] = 'z'; });
        QTest::newRow("another locale") << Change([](ReadList&, QString& locale, const QString&) {
            locale = QStringLiteral("de_DE");
            return true;
        });
        const auto kept = [](std::function<bool(const QString&)> change) {
            return Change([=](ReadList&, QString&, const QString& file) { return change(file); });
        };
        QTest::newRow("a byte of the order changed") << kept([](const QString& file) {
            QByteArray bytes = ReadBytes(file);
            bytes[bytes.size() - 20] ^= 1;
            WriteBytes(file, bytes);
            return true;
        });
        QTest::newRow("cut short") << kept([](const QString& file) {
            WriteBytes(file, ReadBytes(file).chopped(1));
            return true;
        });
        QTest::newRow("a byte more") << kept([](const QString& file) {
            WriteBytes(file, ReadBytes(file) + "x");
            return true;
        });
        QTest::newRow("empty") << kept([](const QString& file) {
            WriteBytes(file, {});
            return true;
        });
        QTest::newRow("garbage") << kept([](const QString& file) {
            WriteBytes(file, QByteArray(ReadBytes(file).size(), '\x5A'));
            return true;
        });
        QTest::newRow("two entries swapped") << kept([](const QString& file) {
            QByteArray bytes = ReadBytes(file);
            const qsizetype offsets = bytes.indexOf("\n\n") + 2;
            const QByteArray first = bytes.mid(offsets, 4);
            bytes.replace(offsets, 4, bytes.mid(offsets + 4, 4));
            bytes.replace(offsets + 4, 4, first);
            WriteBytes(file, bytes);
            return true;
        });
        QTest::newRow("an entry twice, checked anew") << kept([](const QString& file) {
            ForgeKeptOrder(file, [](quint32(&offsets)[2]) { offsets[1] = offsets[0]; });
            return true;
        });
        QTest::newRow("inside an entry, checked anew") << kept([](const QString& file) {
            ForgeKeptOrder(file, [](quint32(&offsets)[2]) { ++offsets[0]; });
            return true;
        });
        QTest::newRow("a folder") << kept([](const QString& file) {
            return QFile::remove(file) && MakeSpecial(file, Special::Folder);
        });
        // Larger than any order, and smaller than the child's memory: only
        // its memory shows how much of it was read.
        QTest::newRow("a link to a sparse file of 256 MiB") << kept([](const QString& file) {
            WriteBytes(file + ".big", {});
            return ::truncate(QFile::encodeName(file + ".big").constData(), qint64(256) << 20) ==
                       0 &&
                   QFile::remove(file) && QFile::link(file + ".big", file);
        });
        for (const auto& [name, kind, rewritable] : NotRegularKinds())
            QTest::newRow(name) << kept([kind = kind](const QString& file) {
                return QFile::remove(file) && MakeSpecial(file, kind);
            });
    }
    void keptOrderInDoubt() {
        QFETCH(Change, change);
        ScratchDir dir;
        WriteBytes("KAO1.DAT", Faces(3000));
        ReadList read = Read("KAO1.DAT");
        {
            EntryCollator collator(QStringLiteral("ja_JP"));
            KeepOrder(FaceList::sortText(read.text, collator), read.origin, collator)
                .waitForFinished();
        }
        const QString kept = KeptOrderFile(read.origin.path);
        QString locale = QStringLiteral("ja_JP");
        if (!change(read, locale, kept)) QSKIP("this machine cannot make it here");
        const QByteArray text = read.text;
        EntryCollator collator(locale);
        // In a child with a deadline and a memory limit: whatever lies there
        // is never waited for, nor read further than an order can be.
        const auto got = RunInChild([&] {
            QByteArray given = read.text;
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak from now on
            const long before = StatusKiB("VmRSS:");
            const bool taken = TakeKeptOrder(given, read.origin, collator).has_value();
            const long added = StatusKiB("VmHWM:") - before;
            return QString(taken ? "taken" : "passed over") +
                   (given == text ? "" : ", text changed") +
                   (added < (16 << 10) ? "" : ", read too much");
        });
        QCOMPARE(got, std::optional(QStringLiteral("passed over")));
    }

    // A list sorted later keeps its order for the file it was read from, in
    // the user's cache folder and never beside the list; the next fill of
    // the same file takes that order instead of sorting: here one whose
    // first two entries were swapped and checked anew, which shows.
    void listsKeepAndTakeTheirOrder() {
        ScratchDir dir;
        WriteBytes("KAO1.DAT", Faces(12000));
        ReadList read = Read("KAO1.DAT");
        FaceList first;
        first.fillLater(read.text, &read.origin);
        QCOMPARE(first.count(), 12000);
        // Written on another thread, under its own name once it is whole.
        const QString kept = KeptOrderFile(read.origin.path);
        QTRY_VERIFY(QFileInfo(kept).isFile());
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"KAO1.DAT"});

        ForgeKeptOrder(kept, [](quint32(&offsets)[2]) { std::swap(offsets[0], offsets[1]); });
        FaceList second;
        second.fillLater(read.text, &read.origin);
        QCOMPARE(second.count(), 12000);
        QCOMPARE(second.entryAt(0), first.entryAt(1));
        QCOMPARE(second.entryAt(1), first.entryAt(0));
        QCOMPARE(second.entryAt(11999), first.entryAt(11999));
    }
};

PKSM_TEST_MAIN_GUILESS(TestKeptOrder)
#include "test_keptorder.moc"
