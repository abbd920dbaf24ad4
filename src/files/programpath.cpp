#include "files/programpath.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace pksm {

QString ExecutablePath() {
    // readlink does not say when it truncated, so grow until it fits.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return QString();
        if (length < buffer.size()) {
            buffer.truncate(length);
            // A program file replaced while it runs (an upgrade) reads as "… (deleted)".
            if (buffer.endsWith(" (deleted)")) buffer.chop(10);
            return QFile::decodeName(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

QString ProgramDirectory(const QString& path) {
    const bool linuxForm = path.startsWith(QLatin1Char('/'));
    const auto isSeparator = [linuxForm](QChar c) {
        return linuxForm ? c == QLatin1Char('/') : c == QLatin1Char('\\') || c == QLatin1Char(':');
    };
    qsizetype end = path.size();  // the folder is path.left(end)
    while (end > 0 && !isSeparator(path.at(end - 1))) --end;
    // Drop the last separator, except the one of a root: "/", "C:\\", "\\\\".
    if (end > 1 && path.at(end - 1) != QLatin1Char(':')) {
        const QChar before = path.at(end - 2);
        const bool ofRoot = linuxForm ? before == QLatin1Char('/')
                                      : before == QLatin1Char(':') || before == QLatin1Char('\\');
        if (!ofRoot) --end;
    }
    return path.left(end);
}

}  // namespace pksm
