#pragma once

#include "lists/facelist.h"

#include <QString>
#include <QStringList>

namespace pksm {

// The catalogues are read on other cores while the application starts; the
// loading step waits only until they are read, and the lists sort them
// later (FaceList::fillLater), so a large catalogue costs the start-up little.

// Starts reading the named list files, each as the name stands in the current
// directory now (a later change of directory does not change what is read).
// Call before the application object exists.
void PrefetchListFiles(const QStringList& fileNames);

// Fills `list` from the prefetched content of `fileName` when there is one,
// else reads the file now: waits until the file is read and raises what
// reading it met, or that the list cannot take it whole. A long list is cut
// and sorted later, when the list lets its sort go on (FaceList::fillLater),
// or takes the order kept from an earlier run.
void ReadPrefetchedListFile(FaceList& list, const QString& fileName);

}  // namespace pksm
