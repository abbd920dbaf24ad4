#include "lists/listprefetch.h"

#include "lists/collation.h"
#include "platform/sharedfile.h"

#include <QFileInfo>

#include <future>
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

}  // namespace

void PrefetchListFiles(const QStringList& fileNames) {
    const QString localeName = EntryCollator::userLocaleName();
    for (const QString& fileName : fileNames) {
        Pending().push_back({QFileInfo(fileName).absoluteFilePath(),
                             std::async(std::launch::async, [fileName, localeName] {
                                 EntryCollator collator(localeName);
                                 return FaceList::sortText(ReadFileShared(fileName), collator);
                             })});
    }
}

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

}  // namespace pksm
