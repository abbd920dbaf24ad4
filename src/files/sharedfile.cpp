#include "files/sharedfile.h"

#include "files/filereasons.h"
#include "files/pages.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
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

// How many links a path may pass through, as the system allows.
constexpr int kMaxLinks = 40;

// How often a rewrite looks again when another program gave the name a new
// file between our open and our lock.
constexpr int kLockAttempts = 8;

FileStamp StampOf(const struct stat& info) {
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

// 0 for a regular file, else the error that refuses it.
int NotRegularError(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : NotRegularFileError;
}

// The content of a regular file from its start, at most `maxBytes` + 1
// bytes of it; returns 0 or the error number of the read that failed. The
// size the file had is only a hint: it may grow or shrink meanwhile.
int ReadAll(int fd, qint64 sizeHint, qint64 maxBytes, QByteArray& bytes) {
    const qint64 wanted = maxBytes + 1;
    // Read straight into the text: room for the size the file had and one
    // byte more, to see its end at once; more room only if it grew.
    bytes.resize(sizeHint >= wanted ? wanted : std::max<qint64>(sizeHint, 0) + 1);
    MakePagesNow(bytes.data(), size_t(bytes.size()));
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done >= wanted) break;
            const qint64 more = std::min(wanted, std::max(2 * done, done + 64 * 1024));
            bytes.resize(more);
            MakePagesNow(bytes.data() + done, size_t(more - done));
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

// The target of the link `path`; empty when it cannot be read.
QByteArray LinkTarget(const QByteArray& path, qint64 sizeHint) {
    QByteArray target(qMax<qint64>(sizeHint, 256) + 1, Qt::Uninitialized);
    const ssize_t got = ::readlink(path.constData(), target.data(), target.size());
    if (got <= 0 || got >= target.size()) return QByteArray();  // changed under us: refuse
    target.truncate(got);
    return target;
}

// Errors name the file by `shownName` where one is given, else by its path.
const QString& NameToShow(const QString& fileName, const QString& shownName) {
    return shownName.isEmpty() ? fileName : shownName;
}

}  // namespace

QString WritePathOf(const QString& fileName, const QString& shownName) {
    const QString& name = NameToShow(fileName, shownName);
    const QByteArray absolute = QFile::encodeName(
        QDir::isAbsolutePath(fileName) ? fileName
                                       : QDir::currentPath() + QLatin1Char('/') + fileName);
    // The parts still to walk, last first; `done` has no link in it.
    QList<QByteArray> rest = absolute.split('/');
    std::reverse(rest.begin(), rest.end());
    QByteArray done;
    int links = 0;
    while (!rest.isEmpty()) {
        const QByteArray part = rest.takeLast();
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            done.truncate(qMax(qsizetype(0), done.lastIndexOf('/')));
            continue;
        }
        const QByteArray path = done + '/' + part;
        struct stat info;
        // What is missing or cannot be looked at is left to the write to report.
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            done = path;
            continue;
        }
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            throw CannotCreateError(name, ForeignLinkError);
        const QByteArray target = LinkTarget(path, info.st_size);
        if (target.isEmpty() || ++links > kMaxLinks) throw CannotCreateError(name, ELOOP);
        if (target.startsWith('/')) done.clear();
        QList<QByteArray> parts = target.split('/');
        std::reverse(parts.begin(), parts.end());
        rest.append(parts);
    }
    const QString path = done.isEmpty() ? QStringLiteral("/") : QFile::decodeName(done);
    // A link's target whose bytes no file name of ours can hold would be
    // written under another name.
    if (links > 0 && !done.isEmpty() && QFile::encodeName(path) != done)
        throw CannotCreateError(name, ELOOP);
    return path;
}

QByteArray ReadFileShared(const QString& path, qint64 maxBytes, const QString& shownName,
                          FileStamp* stamp) {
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
    if (const int error = ReadAll(fd.get(), info.st_size, maxBytes, bytes))
        throw CannotOpenError(fileName, error);
    if (stamp) *stamp = StampOf(info);
    return bytes;
}

FileRewrite::FileRewrite(const QString& fileName, const QString& shownName)
    : m_shownName(NameToShow(fileName, shownName)) {
    m_fileName = WritePathOf(fileName, m_shownName);
    const QByteArray name = QFile::encodeName(m_fileName);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        Descriptor old(::open(name.constData(), kOpenFlags));
        if (old.get() < 0) {
            if (errno == ENOENT) return;  // no old file: the rewrite makes a new one
            throw CannotCreateError(m_shownName, errno);
        }
        struct stat info;
        if (::fstat(old.get(), &info) != 0) throw CannotCreateError(m_shownName, errno);
        // Never replaced, nor written through: a FIFO, a device, a folder.
        if (const int error = NotRegularError(info)) throw CannotCreateError(m_shownName, error);
        if (!HasWriteBits(info.st_mode)) throw CannotCreateError(m_shownName, ReadOnlyFileError);
        if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) throw CannotCreateError(m_shownName, errno);

        // The lock counts only when it is on the file the name stands for now:
        // another rewrite may have renamed a new file over it since our open.
        struct stat now;
        if (::stat(name.constData(), &now) != 0 || now.st_dev != info.st_dev ||
            now.st_ino != info.st_ino)
            continue;
        if (::fstat(old.get(), &info) != 0) throw CannotCreateError(m_shownName, errno);
        // QSaveFile refuses such a file too, but in words of its own.
        if (::access(name.constData(), W_OK) != 0) throw CannotCreateError(m_shownName, errno);
        m_oldStamp = StampOf(info);
        m_old = std::move(old);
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

FileStamp FileRewrite::replace(const QByteArray& bytes) {
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(false);  // never truncate the old file in place
    errno = 0;
    // The error number is taken at once: it is that of the temporary file's
    // creation, which QSaveFile looks at itself before it returns.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw CannotCreateError(m_shownName, errno);
    // Straight to the descriptor, so that a write that fails (a full disk)
    // fails here with its own error number; a buffered one would fail only
    // in commit(), which then still renames the short file over the old one.
    if (const int error = WriteAll(file.handle(), bytes)) {
        file.cancelWriting();
        throw WriteError(error);
    }
    // On the disk before the rename; commit() syncs too but ignores a failure.
    struct stat info;
    if (::fdatasync(file.handle()) != 0 || ::fstat(file.handle(), &info) != 0) {
        const int error = errno;
        file.cancelWriting();
        throw WriteError(error);
    }
    errno = 0;
    if (!file.commit()) throw WriteError(errno);  // the rename's error
    // The rename keeps inode, size and modification time: the new file's stamp.
    return StampOf(info);
}

std::optional<FileStamp> CreateEmptyFile(const QString& fileName, const QString& shownName) {
    const QString& name = NameToShow(fileName, shownName);
    // WritePathOf vets the links; O_EXCL follows none that appeared at the end since.
    Descriptor fd(::open(QFile::encodeName(WritePathOf(fileName, name)).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (errno == EEXIST) return std::nullopt;
        throw CannotCreateError(name, errno);
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return std::nullopt;
    return StampOf(info);
}

}  // namespace pksm
