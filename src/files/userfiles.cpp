#include "files/userfiles.h"

#include "errors/exception.h"
#include "files/filereasons.h"
#include "files/sharedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace pksm {
namespace {

const QString ProgramFolderName = QStringLiteral("pksm");

// An environment variable that names an absolute folder; relative or empty
// values are to be ignored.
QString AbsoluteFolderFrom(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

}  // namespace

bool ExistsOrIsLink(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString UserFolder(UserFolderKind kind) {
    const struct {
        const char* variable;
        const char* underHome;
    } places[] = {{"XDG_DATA_HOME", "/.local/share"},
                  {"XDG_CONFIG_HOME", "/.config"},
                  {"XDG_CACHE_HOME", "/.cache"}};
    const auto& place = places[int(kind)];
    QString base = AbsoluteFolderFrom(place.variable);
    if (base.isEmpty()) {
        const QString home = AbsoluteFolderFrom("HOME");
        if (home.isEmpty() || home == QLatin1String("/")) return QString();
        base = home + QLatin1String(place.underHome);
    }
    return base + QLatin1Char('/') + ProgramFolderName;
}

bool IsUserFolder(const struct stat& folder) {
    for (const UserFolderKind kind :
         {UserFolderKind::Data, UserFolderKind::Config, UserFolderKind::Cache}) {
        const QString path = UserFolder(kind);
        struct stat info;
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
            info.st_dev == folder.st_dev && info.st_ino == folder.st_ino)
            return true;
    }
    return false;
}

bool IsWritableFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (!HasWriteBits(info.st_mode)) return false;
    return ::access(path.constData(), W_OK | X_OK) == 0;
}

FilePlace PlaceOfFile(const QString& path, UserFolderKind kind) {
    const QFileInfo file(path);
    const QString userFolder = UserFolder(kind);
    if (userFolder.isEmpty() || IsWritableFolder(file.absolutePath())) return {path, path};
    const QString userCopy = userFolder + QLatin1Char('/') + file.fileName();
    // The user's folder itself is no stand-in for a folder the user cannot write.
    if (QFileInfo(userCopy).absoluteFilePath() == file.absoluteFilePath()) return {path, path};
    return {ExistsOrIsLink(userCopy) ? userCopy : path, userCopy};
}

void MakeUserFolderFor(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir()) return;
    for (const UserFolderKind kind :
         {UserFolderKind::Data, UserFolderKind::Config, UserFolderKind::Cache}) {
        if (folder != UserFolder(kind)) continue;
        // Made where the links on the way lead, and only through links the
        // write itself would follow; another user's link is left to the
        // write to report.
        QString made;
        try {
            made = WritePathOf(folder);
        } catch (const Exception&) {
            return;
        }
        // Each missing folder on the way is made in turn; the first that
        // cannot be made gives the reason. A parent without write bits
        // refuses, also for root.
        QStringList missing;
        for (QString path = made; !ExistsOrIsLink(path); path = QFileInfo(path).absolutePath())
            missing.prepend(path);
        for (const QString& path : missing) {
            const QString parent = QFileInfo(path).absolutePath();
            if (!QFileInfo(parent).isDir()) throw CannotCreateFolderError(path, ENOTDIR);
            if (!IsWritableFolder(parent)) throw CannotCreateFolderError(path, EACCES);
            // Folders on the way get the usual bits; the user's own is private.
            const mode_t mode = path == made ? 0700 : 0777;
            if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && errno != EEXIST)
                throw CannotCreateFolderError(path, errno);
        }
        return;
    }
}

}  // namespace pksm
