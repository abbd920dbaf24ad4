#pragma once

#include "lists/facelist.h"
#include "text/listencoding.h"

#include <QByteArray>

#include <vector>

namespace pksm {

class EntryCollator;

// Where the time of a sort went, for the benchmarks.
struct SortPhases {
    qint64 keysNs = 0;  // collation key prefixes
    qint64 sortNs = 0;  // sorting by them
    qint64 tiesNs = 0;  // entries whose prefixes agree put in order, the result written
};

// Puts `entries`, lines of `bytes` as FaceList::cutText cuts them (each runs
// to its line's end), into the lists' order. Each entry's collation key is
// computed once, on two cores for a long list; entries with equal keys keep
// their order, so the result is what inserting them one by one would give.
// Entries are in `encoding`. The sort takes the room of three entries an
// entry (cutText makes it with `roomToSort`) and no other memory to speak
// of; the room beyond the entries is given back afterwards. When it raises,
// the entries are left in no order.
void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator, ListEncoding encoding, SortPhases* phases = nullptr);

}  // namespace pksm
