// Files read with a shared lock and rewritten atomically under an exclusive
// one: what they refuse and why, in the user's language, and the stamps by
// which a rewrite sees that another program changed a file.

#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "platform/filereasons.h"
#include "platform/sharedfile.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>

using namespace pksm;
using namespace pksmtest;

namespace {

QString Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

QString CannotOpen(const QString& name, const char16_t* reason) {
    return QStringLiteral("ファイル \"%1\" を開けません (%2)")
        .arg(name, QString::fromUtf16(reason));
}

QString CannotCreate(const QString& name, const char16_t* reason) {
    return QStringLiteral("ファイル \"%1\" を作成できません (%2)")
        .arg(name, QString::fromUtf16(reason));
}

FileStamp StampOfRead(const QString& name) {
    FileStamp stamp;
    ReadFileShared(name, 1024, QString(), &stamp);
    return stamp;
}

}  // namespace

class TestSharedFile : public QObject {
    Q_OBJECT

private slots:
    // The one table of reasons, and the general reason for a number it does
    // not know.
    void reasons_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");

        const auto row = [](const char* name, int error, const char16_t* reason) {
            QTest::newRow(name) << error << QString::fromUtf16(reason);
        };
        row("read-only file", ReadOnlyFileError, u"読み取り専用です");
        row("no regular file", NotRegularFileError, u"通常のファイルではありません");
        row("ENOENT", ENOENT, u"ファイルが見つかりません");
        row("ENOTDIR", ENOTDIR, u"パスが見つかりません");
        row("EACCES", EACCES, u"アクセスが拒否されました");
        row("EPERM", EPERM, u"アクセスが拒否されました");
        row("EWOULDBLOCK", EWOULDBLOCK, u"ほかのプログラムが使用中です");
        row("EBUSY", EBUSY, u"ほかのプログラムが使用中です");
        row("ETXTBSY", ETXTBSY, u"ほかのプログラムが使用中です");
        row("EISDIR", EISDIR, u"フォルダーです");
        row("ENXIO", ENXIO, u"通常のファイルではありません");
        row("ENODEV", ENODEV, u"通常のファイルではありません");
        row("ENOSPC", ENOSPC, u"ディスクの空き容量が足りません");
        row("EDQUOT", EDQUOT, u"ディスクの空き容量が足りません");
        row("EFBIG", EFBIG, u"ファイルが大きすぎます");
        row("EROFS", EROFS, u"書き込みのできないドライブです");
        row("ENAMETOOLONG", ENAMETOOLONG, u"ファイル名が長すぎます");
        row("ELOOP", ELOOP, u"シンボリック リンクをたどれません");
        row("EMFILE", EMFILE, u"開いているファイルが多すぎます");
        row("ENFILE", ENFILE, u"開いているファイルが多すぎます");
        row("ENOMEM", ENOMEM, u"メモリが足りません");
        row("EIO: not in the table", EIO, u"予期しないエラーです (エラー番号 5)");
        row("0", 0, u"予期しないエラーです (エラー番号 0)");
    }
    void reasons() {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(FileErrorReason(error), reason);
    }

    // Whatever the system says, the user reads Japanese: no reason holds a
    // Latin letter.
    void everyReasonIsJapanese() {
        const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        for (int error = -2; error < 200; ++error)
            QVERIFY2(!FileErrorReason(error).contains(latin),
                     qPrintable(QString::number(error) + ": " + FileErrorReason(error)));
    }

    void messages() {
        QCOMPARE(CannotOpenError("KAO1.DAT", ENOENT).message(),
                 QStringLiteral("ファイル \"KAO1.DAT\" を開けません (ファイルが見つかりません)"));
        QCOMPARE(CannotCreateError("OKINIIRI.DAT", ReadOnlyFileError).message(),
                 QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (読み取り専用です)"));
        QCOMPARE(WriteError(ENOSPC).message(),
                 QStringLiteral("ファイルに書き込めません (ディスクの空き容量が足りません)"));
    }

    // A name that stands for no regular file is refused at once, without
    // waiting on a FIFO or reading a device without end; rewriting it neither
    // replaces it nor writes through it. Each runs in a child with a deadline
    // and a memory limit, so that a hang or an endless read fails.
    void notRegularFiles_data() {
        QTest::addColumn<Special>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("rewrite");  // also try a rewrite (never through /dev)

        const QString notRegular = QString::fromUtf16(u"通常のファイルではありません");
        QTest::newRow("fifo") << Special::Fifo << notRegular << true;
        QTest::newRow("link to a fifo") << Special::FifoLink << notRegular << true;
        QTest::newRow("link to /dev/zero") << Special::DevZeroLink << notRegular << false;
        QTest::newRow("socket") << Special::Socket << notRegular << true;
        QTest::newRow("device") << Special::Device << notRegular << true;
        QTest::newRow("link to a device") << Special::DeviceLink << notRegular << true;
        QTest::newRow("folder") << Special::Folder << QString::fromUtf16(u"フォルダーです") << true;
    }
    void notRegularFiles() {
        QFETCH(Special, kind);
        QFETCH(QString, reason);
        QFETCH(bool, rewrite);
        ScratchDir dir;
        if (!MakeSpecial(dir.file("LIST.DAT"), kind)) QSKIP("this machine cannot make one here");
        const mode_t kindBefore = KindOf("LIST.DAT");
        const QStringList entriesBefore = QDir().entryList(QDir::AllEntries | QDir::System);

        const auto read =
            RunInChild([] { return Message([] { ReadFileShared("LIST.DAT", 1024); }); });
        QCOMPARE(read, std::optional(
                           QStringLiteral("ファイル \"LIST.DAT\" を開けません (%1)").arg(reason)));
        if (!rewrite) return;
        const auto written =
            RunInChild([] { return Message([] { WriteFileReplacing("LIST.DAT", "new\r\n"); }); });
        QCOMPARE(written,
                 std::optional(
                     QStringLiteral("ファイル \"LIST.DAT\" を作成できません (%1)").arg(reason)));
        QCOMPARE(KindOf("LIST.DAT"), kindBefore);
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::System), entriesBefore);
    }

    // Refusals a rewrite meets, each with its reason; the old file and the
    // folder stay as they were. Permissions are tried as an ordinary user,
    // since root passes them; the drives are small tmpfs mounts.
    void refusedRewrites_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");

        QTest::newRow("no write permission bits")
            << "read-only" << CannotCreate("OLD.DAT", u"読み取り専用です");
        QTest::newRow("held by a reader")
            << "reader" << CannotCreate("OLD.DAT", u"ほかのプログラムが使用中です");
        QTest::newRow("held by a writer")
            << "writer" << CannotCreate("OLD.DAT", u"ほかのプログラムが使用中です");
        QTest::newRow("another user's file")
            << "other user" << CannotCreate("OLD.DAT", u"アクセスが拒否されました");
        QTest::newRow("a file we may not read")
            << "unreadable" << CannotCreate("OLD.DAT", u"アクセスが拒否されました");
        QTest::newRow("new file in a folder we may not write")
            << "folder" << CannotCreate("NEW.DAT", u"アクセスが拒否されました");
        QTest::newRow("drive that cannot be written")
            << "read-only drive" << CannotCreate("OLD.DAT", u"書き込みのできないドライブです");
        QTest::newRow("new file on a drive that cannot be written")
            << "read-only drive new" << CannotCreate("NEW.DAT", u"書き込みのできないドライブです");
        QTest::newRow("full disk")
            << "full disk"
            << QStringLiteral("ファイルに書き込めません (ディスクの空き容量が足りません)");
    }
    void refusedRewrites() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        const bool onDisk = fault.contains("drive") || fault == "full disk";
        std::unique_ptr<TinyDisk> disk;
        std::unique_ptr<ScratchDir> scratch;
        QString folder;
        if (onDisk) {
            disk = std::make_unique<TinyDisk>(64);
            if (!disk->mounted())
                QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
            folder = disk->path();
        } else {
            scratch = std::make_unique<ScratchDir>();
            folder = scratch->path();
        }
        const QString old = folder + "/OLD.DAT";
        WriteBytes(old, "old\r\n");
        const QString name = message.contains("NEW.DAT") ? "NEW.DAT" : "OLD.DAT";
        const QByteArray bytes = fault == "full disk" ? QByteArray(200 * 1024, 'x') : "new\r\n";

        bool asNobody = false;
        std::unique_ptr<LockHolder> lock;
        if (fault == "read-only") MakeReadOnly(old);
        if (fault == "reader") lock = std::make_unique<LockHolder>(old, LOCK_SH);
        if (fault == "writer") lock = std::make_unique<LockHolder>(old, LOCK_EX);
        if (lock) QVERIFY(lock->locked());
        if (fault == "other user" || fault == "unreadable" || fault == "folder") {
            if (::geteuid() != 0) QSKIP("needs root to become another user");
            asNobody = true;
            ::chmod(QFile::encodeName(folder).constData(), fault == "folder" ? 0555 : 0777);
            if (fault == "unreadable") ::chmod(QFile::encodeName(old).constData(), 0222);
        }
        if (fault.startsWith("read-only drive")) QVERIFY(disk->remount("ro"));
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        const QString path = folder + "/" + name;
        const auto got = RunInChild(
            [&] {
                return Message([&] {
                    FileRewrite rewrite(path, name);
                    rewrite.replace(bytes);
                });
            },
            20, asNobody);
        QCOMPARE(got, std::optional(message));
        ::chmod(QFile::encodeName(old).constData(), 0644);
        QCOMPARE(ReadBytes(old), QByteArray("old\r\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        if (fault.startsWith("read-only drive")) QVERIFY(disk->remount("rw"));
    }

    void createEmptyFileOnDriveThatCannotBeWritten() {
        TinyDisk disk(64);
        if (!disk.mounted()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        QVERIFY(disk.remount("ro"));
        QCOMPARE(Message([&] { CreateEmptyFile(disk.path() + "/NEW.DAT", "NEW.DAT"); }),
                 CannotCreate("NEW.DAT", u"書き込みのできないドライブです"));
        QVERIFY(disk.remount("rw"));
    }

    // A stamp stays as long as no one changes the file, and changes with
    // every rewrite and with an edit in place; the stamp a rewrite returns is
    // the one the new file then has.
    void stamps() {
        ScratchDir dir;
        WriteBytes("F.DAT", "one\r\n");
        const FileStamp first = StampOfRead("F.DAT");
        QCOMPARE(StampOfRead("F.DAT"), first);
        FileStamp written;
        {
            FileRewrite rewrite("F.DAT");
            QCOMPARE(rewrite.oldStamp(), std::optional(first));
            QCOMPARE(rewrite.readOld(1024), QByteArray("one\r\n"));
            written = rewrite.replace("two\r\n");
        }
        QVERIFY(written != first);
        QCOMPARE(StampOfRead("F.DAT"), written);
        QCOMPARE(FileRewrite("F.DAT").oldStamp(), std::optional(written));

        WriteBytes("F.DAT", "three\r\n");  // in place, as an editor might
        QVERIFY(StampOfRead("F.DAT") != written);

        const std::optional<FileStamp> created = CreateEmptyFile("NEW.DAT");
        QVERIFY(created.has_value());
        QCOMPARE(StampOfRead("NEW.DAT"), *created);
        QCOMPARE(CreateEmptyFile("NEW.DAT"), std::nullopt);  // an existing file stays
        QCOMPARE(FileRewrite("MISSING.DAT").oldStamp(), std::nullopt);
    }

    // While a rewrite holds the old file, a reader is kept out with its
    // reason, and the rewrite still reads it.
    void rewriteHoldsTheOldFile() {
        ScratchDir dir;
        WriteBytes("F.DAT", "old\r\n");
        FileRewrite rewrite("F.DAT");
        QCOMPARE(Message([] { ReadFileShared("F.DAT", 1024); }),
                 CannotOpen("F.DAT", u"ほかのプログラムが使用中です"));
        QCOMPARE(rewrite.readOld(1024), QByteArray("old\r\n"));
        rewrite.replace("new\r\n");
        QCOMPARE(ReadBytes("F.DAT"), QByteArray("new\r\n"));
    }

    // A read takes the file's first bytes, at most one more than the reader
    // asked for, and never more of a huge file: a sparse file of 64 GiB is
    // read in a child with a deadline and a cap on its memory. The rewrite
    // reads its old file the same way.
    void readStopsAfterTheLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("empty") << qint64(0) << qint64(1024);
        QTest::newRow("below the limit") << qint64(1000) << qint64(1024);
        QTest::newRow("at the limit") << qint64(1024) << qint64(1024);
        QTest::newRow("one byte beyond") << qint64(1025) << qint64(1024);
        QTest::newRow("far beyond") << qint64(200000) << qint64(1024);
        QTest::newRow("64 GiB, sparse") << (qint64(64) << 30) << (qint64(32) << 20);
    }
    void readStopsAfterTheLimit() {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        ScratchDir dir;
        const qint64 written = std::min<qint64>(size, 300000);
        QByteArray pattern(written, Qt::Uninitialized);
        for (qint64 i = 0; i < written; ++i) pattern[i] = char('a' + i % 26);
        WriteBytes("F.DAT", pattern);
        QVERIFY(::truncate("F.DAT", size) == 0);
        const QByteArray expected = pattern.leftJustified(std::min(size, limit + 1), '\0', true);
        for (const bool rewrite : {false, true}) {
            const auto got = RunInChild([&] {
                const QByteArray bytes =
                    rewrite ? FileRewrite("F.DAT").readOld(limit) : ReadFileShared("F.DAT", limit);
                return QString::number(bytes.size()) +
                       (bytes == expected ? QStringLiteral(" same") : QStringLiteral(" other"));
            });
            QCOMPARE(got, std::optional(QStringLiteral("%1 same").arg(expected.size())));
        }
    }

    // Reading as an ordinary user a file it may not read.
    void readRefusedByPermissions() {
        if (::geteuid() != 0) QSKIP("needs root to become another user");
        ScratchDir dir;
        WriteBytes("F.DAT", "old\r\n");
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod("F.DAT", 0600);
        const auto got = RunInChild(
            [&] { return Message([&] { ReadFileShared(dir.file("F.DAT"), 1024, "F.DAT"); }); }, 20,
            true);
        QCOMPARE(got, std::optional(CannotOpen("F.DAT", u"アクセスが拒否されました")));
    }
};

PKSM_TEST_MAIN_GUILESS(TestSharedFile)
#include "test_sharedfile.moc"
