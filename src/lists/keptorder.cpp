#include "lists/keptorder.h"

#include "files/userfiles.h"
#include "lists/listfile.h"
#include "text/collation.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace pksm {
namespace {

// A hash of bytes, quick enough for a list file of 32 MiB: it tells a text
// edited in place, with its size and time put back, from the one the order
// was made for. Not for anything an adversary chooses.
quint64 HashOf(QByteArrayView bytes) {
    constexpr quint64 multiplier = 0xFF51AFD7ED558CCDULL;
    quint64 hash = 0x9E3779B97F4A7C15ULL ^ quint64(bytes.size());
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 29;
    }
    quint64 tail = 0;
    std::memcpy(&tail, p, size_t(left));
    hash = (hash ^ tail) * multiplier;
    hash ^= hash >> 32;
    hash *= multiplier;
    return hash ^ (hash >> 29);
}

// What a kept order starts with: everything the order depends on. An order
// whose first bytes are not exactly these is passed over. `text` is the
// list file's text up to its first NUL, which ends it.
QByteArray HeaderOf(QByteArrayView text, const ListOrigin& origin, const EntryCollator& collator) {
    const FileStamp& stamp = origin.stamp;
    return "pksm sort order 1\nprogram " PKSM_PROGRAM_VERSION "\norder " + collator.orderVersion() +
           "\nfile " + QByteArray::number(stamp.device) + ' ' + QByteArray::number(stamp.inode) +
           ' ' + QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.modifiedSeconds) +
           '.' + QByteArray::number(stamp.modifiedNanoseconds) + "\ntext " +
           QByteArray::number(text.size()) + ' ' + QByteArray::number(HashOf(text), 16) + "\n\n";
}

// The text up to its first NUL.
QByteArrayView UpToNul(QByteArrayView text) {
    const qsizetype nul = text.indexOf('\0');
    return nul >= 0 ? text.first(nul) : text;
}

// Then each entry's offset in list order, 4 bytes little-endian, and a hash
// of all that goes before, 8 bytes little-endian.
constexpr qsizetype kOffsetBytes = 4;
constexpr qsizetype kHashBytes = 8;

}  // namespace

quint64 KeptOrderCheck(QByteArrayView bytes) { return HashOf(bytes); }

QString KeptOrderFile(const QString& path) {
    const QString folder = UserFolder(UserFolderKind::Cache);
    if (folder.isEmpty()) return QString();
    return folder + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('-') +
           QString::number(HashOf(QFile::encodeName(path)), 16) + QStringLiteral(".order");
}

std::optional<FaceList::Sorted> TakeKeptOrder(QByteArray& text, const ListOrigin& origin,
                                              const EntryCollator& collator) {
    const QString file = KeptOrderFile(origin.path);
    if (file.isEmpty()) return std::nullopt;
    const QByteArray header = HeaderOf(UpToNul(text), origin, collator);
    QByteArray kept;
    try {
        // Whatever lies there: no more is read than the order of a full
        // list takes.
        kept = ReadFileShared(
            file, header.size() + qsizetype(FaceList::MaxEntries) * kOffsetBytes + kHashBytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const qsizetype offsetBytes = kept.size() - header.size() - kHashBytes;
    if (offsetBytes < 0 || offsetBytes % kOffsetBytes != 0 ||
        offsetBytes / kOffsetBytes > FaceList::MaxEntries || !kept.startsWith(header) ||
        qFromLittleEndian<quint64>(kept.constData() + kept.size() - kHashBytes) !=
            KeptOrderCheck(QByteArrayView(kept).chopped(kHashBytes)))
        return std::nullopt;

    FaceList::Sorted cut = FaceList::cutText(std::move(text));
    // Each offset must start an entry, and no entry may come twice: then the
    // order names every entry once.
    const size_t count = cut.entries.size();
    const char* const offsets = kept.constData() + header.size();
    bool everyEntryOnce = size_t(offsetBytes / kOffsetBytes) == count;
    if (everyEntryOnce) {
        std::vector<bool> starts(size_t(cut.bytes.size()) + 1);
        for (const FaceList::Span& entry : cut.entries) starts[entry.offset] = true;
        for (size_t i = 0; i < count && everyEntryOnce; ++i) {
            const quint32 offset = qFromLittleEndian<quint32>(offsets + i * kOffsetBytes);
            everyEntryOnce = offset < starts.size() && starts[offset];
            if (everyEntryOnce) starts[offset] = false;
        }
    }
    if (!everyEntryOnce) {
        text = std::move(cut.bytes);
        return std::nullopt;
    }
    for (size_t i = 0; i < count; ++i) {
        const quint32 offset = qFromLittleEndian<quint32>(offsets + i * kOffsetBytes);
        cut.entries[i] = {offset, quint32(ListLineLength(cut.bytes, offset))};
    }
    return cut;
}

QFuture<void> KeepOrder(const FaceList::Sorted& sorted, const ListOrigin& origin,
                        const EntryCollator& collator) {
    const QString file = KeptOrderFile(origin.path);
    if (file.isEmpty()) return QtFuture::makeReadyFuture();
    QByteArray kept = HeaderOf(sorted.bytes, origin, collator);
    const qsizetype offsets = kept.size();
    kept.resize(offsets + qsizetype(sorted.entries.size()) * kOffsetBytes + kHashBytes);
    char* out = kept.data() + offsets;
    for (const FaceList::Span& entry : sorted.entries) {
        qToLittleEndian<quint32>(entry.offset, out);
        out += kOffsetBytes;
    }
    qToLittleEndian<quint64>(KeptOrderCheck(QByteArrayView(kept).chopped(kHashBytes)), out);
    return QtConcurrent::run([file, kept] {
        try {
            // Made whole or not at all, as every file the program writes.
            MakeUserFolderFor(file);
            FileRewrite(file).replace(kept);
        } catch (const std::exception&) {
            // Not kept: the next start sorts again.
        }
    });
}

}  // namespace pksm
