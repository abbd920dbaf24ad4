#include "lists/listprefetch.h"

#include "lists/collation.h"
#include "lists/listfile.h"
#include "platform/sharedfile.h"

#include <QFileInfo>

#include <future>
#include <optional>
#include <vector>

namespace pksm {
namespace {

struct Prefetch {
    QString path;  // absolute, as the name stood when the prefetch began
    std::future<FaceList::Sorted> sorted;
};

// Touched only by the main thread; the futures carry the results across.
std::vector<Prefetch>& Pending() {
    static std::vector<Prefetch> pending;
    return pending;
}

// The prefetched content of `fileName` when it was prefetched from the place
// that name stands for now, waiting for it if need be; each is taken once.
// Raises the error that reading it met, naming the file as it was asked for.
std::optional<FaceList::Sorted> TakePrefetchedList(const QString& fileName) {
    std::vector<Prefetch>& pending = Pending();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->path != path) continue;
        std::future<FaceList::Sorted> sorted = std::move(it->sorted);
        pending.erase(it);
        return sorted.get();
    }
    return std::nullopt;
}

}  // namespace

void PrefetchListFiles(const QStringList& fileNames) {
    const QString localeName = EntryCollator::userLocaleName();
    for (const QString& fileName : fileNames) {
        // Resolved here, on the calling thread: the reading thread opens
        // exactly this path whatever the current directory is by then.
        const QString path = QFileInfo(fileName).absoluteFilePath();
        Pending().push_back({path, std::async(std::launch::async, [path, fileName, localeName] {
                                 EntryCollator collator(localeName);
                                 return FaceList::sortText(
                                     ReadFileShared(path, FaceList::MaxBytes, fileName), collator);
                             })});
    }
}

void ReadPrefetchedListFile(FaceList& list, const QString& fileName) {
    if (std::optional<FaceList::Sorted> sorted = TakePrefetchedList(fileName)) {
        try {
            list.adopt(std::move(*sorted));
        } catch (const ListFullError&) {
            throw ListFullError(fileName);
        }
        return;
    }
    ReadListFile(list, fileName);
}

}  // namespace pksm
