#pragma once

#include "files/sharedfile.h"
#include "lists/facelist.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace pksm {

class EntryCollator;

// The file a list's text was read from, as it was when it was read.
struct ListOrigin {
    QString path;  // absolute
    FileStamp stamp;
};

// A large list file's sort order is kept between runs, so that a later start
// with the same file need not sort it again. It is kept in the user's cache
// folder ($XDG_CACHE_HOME/pksm, else ~/.cache/pksm): it is remade from the
// list file whenever it is missing, so it belongs with what may be deleted
// at any time, never beside the user's data and never in the program's
// folder, which may be shared by every user.
//
// A kept order is taken only for exactly the text it was made from: the same
// file (device and inode), size, modification time to the nanosecond and a
// hash of its bytes, sorted for the same locale by the same ICU collator
// version and by the same program version. It must then name each of the
// list's entries once; a kept order in any doubt is passed over, and the
// list is sorted as if there were none.

// The entries of `text`, read from `origin`, in the order kept for them
// with `collator`; none, leaving `text` to be cut and sorted as before,
// when no order is kept for exactly this text. Reads at most what the order
// of a full list takes.
std::optional<FaceList::Sorted> TakeKeptOrder(QByteArray& text, const ListOrigin& origin,
                                              const EntryCollator& collator);

// Keeps the order of `sorted`, the entries of `origin`'s text in list order,
// for the next run. The file is written on another thread, so that the list
// need not wait for the disk; any failure only means that it is not kept.
QFuture<void> KeepOrder(const FaceList::Sorted& sorted, const ListOrigin& origin,
                        const EntryCollator& collator);

// The file the order of the list file `path` is kept in; empty where the
// user has no cache folder.
QString KeptOrderFile(const QString& path);

// The check a kept order ends with (8 bytes, little-endian): a hash of all
// its bytes before it.
quint64 KeptOrderCheck(QByteArrayView bytes);

}  // namespace pksm
