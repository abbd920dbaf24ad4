#include "files/sharedfile.h"

#include "files/filereasons.h"
#include "files/pages.h"
#include "files/userfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace pksm {
namespace {

// Non-blocking, so that a FIFO opens at once (to be refused by what fstat
// says) instead of waiting for a writer that never comes.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A name on the way of a write, looked at without following it.
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// How many links a path may pass through, as the system allows.
constexpr int kMaxLinks = 40;

// How often a rewrite looks again when another program gave the name a new
// file between our open and our lock.
constexpr int kLockAttempts = 8;

// A rewrite's temporary file is the file's name, this and six letters or
// digits: no name a user would give a file of their own, so that one a kill
// left behind can be told for ours and removed.
constexpr char kTemporaryInfix[] = ".pksm-";
constexpr int kTemporaryLetters = 6;
// A temporary file this old is no rewrite under way: one writes on without pause.
constexpr time_t kStaleSeconds = 3600;

FileStamp StampOf(const struct stat& info) {
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// 0 for a regular file, else the error that refuses it.
int NotRegularError(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : NotRegularFileError;
}

// The content of a regular file from its start, at most `maxBytes` + 1
// bytes of it; returns 0 or the error number of the read that failed. The
// size the file had is only a hint: it may grow or shrink meanwhile. With
// `largePages`, in large pages where the system gives them (MakePagesNow).
int ReadAll(int fd, qint64 sizeHint, qint64 maxBytes, QByteArray& bytes, bool largePages = false) {
    const qint64 wanted = maxBytes + 1;
    // Read straight into the text: room for the size the file had and one
    // byte more, to see its end at once; more room only if it grew.
    bytes.resize(sizeHint >= wanted ? wanted : std::max<qint64>(sizeHint, 0) + 1);
    MakePagesNow(bytes.data(), size_t(bytes.size()), largePages);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done >= wanted) break;
            const qint64 more = std::min(wanted, std::max(2 * done, done + 64 * 1024));
            bytes.resize(more);
            MakePagesNow(bytes.data() + done, size_t(more - done), largePages);
        }
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            bytes.clear();
            return error;
        }
        done += got;
    }
    bytes.truncate(done);
    return 0;
}

// Returns 0 or the error number of the write that failed.
int WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += put;
    }
    return 0;
}

// Errors name the file by `shownName` where one is given, else by its path.
const QString& NameToShow(const QString& fileName, const QString& shownName) {
    return shownName.isEmpty() ? fileName : shownName;
}

QByteArray AbsolutePath(const QString& fileName) {
    return QFile::encodeName(QDir::isAbsolutePath(fileName)
                                 ? fileName
                                 : QDir::currentPath() + QLatin1Char('/') + fileName);
}

// The folder a write goes into, held open, and the name in it. Every step of
// the write is taken relative to the folder, so a name on the way that is
// changed later (a folder renamed, a link put in its place) can no longer
// lead the write elsewhere.
struct WritePlace {
    Descriptor folder;
    QByteArray folderPath;  // as the walk found it: "" for the root
    QByteArray name;        // no link when the walk looked at it
};

// Walks the path a name at a time, each looked at in the folder before it
// without following it. A link is followed only when it belongs to the user
// running the program or to root, as the system does in a folder that
// everyone may write; here that holds in every folder, so that a link
// someone else put there never makes us replace or create a file in their
// chosen place. Raises "cannot create" naming the file when a name on the
// way cannot be looked at, with ForeignLinkError for another user's link
// (ELOOP for a loop of links). Where `tolerant`, a name that cannot be looked
// at ends the walk instead, and the rest of the path is taken as it stands
// (there is no folder then).
WritePlace WalkForWrite(const QByteArray& absolute, const QString& shownName, bool tolerant) {
    QList<QByteArray> rest = absolute.split('/');
    std::reverse(rest.begin(), rest.end());
    WritePlace place;
    const auto fromRoot = [&place, &shownName] {
        place.folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (place.folder.get() < 0) throw CannotCreateError(shownName, errno);
        place.folderPath.clear();
    };
    fromRoot();
    const auto up = [&place] {
        place.folderPath.truncate(qMax(qsizetype(0), place.folderPath.lastIndexOf('/')));
    };
    int links = 0;
    while (!rest.isEmpty()) {
        const QByteArray part = rest.takeLast();
        const bool last = rest.isEmpty();
        // A name that ends in a folder ("x/", "x/..") names no file to write.
        if (part.isEmpty() || part == "." || part == "..") {
            if (last) {
                if (part == "..") up();
                if (tolerant) break;
                throw CannotCreateError(shownName, EISDIR);
            }
            if (part != "..") continue;
        }
        if (place.folder.get() < 0) {  // tolerant, past a name that could not be looked at
            if (part == "..")
                up();
            else if (last)
                place.name = part;
            else
                place.folderPath += '/' + part;
            continue;
        }
        Descriptor next(part == ".."
                            ? ::openat(place.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                            : ::openat(place.folder.get(), part.constData(), kLookFlags));
        struct stat info;
        if (next.get() < 0 || ::fstat(next.get(), &info) != 0) {
            if (last && errno == ENOENT) {  // a new file
                place.name = part;
                break;
            }
            if (!tolerant) throw CannotCreateError(shownName, errno);
            place.folder.reset();
            rest.append(part);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (info.st_uid != ::geteuid() && info.st_uid != 0)
                throw CannotCreateError(shownName, ForeignLinkError);
            // Read from the link we looked at, never again by its name.
            QByteArray target(qMax<qint64>(info.st_size, 256) + 1, Qt::Uninitialized);
            const ssize_t got = ::readlinkat(next.get(), "", target.data(), target.size());
            // A target whose bytes no file name of ours can hold would be
            // written under another name.
            if (got <= 0 || got >= target.size() || ++links > kMaxLinks)
                throw CannotCreateError(shownName, ELOOP);
            target.truncate(got);
            if (QFile::encodeName(QFile::decodeName(target)) != target)
                throw CannotCreateError(shownName, ELOOP);
            if (target.startsWith('/')) fromRoot();
            QList<QByteArray> parts = target.split('/');
            std::reverse(parts.begin(), parts.end());
            rest.append(parts);
            continue;
        }
        if (last) {
            place.name = part;
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (!tolerant) throw CannotCreateError(shownName, ENOTDIR);
            place.folder.reset();
            rest.append(part);
            continue;
        }
        place.folder = std::move(next);
        if (part == "..")
            up();
        else
            place.folderPath += '/' + part;
    }
    return place;
}

// The mode a new file is made with: the user's alone in the user's own
// folders, where no one else has any business with it; elsewhere the usual
// bits, less the umask.
mode_t NewFileMode(int folder) {
    struct stat info;
    if (::fstat(folder, &info) == 0 && IsUserFolder(info)) return 0600;
    return 0666;
}

// A file that root makes anew in another user's folder (a user's copy run
// with sudo) is given to that user, as if they had made it: else the user
// could no longer write it, nor, in the user's own folders, read it.
void GiveToFolderOwner(int file, int folder) {
    struct stat info;
    if (::geteuid() != 0 || ::fstat(folder, &info) != 0 || info.st_uid == 0) return;
    const bool given = ::fchown(file, info.st_uid, info.st_gid) == 0;
    Q_UNUSED(given);  // else root's, as before
}

// `name` + kTemporaryInfix + six letters or digits.
bool IsTemporaryName(QByteArrayView entry, QByteArrayView name) {
    const qsizetype prefix = name.size() + qsizetype(sizeof kTemporaryInfix) - 1;
    if (entry.size() != prefix + kTemporaryLetters || !entry.startsWith(name) ||
        !entry.sliced(name.size()).startsWith(kTemporaryInfix))
        return false;
    for (const char c : entry.sliced(prefix))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

QByteArray TemporaryName(const QByteArray& name) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray result = name + kTemporaryInfix;
    // Drawn from the system, so that copies forked from one program draw apart.
    for (int i = 0; i < kTemporaryLetters; ++i)
        result += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return result;
}

// Removes the temporary files that kills left beside `name` in the folder:
// regular files of our pattern, older than any rewrite under way could be.
// What cannot be looked at or removed stays; nothing here fails a save.
void RemoveStaleTemporaries(int folder, const QByteArray& name) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, name)) continue;
        struct stat info;
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || now - info.st_mtim.tv_sec <= kStaleSeconds)
            continue;
        ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

}  // namespace

QString WritePathOf(const QString& fileName, const QString& shownName) {
    const WritePlace place =
        WalkForWrite(AbsolutePath(fileName), NameToShow(fileName, shownName), true);
    QByteArray path = place.folderPath;
    if (!place.name.isEmpty()) path += '/' + place.name;
    return path.isEmpty() ? QStringLiteral("/") : QFile::decodeName(path);
}

QByteArray ReadFileShared(const QString& path, qint64 maxBytes, const QString& shownName,
                          FileStamp* stamp, bool largePages) {
    const QString& fileName = NameToShow(path, shownName);
    Descriptor fd(::open(QFile::encodeName(path).constData(), kOpenFlags));
    if (fd.get() < 0) throw CannotOpenError(fileName, errno);
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) throw CannotOpenError(fileName, errno);
    if (const int error = NotRegularError(info)) throw CannotOpenError(fileName, error);
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) throw CannotOpenError(fileName, errno);
    // Again under the lock: now no one who locks can change it.
    if (::fstat(fd.get(), &info) != 0) throw CannotOpenError(fileName, errno);

    QByteArray bytes;
    if (const int error = ReadAll(fd.get(), info.st_size, maxBytes, bytes, largePages))
        throw CannotOpenError(fileName, error);
    if (stamp) *stamp = StampOf(info);
    return bytes;
}

FileRewrite::FileRewrite(const QString& fileName, const QString& shownName)
    : m_path(AbsolutePath(fileName)), m_shownName(NameToShow(fileName, shownName)) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        WritePlace place = WalkForWrite(m_path, m_shownName, false);
        const int folder = place.folder.get();
        const QByteArray& name = place.name;
        // Never through a link: one that appeared since the walk looked is refused.
        Descriptor old(::openat(folder, name.constData(), kOpenFlags | O_NOFOLLOW));
        if (old.get() < 0 && errno != ENOENT)
            throw CannotCreateError(m_shownName, errno == ELOOP ? ForeignLinkError : errno);
        if (old.get() >= 0) {
            struct stat info;
            if (::fstat(old.get(), &info) != 0) throw CannotCreateError(m_shownName, errno);
            // Never replaced, nor written through: a FIFO, a device, a folder.
            if (const int error = NotRegularError(info))
                throw CannotCreateError(m_shownName, error);
            if (!HasWriteBits(info.st_mode))
                throw CannotCreateError(m_shownName, ReadOnlyFileError);
            if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0)
                throw CannotCreateError(m_shownName, errno);

            // The lock counts only when it is on the file the name stands for
            // now: another rewrite may have renamed a new file over it since
            // our open.
            struct stat now;
            const bool there = ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
            if (there && S_ISLNK(now.st_mode))
                throw CannotCreateError(m_shownName, ForeignLinkError);
            if (!there || !SameFile(now, info)) continue;
            if (::fstat(old.get(), &info) != 0) throw CannotCreateError(m_shownName, errno);
            // A file this user may not write is not replaced either, as on Windows.
            if (::faccessat(folder, name.constData(), W_OK, 0) != 0)
                throw CannotCreateError(m_shownName, errno);
            m_oldStamp = StampOf(info);
            m_oldOwner = info.st_uid;
            m_oldGroup = info.st_gid;
            m_oldMode = info.st_mode & 07777;
            m_old = std::move(old);
        }
        m_folder = std::move(place.folder);
        m_name = name;
        return;
    }
    throw CannotCreateError(m_shownName, EWOULDBLOCK);
}

QByteArray FileRewrite::readOld(qint64 maxBytes) const {
    QByteArray bytes;
    if (m_old.get() < 0) return bytes;
    if (const int error = ReadAll(m_old.get(), m_oldStamp->size, maxBytes, bytes))
        throw CannotOpenError(m_shownName, error);
    return bytes;
}

void FileRewrite::checkNameUnchanged() const {
    // Walked again: a folder on the way or the name itself that now leads
    // elsewhere (a link put in its place) is refused.
    const WritePlace now = WalkForWrite(m_path, m_shownName, false);
    struct stat walked, held;
    if (::fstat(now.folder.get(), &walked) != 0 || ::fstat(m_folder.get(), &held) != 0 ||
        !SameFile(walked, held) || now.name != m_name)
        throw CannotCreateError(m_shownName, ForeignLinkError);
    struct stat there;
    if (::fstatat(m_folder.get(), m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(there.st_mode)) throw CannotCreateError(m_shownName, ForeignLinkError);
    // Another program that does not lock put a file of its own there: it is
    // not overwritten unseen.
    if (m_old.get() < 0 || there.st_dev != m_oldStamp->device || there.st_ino != m_oldStamp->inode)
        throw CannotCreateError(m_shownName, EBUSY);
}

FileStamp FileRewrite::replace(const QByteArray& bytes) {
    const int folder = m_folder.get();
    // A new file gets its mode now; a replacement takes the old file's once
    // it is the old owner's, and is ours alone until then.
    const mode_t mode = m_old.get() >= 0 ? 0600 : NewFileMode(folder);
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temporary = TemporaryName(m_name);
        file = Descriptor(::openat(folder, temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                   mode));
        if (file.get() < 0 && errno != EEXIST) break;
    }
    if (file.get() < 0) throw CannotCreateError(m_shownName, errno);
    // The temporary file goes again on every way out but the rename.
    struct Remover {
        int folder;
        const QByteArray& name;
        bool done = false;
        ~Remover() {
            if (!done) ::unlinkat(folder, name.constData(), 0);
        }
    } remover{folder, temporary};

    if (const int error = WriteAll(file.get(), bytes)) throw WriteError(m_shownName, error);
    if (m_old.get() >= 0) {
        // The old file's owner and group where we may give them (as root),
        // its group alone where the user belongs to it, else ours (an
        // ordinary user can give no other); then its mode, which a change of
        // owner may have cut.
        const bool given = ::fchown(file.get(), m_oldOwner, m_oldGroup) == 0 ||
                           ::fchown(file.get(), uid_t(-1), m_oldGroup) == 0;
        Q_UNUSED(given);
        if (::fchmod(file.get(), m_oldMode) != 0) throw WriteError(m_shownName, errno);
    } else {
        GiveToFolderOwner(file.get(), folder);
    }
    // On the disk before the rename, so that a crash leaves the old file or the whole new one.
    struct stat info;
    if (::fdatasync(file.get()) != 0 || ::fstat(file.get(), &info) != 0)
        throw WriteError(m_shownName, errno);
    file.reset();

    checkNameUnchanged();
    // Where there was no file, none that appeared meanwhile is replaced unseen.
    int renamed = m_old.get() >= 0
                      ? ::renameat(folder, temporary.constData(), folder, m_name.constData())
                      : ::renameat2(folder, temporary.constData(), folder, m_name.constData(),
                                    RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL && m_old.get() < 0)  // a file system without it
        renamed = ::renameat(folder, temporary.constData(), folder, m_name.constData());
    if (renamed != 0 && errno == EEXIST) throw CannotCreateError(m_shownName, EBUSY);
    if (renamed != 0) throw WriteError(m_shownName, errno);
    remover.done = true;

    // The rename on the disk too; a folder we may not read is left to the system.
    if (const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); listed >= 0) {
        ::fsync(listed);
        ::close(listed);
    }
    RemoveStaleTemporaries(folder, m_name);
    // The rename keeps inode, size and modification time: the new file's stamp.
    return StampOf(info);
}

std::optional<FileStamp> CreateEmptyFile(const QString& fileName, const QString& shownName) {
    const QString& name = NameToShow(fileName, shownName);
    const WritePlace place = WalkForWrite(AbsolutePath(fileName), name, false);
    // O_EXCL follows no link that appeared at the end since the walk.
    Descriptor fd(::openat(place.folder.get(), place.name.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           NewFileMode(place.folder.get())));
    if (fd.get() < 0) {
        if (errno == EEXIST) return std::nullopt;
        throw CannotCreateError(name, errno);
    }
    GiveToFolderOwner(fd.get(), place.folder.get());
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return std::nullopt;
    return StampOf(info);
}

}  // namespace pksm
