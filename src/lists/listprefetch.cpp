#include "lists/listprefetch.h"

#include "files/sharedfile.h"
#include "lists/keptorder.h"

#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <vector>

namespace pksm {
namespace {

// A list file as it was read, or what reading it raised.
struct ReadText {
    QByteArray bytes;
    FaceList::TextSize size;
    FileStamp stamp;
    std::exception_ptr failure;
};

struct Prefetch {
    QString path;  // absolute, as the name stood when the prefetch began
    QFuture<ReadText> read;
};

// Touched only by the main thread; the futures carry the results across.
std::vector<Prefetch>& Pending() {
    static std::vector<Prefetch> pending;
    return pending;
}

// The prefetch of `fileName` when it was prefetched from the place that name
// stands for now; each is taken once.
std::optional<Prefetch> TakePrefetch(const QString& fileName) {
    std::vector<Prefetch>& pending = Pending();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->path != path) continue;
        Prefetch prefetch = std::move(*it);
        pending.erase(it);
        return prefetch;
    }
    return std::nullopt;
}

ReadText Read(const QString& path, const QString& shownName) {
    ReadText text;
    try {
        // Before the window shows: its text may lie in large pages.
        text.bytes = ReadFileShared(path, FaceList::MaxBytes, shownName, &text.stamp, true);
        text.size = FaceList::sizeOf(text.bytes);
    } catch (...) {
        text.failure = std::current_exception();
    }
    return text;
}

}  // namespace

void PrefetchListFiles(const QStringList& fileNames) {
    for (const QString& fileName : fileNames) {
        // Resolved here, on the calling thread: the reading thread opens
        // exactly this path whatever the current directory is by then.
        const QString path = QFileInfo(fileName).absoluteFilePath();
        Pending().push_back({path, QtConcurrent::run(Read, path, fileName)});
    }
}

void ReadPrefetchedListFile(FaceList& list, const QString& fileName) {
    std::optional<Prefetch> prefetch = TakePrefetch(fileName);
    const QString path = prefetch ? prefetch->path : QFileInfo(fileName).absoluteFilePath();
    ReadText text = prefetch ? prefetch->read.takeResult() : Read(fileName, QString());
    if (text.failure) std::rethrow_exception(text.failure);
    const ListOrigin origin{path, text.stamp};
    try {
        list.fillLater(std::move(text.bytes), text.size, &origin);
    } catch (const ListFullError&) {
        throw ListFullError(fileName);
    }
}

}  // namespace pksm
