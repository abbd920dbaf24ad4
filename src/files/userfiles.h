#pragma once

#include <QString>

#include <sys/stat.h>

namespace pksm {

// Each user's own copies of the program's files, for a program folder the
// user cannot write (a system-wide install): like the file virtualisation
// that Windows gives old programs under a protected folder, the user's copy
// stands in for a file that lies in such a folder.

enum class UserFolderKind {
    Data,    // favourites and the user's own catalogues: $XDG_DATA_HOME/pksm
    Config,  // settings: $XDG_CONFIG_HOME/pksm
    Cache,   // what the program can make again, such as a list's sort order: $XDG_CACHE_HOME/pksm
};

// The user's folder of that kind (…/pksm), from $XDG_DATA_HOME,
// $XDG_CONFIG_HOME or $XDG_CACHE_HOME, else from $HOME (~/.local/share,
// ~/.config, ~/.cache); empty when none of them names an absolute folder.
QString UserFolder(UserFolderKind kind);

// True when this user can make and replace files in `folder`: the system
// lets them write there, and the folder has a write permission bit at all
// (root is held to the bits too, as for a read-only file).
bool IsWritableFolder(const QString& folder);

// True when `folder` (as fstat gives it) is one of the user's folders (data,
// settings, cache): the files made there are the user's alone.
bool IsUserFolder(const struct stat& folder);

// True when `path` names something: a file of any kind, or a link, also
// one that leads nowhere.
bool ExistsOrIsLink(const QString& path);

// Where a file is read and where it is written.
struct FilePlace {
    QString read;
    QString write;
};

// The place of the file `path` (a bare name counts in the current folder).
// In a folder the user can write, or without a user folder, that is `path`
// itself for both. Otherwise the user's copy (the user folder, the same file
// name) is written, and read where it exists, else the original is read.
FilePlace PlaceOfFile(const QString& path, UserFolderKind kind);

// Makes the folder that `file` is to be written into, when it is the user's
// folder and missing, with the folders on the way; the user's folders are
// private (0700). Nothing is made through another user's link (see
// WritePathOf): that is left to the write to report. A folder that cannot be
// made throws, naming that folder and the reason (a parent without write
// bits refuses, also for root).
void MakeUserFolderFor(const QString& file);

}  // namespace pksm
