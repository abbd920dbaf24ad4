#pragma once

#include "lists/facelist.h"
#include "text/listencoding.h"

#include <QByteArray>

#include <vector>

namespace pksm {

class EntryCollator;

// Where the time of a sort went, for the benchmarks.
struct SortPhases {
    qint64 keysNs = 0;   // collation keys
    qint64 sortNs = 0;   // sorting the halves
    qint64 mergeNs = 0;  // merging them into list order
};

// Puts `entries`, spans of `bytes`, into the lists' order. Each entry's
// collation key is computed once, on two cores for a long list; entries with
// equal keys keep their order, so the result is what inserting them one by
// one would give. Entries are in `encoding`.
void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator, ListEncoding encoding, SortPhases* phases = nullptr);

}  // namespace pksm
