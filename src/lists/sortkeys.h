#pragma once

#include "lists/facelist.h"

#include <QByteArray>

#include <vector>

namespace pksm {

class EntryCollator;

// Puts `entries`, spans of `bytes` in `encoding`, into the lists' order. Each entry's
// collation key is computed once, on two cores for a long list; entries with
// equal keys keep their order, so the result is what inserting them one by
// one would give. Raises ListFullError when the keys outgrow their store.
void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator, ListEncoding encoding);

}  // namespace pksm
