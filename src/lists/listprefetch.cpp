#include "lists/listprefetch.h"

#include "files/sharedfile.h"
#include "lists/listfile.h"
#include "lists/sortkeys.h"
#include "text/collation.h"

#include <QFileInfo>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pksm {
namespace {

struct Prefetch {
    QString path;           // absolute, as the name stood when the prefetch began
    std::future<bool> cut;  // read and cut: were entries left out? Raises the read's error.
    std::future<FaceList::Sorted> sorted;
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

// How many SortsHeldBack hold the sorts back now.
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
    bool releasedForGood = false;
};
Hold& SortHold() {
    static Hold hold;
    return hold;
}

void WaitWhileSortsHeldBack() {
    Hold& hold = SortHold();
    std::unique_lock lock(hold.mutex);
    hold.released.wait(lock, [&] { return hold.count == 0 || hold.releasedForGood; });
}

}  // namespace

SortsHeldBack::SortsHeldBack() {
    Hold& hold = SortHold();
    const std::lock_guard lock(hold.mutex);
    ++hold.count;
}

void SortsHeldBack::release() {
    if (!m_held) return;
    m_held = false;
    Hold& hold = SortHold();
    {
        const std::lock_guard lock(hold.mutex);
        --hold.count;
    }
    hold.released.notify_all();
}

void SortsHeldBack::releaseAll() {
    Hold& hold = SortHold();
    {
        const std::lock_guard lock(hold.mutex);
        if (hold.releasedForGood) return;
        hold.releasedForGood = true;
    }
    hold.released.notify_all();
}

void PrefetchListFiles(const QStringList& fileNames) {
    const QString localeName = EntryCollator::userLocaleName();
    for (const QString& fileName : fileNames) {
        // Resolved here, on the calling thread: the reading thread opens
        // exactly this path whatever the current directory is by then.
        const QString path = QFileInfo(fileName).absoluteFilePath();
        // The thread tells when the file is read and cut, and sorts on.
        auto cut = std::make_shared<std::promise<bool>>();
        std::future<bool> isCut = cut->get_future();
        Pending().push_back({path, std::move(isCut),
                             std::async(std::launch::async, [path, fileName, localeName, cut] {
                                 FaceList::Sorted text;
                                 try {
                                     text = FaceList::cutText(
                                         ReadFileShared(path, FaceList::MaxBytes, fileName));
                                 } catch (...) {
                                     cut->set_exception(std::current_exception());
                                     throw;
                                 }
                                 cut->set_value(text.full);
                                 WaitWhileSortsHeldBack();
                                 EntryCollator collator(localeName);
                                 SortEntries(text.bytes, text.entries, collator, text.encoding);
                                 return text;
                             })});
    }
}

void ReadPrefetchedListFile(FaceList& list, const QString& fileName) {
    std::optional<Prefetch> prefetch = TakePrefetch(fileName);
    if (!prefetch) {
        ReadListFile(list, fileName);
        return;
    }
    const bool full = prefetch->cut.get();  // raises the error reading met
    list.sortLater(std::move(prefetch->sorted));
    if (full) throw ListFullError(fileName);
}

}  // namespace pksm
