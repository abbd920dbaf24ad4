#include "platform/programpath.h"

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

}  // namespace pksm
