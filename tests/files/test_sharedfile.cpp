// Files read with a shared lock and rewritten atomically under an exclusive
// one: what they refuse and why, in the user's language, and the stamps by
// which a rewrite sees that another program changed a file.

#include "files/filereasons.h"
#include "files/sharedfile.h"
#include "files/userfiles.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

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
    // The reason the user reads when it really happens: each situation is
    // made, the file read or rewritten, and the message compared. (Busy,
    // read-only, denied, no regular file, a folder, a drive that cannot be
    // written and a full disk are made in the tests further down.)
    void reasonForWhatHappened_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing file")
            << "missing" << CannotOpen("F.DAT", u"ファイルが見つかりません");
        QTest::newRow("a file where a folder should be")
            << "not a folder" << CannotOpen("F.DAT", u"パスが見つかりません");
        QTest::newRow("name too long")
            << "long name" << CannotOpen("F.DAT", u"ファイル名が長すぎます");
        QTest::newRow("links that point at each other")
            << "link loop" << CannotOpen("F.DAT", u"シンボリック リンクをたどれません");
        QTest::newRow("no file can be opened any more")
            << "no descriptors" << CannotOpen("F.DAT", u"開いているファイルが多すぎます");
        QTest::newRow("larger than this process may write")
            << "size limit"
            << QStringLiteral("ファイル \"OLD.DAT\" に書き込めません (ファイルが大きすぎます)");
    }
    void reasonForWhatHappened() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        ScratchDir dir;
        WriteBytes("OLD.DAT", "old\r\n");
        QString path = dir.file("F.DAT");
        if (situation == "not a folder") path = dir.file("OLD.DAT/F.DAT");
        if (situation == "long name") path = dir.file(QString(300, QLatin1Char('x')));
        if (situation == "link loop") {
            QVERIFY(QFile::link(dir.file("G.DAT"), dir.file("F.DAT")));
            QVERIFY(QFile::link(dir.file("F.DAT"), dir.file("G.DAT")));
        }
        const auto got = RunInChild([&] {
            if (situation == "no descriptors") {
                const rlimit few{16, 16};
                ::setrlimit(RLIMIT_NOFILE, &few);
                while (::open("/dev/null", O_RDONLY) >= 0) {
                }
            }
            if (situation == "size limit") {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{4096, 4096};
                ::setrlimit(RLIMIT_FSIZE, &small);
                return Message([] {
                    FileRewrite rewrite("OLD.DAT");
                    rewrite.replace(QByteArray(64 * 1024, 'x'));
                });
            }
            return Message([&] { ReadFileShared(path, 1024, "F.DAT"); });
        });
        QCOMPARE(got, std::optional(message));
        QCOMPARE(ReadBytes("OLD.DAT"), QByteArray("old\r\n"));
    }

    // Errors the user could not tell apart read alike, other errors read
    // otherwise, and a number no reason is known for is named, so that it
    // can be looked up.
    void reasonsThatMeanTheSame() {
        const QList<QList<int>> alike{{ReadOnlyFileError},
                                      {ForeignLinkError},
                                      {UnreadRestError},
                                      {NotRegularFileError, ENXIO, ENODEV},
                                      {ENOENT},
                                      {ENOTDIR},
                                      {EACCES, EPERM},
                                      {EWOULDBLOCK, EBUSY, ETXTBSY},
                                      {EISDIR},
                                      {ENOSPC, EDQUOT},
                                      {EFBIG},
                                      {EROFS},
                                      {ENAMETOOLONG},
                                      {ELOOP},
                                      {EMFILE, ENFILE},
                                      {ENOMEM}};
        const QString unknown = FileErrorReason(EIO);
        QVERIFY2(unknown.contains(QLatin1String("5")), qPrintable(unknown));
        QVERIFY(FileErrorReason(0).contains(QLatin1String("0")));
        QVERIFY(FileErrorReason(0) != unknown);
        QStringList seen;
        for (const QList<int>& errors : alike) {
            const QString reason = FileErrorReason(errors.first());
            for (const int error : errors)
                QVERIFY2(FileErrorReason(error) == reason,
                         qPrintable(QString::number(error) + ": " + FileErrorReason(error)));
            QVERIFY2(!reason.contains(QRegularExpression(QStringLiteral("[0-9]"))),
                     qPrintable(QString::number(errors.first()) + " has no reason of its own"));
            QVERIFY2(!seen.contains(reason), qPrintable(reason + " stands for two kinds of error"));
            seen.append(reason);
        }
    }

    // Whatever the system says, the user reads Japanese: no reason holds a
    // Latin letter.
    void everyReasonIsJapanese() {
        const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        for (int error = -4; error < 200; ++error)
            QVERIFY2(!FileErrorReason(error).contains(latin),
                     qPrintable(QString::number(error) + ": " + FileErrorReason(error)));
    }

    void messages() {
        QCOMPARE(CannotOpenError("KAO1.DAT", ENOENT).message(),
                 QStringLiteral("ファイル \"KAO1.DAT\" を開けません (ファイルが見つかりません)"));
        QCOMPARE(CannotCreateError("OKINIIRI.DAT", ReadOnlyFileError).message(),
                 QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (読み取り専用です)"));
        QCOMPARE(
            WriteError("OKINIIRI.DAT", ENOSPC).message(),
            QStringLiteral(
                "ファイル \"OKINIIRI.DAT\" に書き込めません (ディスクの空き容量が足りません)"));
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
        for (const auto& [name, kind, rewritable] : NotRegularKinds())
            QTest::newRow(name) << kind << notRegular << rewritable;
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
            RunInChild([] { return Message([] { FileRewrite("LIST.DAT").replace("new\r\n"); }); });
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
            << QStringLiteral(
                   "ファイル \"OLD.DAT\" に書き込めません (ディスクの空き容量が足りません)");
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

    // A write follows a symbolic link, at the end of the name or on the way
    // to it, only when the link belongs to the writer or to root; another
    // user's link is refused and what it points to stays as it was, bytes
    // and inode, also where it points to nothing yet. Tried as root and as
    // the ordinary user 65534, with the link given to another user.
    void linksForAWrite_data() {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<int>("linkOwner");
        QTest::addColumn<QString>("via");  // "file", "nothing" (a dangling link), "folder"
        QTest::addColumn<bool>("create");  // CreateEmptyFile instead of a rewrite
        QTest::addColumn<bool>("followed");

        const auto row = [](const char* name, bool asNobody, int owner, const char* via,
                            bool create, bool followed) {
            QTest::newRow(name) << asNobody << owner << QString(via) << create << followed;
        };
        row("root: another user's link to a file", false, 65534, "file", false, false);
        row("root: another user's link to nothing", false, 65534, "nothing", false, false);
        row("root: another user's link on the way", false, 65534, "folder", false, false);
        row("root: creating through another user's link", false, 65534, "nothing", true, false);
        row("root: creating on another user's way", false, 65534, "folder", true, false);
        row("root: its own link to a file", false, 0, "file", false, true);
        row("root: its own link to nothing", false, 0, "nothing", false, true);
        row("root: creating on its own way", false, 0, "folder", true, true);
        row("user: another user's link", true, 4321, "file", false, false);
        row("user: another user's link on the way", true, 4321, "folder", false, false);
        row("user: its own link", true, 65534, "file", false, true);
        row("user: root's link", true, 0, "file", false, true);
        row("user: root's link on the way", true, 0, "folder", false, true);
    }
    void linksForAWrite() {
        QFETCH(bool, asNobody);
        QFETCH(int, linkOwner);
        QFETCH(QString, via);
        QFETCH(bool, create);
        QFETCH(bool, followed);
        if (::geteuid() != 0) QSKIP("needs root to give a link to another user");
        ScratchDir dir;
        const uid_t writer = asNobody ? 65534 : 0;
        const auto own = [](const QString& path, uid_t owner) {
            QVERIFY(::lchown(QFile::encodeName(path).constData(), owner, owner) == 0);
        };
        SetMode(dir.path(), 0755);
        QVERIFY(QDir().mkdir("real"));
        own("real", writer);
        WriteBytes("real/OLD.DAT", "old\r\n");
        own("real/OLD.DAT", writer);
        const QString target = create             ? "real/NEW.DAT"
                               : via == "nothing" ? "real/MADE.DAT"
                                                  : "real/OLD.DAT";
        const QString name = via == "folder" ? QFileInfo(target).fileName() : "LINK.DAT";
        const QString link = via == "folder" ? "way" : "LINK.DAT";
        QVERIFY(QFile::link(via == "folder" ? "real" : target, link));
        own(link, linkOwner);
        const QString path = dir.file(via == "folder" ? "way/" + name : name);
        struct stat before;
        QVERIFY(::stat("real/OLD.DAT", &before) == 0);
        const QStringList entriesBefore = QDir("real").entryList(QDir::Files | QDir::Hidden);

        const auto got = RunInChild(
            [&] {
                return Message([&] {
                    if (create)
                        CreateEmptyFile(path, name);
                    else
                        FileRewrite(path, name).replace("new\r\n");
                });
            },
            20, asNobody);
        QCOMPARE(KindOf(link), mode_t(S_IFLNK));
        if (followed) {
            QCOMPARE(got, std::optional(QStringLiteral("no error")));
            QCOMPARE(ReadBytes(target), create ? QByteArray() : QByteArray("new\r\n"));
            return;
        }
        QCOMPARE(got,
                 std::optional(CannotCreate(name, u"ほかのユーザーのシンボリック リンクです")));
        struct stat after;
        QVERIFY(::stat("real/OLD.DAT", &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadBytes("real/OLD.DAT"), QByteArray("old\r\n"));
        QCOMPARE(QDir("real").entryList(QDir::Files | QDir::Hidden), entriesBefore);
    }

    // A name on the way changed between the rewrite's check and its write,
    // as another user who may write the folder would do it, watching for
    // our open: the file itself or a folder on the way swapped for a link to
    // a file of root's. The write is refused with the reason, and what the
    // link points to keeps its bytes and its inode; so does a file that
    // another program put in the old file's place.
    void nameChangedBeforeTheWrite_data() {
        QTest::addColumn<QString>("swap");  // "file", "folder" or "replaced"
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");

        const QString foreignLink = QString::fromUtf16(u"ほかのユーザーのシンボリック リンクです");
        QTest::newRow("the file swapped for a link") << "file"
                                                     << "etc/passwd" << foreignLink;
        QTest::newRow("a folder on the way swapped for a link") << "folder"
                                                                << "etc/F.DAT" << foreignLink;
        QTest::newRow("the file replaced by another program")
            << "replaced"
            << "way/F.DAT" << QString::fromUtf16(u"ほかのプログラムが使用中です");
    }
    void nameChangedBeforeTheWrite() {
        QFETCH(QString, swap);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        ScratchDir dir;
        QVERIFY(QDir().mkdir("way"));
        QVERIFY(QDir().mkdir("etc"));
        WriteBytes("way/F.DAT", "old\r\n");
        const QByteArray rootsFile = "root:x:0:0:root:/root:/bin/bash\n";
        WriteBytes("etc/passwd", rootsFile);
        WriteBytes("etc/F.DAT", rootsFile);

        FileRewrite rewrite(dir.file("way/F.DAT"), "F.DAT");
        QCOMPARE(rewrite.readOld(1024), QByteArray("old\r\n"));
        QString link;
        if (swap == "file") {
            QVERIFY(QFile::rename("way/F.DAT", "way/F.DAT.moved"));
            link = "way/F.DAT";
            QVERIFY(QFile::link(dir.file("etc/passwd"), link));
        } else if (swap == "folder") {
            QVERIFY(QFile::rename("way", "way.moved"));
            link = "way";
            QVERIFY(QFile::link(dir.file("etc"), link));
        } else {
            WriteBytes("way/F.DAT.other", rootsFile);
            QVERIFY(::rename("way/F.DAT.other", "way/F.DAT") == 0);
        }
        if (!link.isEmpty() && ::geteuid() == 0)
            QVERIFY(::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0);
        struct stat before;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &before) == 0);

        const QString message = Message([&] { rewrite.replace("evil::0:0:::/bin/sh\n"); });
        struct stat after;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadBytes(target), rootsFile);
        QCOMPARE(QDir("etc").entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"F.DAT", "passwd"}));
        QCOMPARE(message, QStringLiteral("ファイル \"F.DAT\" を作成できません (%1)").arg(reason));
    }

    // A rewrite keeps the old file's owner, group and mode: root saving a
    // user's file leaves it the user's. A new file is the user's alone in the
    // user's own folders and takes the usual bits (umask 022) elsewhere; one
    // that root makes in a user's folder is that user's.
    void ownerAndMode_data() {
        QTest::addColumn<QString>("folder");  // "data", "config", "cache" or "other"
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("create");  // CreateEmptyFile instead of a rewrite
        QTest::addColumn<int>(
            "owner");  // of the old file, else of the folder; the file's afterwards
        QTest::addColumn<int>("mode");

        QTest::newRow("root rewrites a user's file") << "other" << true << false << 65534 << 0640;
        QTest::newRow("root rewrites a user's file in the user's folder")
            << "data" << true << false << 65534 << 0604;
        QTest::newRow("new file in the user's data folder")
            << "data" << false << false << 0 << 0600;
        QTest::newRow("new file in the user's settings folder")
            << "config" << false << false << 0 << 0600;
        QTest::newRow("new file in the user's cache folder (a kept sort order)")
            << "cache" << false << false << 0 << 0600;
        QTest::newRow("empty file made in the user's data folder")
            << "data" << false << true << 0 << 0600;
        QTest::newRow("root makes a file in the user's own folder")
            << "data" << false << false << 65534 << 0600;
        QTest::newRow("root makes an empty file in a user's folder")
            << "other" << false << true << 65534 << 0644;
        QTest::newRow("new file elsewhere") << "other" << false << false << 0 << 0644;
        QTest::newRow("empty file made elsewhere") << "other" << false << true << 0 << 0644;
    }
    void ownerAndMode() {
        QFETCH(QString, folder);
        QFETCH(bool, exists);
        QFETCH(bool, create);
        QFETCH(int, owner);
        QFETCH(int, mode);
        if (::geteuid() != 0) QSKIP("needs root to give a file to another user");
        ScratchDir dir;
        const QString path = folder == "data"     ? UserFolder(UserFolderKind::Data)
                             : folder == "config" ? UserFolder(UserFolderKind::Config)
                             : folder == "cache"  ? UserFolder(UserFolderKind::Cache)
                                                  : dir.path();
        QVERIFY(QDir().mkpath(path));
        const QString file = path + "/F.DAT";
        QFile::remove(file);
        QVERIFY(::chown(QFile::encodeName(path).constData(), exists ? 0 : owner,
                        exists ? 0 : owner) == 0);
        if (exists) {
            WriteBytes(file, "old\r\n");
            QVERIFY(::chown(QFile::encodeName(file).constData(), owner, owner) == 0);
            SetMode(file, mode);
        }
        const auto got = RunInChild([&] {
            ::umask(022);
            return Message([&] {
                if (create)
                    CreateEmptyFile(file);
                else
                    FileRewrite(file).replace("new\r\n");
            });
        });
        QCOMPARE(got, std::optional(QStringLiteral("no error")));
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
        QCOMPARE(int(info.st_uid), owner);
        QCOMPARE(int(info.st_gid), owner);
        QCOMPARE(int(info.st_mode & 07777), mode);
        QCOMPARE(ReadBytes(file), create ? QByteArray() : QByteArray("new\r\n"));
        QFile::remove(file);
    }

    // Temporary files that kills left beside a file are removed by its next
    // rewrite once they are an hour old; a younger one may be another
    // copy's rewrite under way, and files of other names are not ours.
    void staleTemporariesRemoved() {
        ScratchDir dir;
        WriteBytes("F.DAT", "old\r\n");
        const auto make = [](const char* name, qint64 secondsAgo) {
            WriteBytes(name, "half a file");
            const timespec then{::time(nullptr) - secondsAgo, 0};
            const timespec times[2]{then, then};
            QVERIFY(::utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW) == 0);
        };
        make("F.DAT.pksm-a1B2c3", 2 * 3600);
        make("F.DAT.pksm-Zz9000", 3601);
        make("F.DAT.pksm-d4E5f6", 3000);       // young: another copy's
        make("F.DAT.backup", 2 * 3600);        // the user's own
        make("F.DAT.pksm-a1B2c3d", 2 * 3600);  // not our pattern
        make("G.DAT.pksm-a1B2c3", 2 * 3600);   // another file's
        QVERIFY(QDir().mkdir("F.DAT.pksm-folder"));

        FileRewrite("F.DAT").replace("new\r\n");
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"F.DAT", "F.DAT.backup", "F.DAT.pksm-a1B2c3d", "F.DAT.pksm-d4E5f6",
                              "F.DAT.pksm-folder", "G.DAT.pksm-a1B2c3"}));
        QCOMPARE(ReadBytes("F.DAT"), QByteArray("new\r\n"));
    }

    // A link whose target is no UTF-8 name would be written under another
    // name: it is refused, and nothing is made.
    void linkToANameOfOtherBytes() {
        ScratchDir dir;
        QVERIFY(QDir().mkdir("real"));
        QVERIFY(::symlink("real/\xff.DAT", "LINK.DAT") == 0);
        QCOMPARE(Message([] { FileRewrite("LINK.DAT").replace("new\r\n"); }),
                 CannotCreate("LINK.DAT", u"シンボリック リンクをたどれません"));
        QCOMPARE(QDir("real").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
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

    // The size a file had when it was opened only sizes the first read: a
    // rewrite that holds the file reads what it holds when it reads, though
    // another program grew or cut it meanwhile (a lock keeps out only those
    // who lock), and still no more than the limit and one byte.
    void readSeesTheFileAsItIsThen_data() {
        QTest::addColumn<qint64>("sizeThen");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("grown") << qint64(300000) << (qint64(1) << 20);
        QTest::newRow("grown beyond the limit") << qint64(300000) << qint64(100000);
        QTest::newRow("grown from nothing") << qint64(70000) << (qint64(1) << 20);
        QTest::newRow("cut") << qint64(10) << qint64(1024);
        QTest::newRow("emptied") << qint64(0) << qint64(1024);
    }
    void readSeesTheFileAsItIsThen() {
        QFETCH(qint64, sizeThen);
        QFETCH(qint64, limit);
        ScratchDir dir;
        QByteArray content(sizeThen, Qt::Uninitialized);
        for (qint64 i = 0; i < sizeThen; ++i) content[i] = char('a' + i % 26);
        WriteBytes("F.DAT", QTest::currentDataTag() == QByteArray("grown from nothing")
                                ? QByteArray()
                                : content.left(100));
        FileRewrite rewrite("F.DAT");
        WriteBytes("F.DAT", content);  // in place, as a program that does not lock
        QCOMPARE(rewrite.readOld(limit), content.left(limit + 1));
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
