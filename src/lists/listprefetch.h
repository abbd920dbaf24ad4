#pragma once

#include "lists/facelist.h"

#include <QString>
#include <QStringList>

namespace pksm {

// The catalogues are read and sorted on other cores while the application
// starts; the loading step waits only until they are read, and the lists take
// the sorted entries in once they are ready, so a large catalogue costs the
// start-up little.

// Starts reading the named list files, each as the name stands in the current
// directory now (a later change of directory does not change what is read),
// sorted for the user's locale. Call before the application object exists.
void PrefetchListFiles(const QStringList& fileNames);

// While one of these exists, the prefetched catalogues are read and cut but
// not yet sorted, so that the sorts leave the cores to the program's start;
// they go on once it is released or ends, or as soon as a list waits for its
// sort (FaceList calls releaseAll then).
class SortsHeldBack {
public:
    SortsHeldBack();
    ~SortsHeldBack() { release(); }
    SortsHeldBack(const SortsHeldBack&) = delete;
    SortsHeldBack& operator=(const SortsHeldBack&) = delete;
    void release();
    // Lets every sort go on for good, whatever still holds them.
    static void releaseAll();

private:
    bool m_held = true;
};

// Fills `list` from the prefetched content of `fileName` when there is one,
// once it is sorted (FaceList::sortLater): waits until the file is read and
// raises what reading it met. Else reads the file as ReadListFile does.
void ReadPrefetchedListFile(FaceList& list, const QString& fileName);

}  // namespace pksm
