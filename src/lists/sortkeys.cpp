#include "lists/sortkeys.h"

#include "files/pages.h"
#include "text/collation.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>

namespace pksm {
namespace {

// Each entry is sorted by the first bytes of its collation key, held in the
// item itself, so that the sort touches no other memory; only entries whose
// keys agree in all of them are compared by the collator. The key itself is
// not kept: a million of them would take more memory than the file.
constexpr size_t kPrefixWords = 3;

struct Item {
    quint64 prefix[kPrefixWords];  // the key's first bytes, big-endian, padded with 0 bytes
    FaceList::Span entry;          // its offset also tells the file order
};

void SetPrefix(Item& item, EntryCollator& collator, QByteArrayView entry, ListEncoding encoding) {
    unsigned char bytes[kPrefixWords * 8];
    collator.sortKeyPrefix(entry, encoding, bytes, int(sizeof bytes));
    for (size_t word = 0; word < kPrefixWords; ++word) {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[word * 8 + i];
        item.prefix[word] = value;
    }
}

// A key has no 0 byte: the prefix holds the whole key when it ends in one
// (padding).
bool HoldsWholeKey(const Item& item) { return (item.prefix[kPrefixWords - 1] & 0xFF) == 0; }

// The lists' order of two items; equal entries in file order. A collator
// serves one thread only, so each thread has an order of its own.
class ItemOrder {
public:
    ItemOrder(const QByteArray& bytes, EntryCollator& collator, ListEncoding encoding)
        : m_bytes(&bytes), m_collator(&collator), m_encoding(encoding) {}

    bool operator()(const Item& a, const Item& b) const {
        for (size_t word = 0; word < kPrefixWords; ++word)
            if (a.prefix[word] != b.prefix[word]) return a.prefix[word] < b.prefix[word];
        if (!HoldsWholeKey(a)) {
            const int order = m_collator->compare(entryOf(a), entryOf(b), m_encoding);
            if (order != 0) return order < 0;
        }
        return a.entry.offset < b.entry.offset;
    }

private:
    QByteArrayView entryOf(const Item& item) const {
        return QByteArrayView(m_bytes->constData() + item.entry.offset, item.entry.length);
    }

    const QByteArray* m_bytes;
    EntryCollator* m_collator;
    ListEncoding m_encoding;
};

// From this many entries on, the work is shared by two cores.
constexpr size_t kTwoCoresFrom = 20000;
// Keys are made in runs of this many entries, taken in turn by whichever
// core is free, so that both finish together.
constexpr size_t kKeyChunk = 4096;

// Runs work(collator, 0) here and, when `two`, work(otherCollator, 1) on
// another thread at the same time; raises what either raised.
template <typename Work>
void OnOneOrTwoCores(bool two, EntryCollator& collator, EntryCollator* otherCollator, Work work) {
    if (!two) {
        work(collator, 0);
        return;
    }
    std::exception_ptr otherFailure;
    std::thread other([&] {
        try {
            work(*otherCollator, 1);
        } catch (...) {
            otherFailure = std::current_exception();
        }
    });
    std::exception_ptr failure;
    try {
        work(collator, 0);
    } catch (...) {
        failure = std::current_exception();
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
    if (otherFailure) std::rethrow_exception(otherFailure);
}

}  // namespace

void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator, ListEncoding encoding, SortPhases* phases) {
    QElapsedTimer timer;
    timer.start();
    const size_t count = entries.size();
    const bool two = count >= kTwoCoresFrom && std::thread::hardware_concurrency() > 1;
    std::optional<EntryCollator> otherCollator;
    if (two) otherCollator.emplace(collator.localeName());  // one is not to be shared

    std::vector<Item> items;
    items.reserve(count);
    MakePagesNow(items.data(), count * sizeof(Item));
    items.resize(count);
    std::atomic<size_t> nextChunk{0};
    OnOneOrTwoCores(
        two, collator, otherCollator ? &*otherCollator : nullptr, [&](EntryCollator& own, int) {
            for (;;) {
                const size_t begin = nextChunk.fetch_add(kKeyChunk);
                if (begin >= count) return;
                for (size_t i = begin; i < std::min(count, begin + kKeyChunk); ++i) {
                    const FaceList::Span entry = entries[i];
                    SetPrefix(items[i], own,
                              QByteArrayView(bytes.constData() + entry.offset, entry.length),
                              encoding);
                    items[i].entry = entry;
                }
            }
        });
    // The items hold the entries now.
    std::vector<FaceList::Span>().swap(entries);
    if (phases) phases->keysNs = timer.nsecsElapsed();

    // Each core sorts a half; the halves are then merged.
    const size_t split = two ? count / 2 : count;
    OnOneOrTwoCores(two, collator, otherCollator ? &*otherCollator : nullptr,
                    [&](EntryCollator& own, int half) {
                        const auto begin = items.begin() + (half == 0 ? 0 : split);
                        const auto end = half == 0 ? items.begin() + split : items.end();
                        std::sort(begin, end, ItemOrder(bytes, own, encoding));
                    });
    if (phases) phases->sortNs = timer.nsecsElapsed() - phases->keysNs;

    entries.reserve(count);
    const ItemOrder order(bytes, collator, encoding);
    auto first = items.cbegin(), second = items.cbegin() + split;
    const auto firstEnd = second, secondEnd = items.cend();
    while (first != firstEnd && second != secondEnd) {
        // Taken from the first half while the second is not before it: the
        // halves are in file order, so equal entries keep it.
        if (order(*second, *first))
            entries.push_back((second++)->entry);
        else
            entries.push_back((first++)->entry);
    }
    for (; first != firstEnd; ++first) entries.push_back(first->entry);
    for (; second != secondEnd; ++second) entries.push_back(second->entry);
    if (phases) phases->mergeNs = timer.nsecsElapsed() - phases->keysNs - phases->sortNs;
}

}  // namespace pksm
