#pragma once

#include "lists/facelist.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pksm {

// The catalogues are read and sorted on other cores while the application
// starts; ReadListFile then takes the result instead of reading the file
// again, so a large catalogue costs the start-up little.

// Starts reading the named list files, as found in the current directory now,
// each sorted for the user's locale. Call before the application object exists.
void PrefetchListFiles(const QStringList& fileNames);

// The prefetched content of `fileName` when it was prefetched from the place
// that name stands for now, waiting for it if need be; each is taken once.
// Raises the error that reading it met.
std::optional<FaceList::Sorted> TakePrefetchedList(const QString& fileName);

}  // namespace pksm
