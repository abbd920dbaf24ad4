#include "lists/sortkeys.h"

#include "files/pages.h"
#include "lists/listfile.h"
#include "text/collation.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <thread>

namespace pksm {
namespace {

// Each entry is sorted by the first 20 bytes of its collation key, held in
// the item itself beside the entry's offset, so that the sort touches no
// other memory. Entries whose 20 bytes agree are put in order afterwards,
// run by run (PutRunInOrder). The key itself is not kept: a million of them
// would take more memory than the file.
struct Item {
    quint64 high;    // the key's first 8 bytes, big-endian, padded with 0 bytes
    quint64 middle;  // the next 8
    quint32 low;     // the next 4
    quint32 offset;  // of the entry in the text; also tells the file order
};
// The items take the room of three entries each (see SortEntries).
static_assert(sizeof(Item) == 3 * sizeof(FaceList::Span) && alignof(Item) <= 16);

constexpr int kPrefixBytes = 20;

quint64 BigEndian(const unsigned char* bytes, int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

void SetPrefix(Item& item, EntryCollator& collator, QByteArrayView entry, ListEncoding encoding) {
    unsigned char bytes[kPrefixBytes];
    collator.sortKeyPrefix(entry, encoding, bytes, kPrefixBytes);
    item.high = BigEndian(bytes, 8);
    item.middle = BigEndian(bytes + 8, 8);
    item.low = quint32(BigEndian(bytes + 16, 4));
}

// A key has no 0 byte but its last: the prefix holds the whole key when it
// ends in one (padding).
bool HoldsWholeKey(const Item& item) { return (item.low & 0xFF) == 0; }

bool SamePrefix(const Item& a, const Item& b) {
    return a.high == b.high && a.middle == b.middle && a.low == b.low;
}

// By prefix, then in file order: the lists' order wherever the prefixes
// differ or hold the whole key.
bool PrefixOrder(const Item& a, const Item& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.middle != b.middle) return a.middle < b.middle;
    if (a.low != b.low) return a.low < b.low;
    return a.offset < b.offset;
}

// The entry that starts at `offset`.
QByteArrayView EntryAt(const QByteArray& bytes, quint32 offset) {
    return QByteArrayView(bytes).sliced(offset, ListLineLength(bytes, offset));
}

// The part of an entry that decides its place.
QByteArrayView OrderedPart(QByteArrayView entry) {
    return entry.first(std::min(entry.size(), EntryCollator::OrderedBytes));
}

// The keys of a run take at most this much memory; a run of long entries
// beyond it is compared entry by entry instead.
constexpr size_t kRunKeyBudget = size_t(8) << 20;

// Puts a run of items whose prefixes agree (and hold no whole key) into the
// lists' order: by their whole keys, equal ones in file order. Entries of
// the same bytes have the same key, made once for them all.
void PutRunInOrder(Item* begin, Item* end, const QByteArray& bytes, EntryCollator& collator,
                   ListEncoding encoding) {
    struct Member {
        QByteArrayView text;  // the part that decides its place
        Item item;
    };
    std::vector<Member> members;
    members.reserve(size_t(end - begin));
    for (Item* item = begin; item != end; ++item)
        members.push_back({OrderedPart(EntryAt(bytes, item->offset)), *item});
    // By their bytes first, the same bytes in file order.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        const int order = a.text.compare(b.text);
        return order != 0 ? order < 0 : a.item.offset < b.item.offset;
    });
    using Members = std::vector<Member>::iterator;
    struct Group {
        std::string key;
        Members begin;
        Members end;
    };
    std::vector<Group> groups;
    size_t keyBytes = 0;
    for (Members group = members.begin(); group != members.end();) {
        Members groupEnd = group + 1;
        while (groupEnd != members.end() && groupEnd->text == group->text) ++groupEnd;
        groups.push_back({std::string(), group, groupEnd});
        group = groupEnd;
    }
    const auto write = [&begin](Members from, Members to) {
        for (; from != to; ++from) *begin++ = from->item;
    };
    if (groups.size() == 1) return write(members.begin(), members.end());  // in file order

    for (Group& group : groups) {
        if (keyBytes > kRunKeyBudget) break;
        collator.sortKey(group.begin->text, group.key, encoding);
        keyBytes += group.key.size();
    }
    const auto byOffset = [](const Member& a, const Member& b) {
        return a.item.offset < b.item.offset;
    };
    if (keyBytes > kRunKeyBudget) {
        // Long entries, many of them: each comparison converts both again.
        std::sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
            if (a.text != b.text) {
                const int order = collator.compare(a.text, b.text, encoding);
                if (order != 0) return order < 0;
            }
            return a.item.offset < b.item.offset;
        });
        return write(members.begin(), members.end());
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.key < b.key; });
    std::vector<Member> equals;
    for (auto group = groups.begin(); group != groups.end();) {
        auto equalEnd = group + 1;
        while (equalEnd != groups.end() && equalEnd->key == group->key) ++equalEnd;
        if (equalEnd - group == 1) {
            write(group->begin, group->end);
        } else {
            // Texts of equal keys (that differ in letter case only, say) are
            // one place in the order: together, in file order.
            equals.clear();
            for (auto equal = group; equal != equalEnd; ++equal)
                equals.insert(equals.end(), equal->begin, equal->end);
            std::sort(equals.begin(), equals.end(), byOffset);
            write(equals.begin(), equals.end());
        }
        group = equalEnd;
    }
}

// Puts every run of [begin, end), sorted by PrefixOrder, into the lists' order.
void PutRunsInOrder(Item* begin, Item* end, const QByteArray& bytes, EntryCollator& collator,
                    ListEncoding encoding) {
    for (Item* run = begin; run != end;) {
        Item* runEnd = run + 1;
        while (runEnd != end && SamePrefix(*runEnd, *run)) ++runEnd;
        if (runEnd - run > 1 && !HoldsWholeKey(*run))
            PutRunInOrder(run, runEnd, bytes, collator, encoding);
        run = runEnd;
    }
}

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
    if (entries.capacity() < 3 * count) entries.reserve(3 * count);
    const bool two = count >= kTwoCoresFrom && std::thread::hardware_concurrency() > 1;
    std::optional<EntryCollator> otherCollator;
    if (two) otherCollator.emplace(collator.localeName());  // one is not to be shared
    EntryCollator* const other = otherCollator ? &*otherCollator : nullptr;

    // The items are made in the entries' own room, three entries' worth
    // each, so that sorting a list takes no more memory than that room:
    // item i lies over entries 3i to 3i + 2, which come after entry i but
    // for i = 0. Made from the last, each entry is read before an item
    // covers it; its length waits in the item for its key.
    FaceList::Span* const spans = entries.data();
    for (size_t i = count; i-- > 0;) {
        const FaceList::Span entry = spans[i];
        new (reinterpret_cast<unsigned char*>(spans) + i * sizeof(Item))
            Item{0, 0, entry.length, entry.offset};
    }
    Item* const begin = std::launder(reinterpret_cast<Item*>(spans));
    Item* const end = begin + count;

    std::atomic<size_t> nextChunk{0};
    OnOneOrTwoCores(two, collator, other, [&](EntryCollator& own, int) {
        for (;;) {
            const size_t first = nextChunk.fetch_add(kKeyChunk);
            if (first >= count) return;
            for (Item* item = begin + first; item != begin + std::min(count, first + kKeyChunk);
                 ++item)
                SetPrefix(*item, own, QByteArrayView(bytes).sliced(item->offset, item->low),
                          encoding);
        }
    });
    if (phases) phases->keysNs = timer.nsecsElapsed();

    // Two cores sort the items below and above a middle one each; no merge
    // follows, and no second array of them is needed.
    Item* middle = end;
    if (two) {
        std::vector<Item> sample;
        const size_t step = count / 1001 + 1;
        for (size_t i = step / 2; i < count; i += step) sample.push_back(begin[i]);
        std::sort(sample.begin(), sample.end(), PrefixOrder);
        const Item pivot = sample[sample.size() / 2];
        middle =
            std::partition(begin, end, [&](const Item& item) { return PrefixOrder(item, pivot); });
    }
    OnOneOrTwoCores(two, collator, other, [&](EntryCollator&, int half) {
        std::sort(half == 0 ? begin : middle, half == 0 ? middle : end, PrefixOrder);
    });
    if (phases) phases->sortNs = timer.nsecsElapsed() - phases->keysNs;

    // Runs of equal prefixes, each core those of its half; a run that the
    // middle parts goes to the lower half.
    Item* split = middle;
    while (split != begin && split != end && SamePrefix(*split, *(split - 1))) ++split;
    OnOneOrTwoCores(two, collator, other, [&](EntryCollator& own, int half) {
        PutRunsInOrder(half == 0 ? begin : split, half == 0 ? split : end, bytes, own, encoding);
    });

    // The entries in list order, back in their room: entry i lies in item
    // i / 3, read before.
    for (size_t i = 0; i < count; ++i) {
        const quint32 offset = begin[i].offset;
        new (&spans[i]) FaceList::Span{offset, quint32(ListLineLength(bytes, offset))};
    }
    // The room the items took beyond the entries is not needed any more.
    GiveBackPages(spans + count, (entries.capacity() - count) * sizeof(FaceList::Span));
    entries.shrink_to_fit();
    if (phases) phases->tiesNs = timer.nsecsElapsed() - phases->keysNs - phases->sortNs;
}

}  // namespace pksm
