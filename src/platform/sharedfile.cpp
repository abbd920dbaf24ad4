#include "platform/sharedfile.h"

#include "platform/descriptor.h"
#include "platform/exception.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pksm {
namespace {

QString ReasonText(int error) {
    switch (error) {
    case ENOENT: return QStringLiteral("ファイルが見つかりません");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました");
    case EWOULDBLOCK: return QStringLiteral("ほかのプログラムが使用中です");
    case EISDIR: return QStringLiteral("フォルダーです");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクの空き容量が足りません");
    case EROFS: return QStringLiteral("書き込みのできないドライブです");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace

QString CannotOpenMessage(const QString& fileName, const QString& reason) {
    return QStringLiteral("ファイル \"%1\" を開けません (%2)").arg(fileName, reason);
}

QString CannotCreateMessage(const QString& fileName, const QString& reason) {
    return QStringLiteral("ファイル \"%1\" を作成できません (%2)").arg(fileName, reason);
}

QString WriteErrorMessage(const QString& reason) {
    return QStringLiteral("ファイルに書き込めません (%1)").arg(reason);
}

bool IsReadOnlyFile(const QString& fileName) {
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QByteArray ReadFileShared(const QString& path, const QString& shownName) {
    const QString& fileName = shownName.isEmpty() ? path : shownName;
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw Exception(CannotOpenMessage(fileName, ReasonText(errno)));
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        throw Exception(CannotOpenMessage(fileName, ReasonText(errno)));
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throw Exception(CannotOpenMessage(fileName, ReasonText(errno)));
    if (S_ISDIR(info.st_mode)) throw Exception(CannotOpenMessage(fileName, ReasonText(EISDIR)));

    QByteArray bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(info.st_size);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Exception(CannotOpenMessage(fileName, ReasonText(errno)));
        }
        bytes.append(buffer, got);
    }
    return bytes;
}

void WriteFileReplacing(const QString& fileName, const QByteArray& bytes) {
    if (IsReadOnlyFile(fileName))
        throw Exception(CannotCreateMessage(fileName, QStringLiteral("読み取り専用です")));

    // Hold the old file exclusively while its replacement is written, so that
    // a program reading it (or writing it the same way) makes us fail instead.
    Descriptor old(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    if (old.get() >= 0 && ::flock(old.get(), LOCK_EX | LOCK_NB) != 0)
        throw Exception(CannotCreateMessage(fileName, ReasonText(errno)));

    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);  // never truncate the old file in place
    // Unbuffered, so that a write that fails (a full disk) fails here: a
    // buffered one would fail only in commit(), which then still renames
    // the short file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(CannotCreateMessage(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Exception(WriteErrorMessage(reason));
    }
    // On the disk before the rename; commit() syncs too but ignores a failure.
    if (::fdatasync(file.handle()) != 0) {
        const QString reason = ReasonText(errno);
        file.cancelWriting();
        throw Exception(WriteErrorMessage(reason));
    }
    if (!file.commit()) throw Exception(WriteErrorMessage(file.errorString()));
}

void CreateEmptyFile(const QString& fileName) {
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return;
        throw Exception(CannotCreateMessage(fileName, ReasonText(errno)));
    }
    ::close(fd);
}

}  // namespace pksm
