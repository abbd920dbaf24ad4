#pragma once

#include "files/descriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace pksm {

// Which file a name stood for and how it was then: its device and inode, its
// size and its modification time. Every rewrite through FileRewrite makes a
// new file, so it always gets a new stamp; an edit in place gets one too
// unless it keeps the size within the clock's resolution.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The Linux form of the read-only attribute: no write permission bit at all.
// Root is held to it too, though the system would let root write.
inline bool HasWriteBits(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// Reads the file while holding a shared lock on it: other programs may read
// it meanwhile but not write it. At most `maxBytes` + 1 bytes are read, from
// the start: a result longer than `maxBytes` says that the file is longer
// than the caller takes, and no more of a huge file is ever read or held. Raises "cannot open"
// naming the file when it is missing, not accessible, locked for writing by another holder, or no
// regular file (a folder, FIFO, socket or device, also behind a symbolic link: opening never waits
// and nothing is read from those). Messages name the file as `shownName` when one is given (a bare
// name the user knows), else as `fileName`. `stamp`, when given, receives the stamp of the file
// that was read. With `largePages` a large file's text lies in large pages where the system gives
// them: only for a read that the window waits for anyway (see MakePagesNow).
QByteArray ReadFileShared(const QString& fileName, qint64 maxBytes,
                          const QString& shownName = QString(), FileStamp* stamp = nullptr,
                          bool largePages = false);

// The file that a write to `fileName` reaches: its absolute path with every
// symbolic link on the way followed, also one that points to nothing yet.
// A link is followed for a write only when it belongs to the user running
// the program or to root, as the system does in a folder that everyone may
// write; here that holds in every folder, so that a link someone else put
// there never makes us replace or create a file in their chosen place.
// Otherwise raises "cannot create" naming the file, with the reason
// ForeignLinkError (or ELOOP for a loop of links). What is missing on the
// way is taken as it stands. Reading follows any link.
QString WritePathOf(const QString& fileName, const QString& shownName = QString());

// One atomic rewrite of a file. Making it walks to the file's folder as
// WritePathOf does, holds the folder open, and opens the old file (when
// there is one) in it without following a link, holding it exclusively until
// the rewrite is done, so that a program reading it, or rewriting it the
// same way, makes us fail instead; meanwhile the old file's stamp and
// content can be looked at. replace() then writes the new content to a
// temporary file in that folder, gives it the old file's owner, group and
// mode (a new file is the user's alone in the user's own folders, and
// root's new file in another user's folder is that user's), flushes
// it to disk and renames it over the old one, so a crash or a full disk
// never leaves a torn file. Every step after the walk is taken relative to
// the folder held: a folder renamed or a link put in a name's place
// meanwhile never leads the write elsewhere.
//
// Making it raises "cannot create" naming the file when the file may not be
// replaced: reached through another user's link (WritePathOf), no write
// permission bits (read-only, also for root), no regular file, held by
// another program, or not writable. replace() raises "cannot create" when
// the new file cannot be made, or when a name on the way changed since the
// walk (with ForeignLinkError; with "in use" when another program put a
// file of its own in the old one's place), and the write error naming the
// file when the data cannot be written. Either way an existing file stays as
// it was. A successful replace() removes the temporary files of this name
// that kills left in the folder more than an hour before.
class FileRewrite {
public:
    explicit FileRewrite(const QString& fileName, const QString& shownName = QString());
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;

    // The old file's stamp, taken under the lock; none when there is no file
    // of that name.
    const std::optional<FileStamp>& oldStamp() const { return m_oldStamp; }
    // The old file's content, read under the lock as ReadFileShared does (at
    // most `maxBytes` + 1 bytes); empty when there is none. Raises "cannot
    // open" naming the file when it cannot be read.
    QByteArray readOld(qint64 maxBytes) const;
    // Puts `bytes` in the old file's place; returns the stamp of the new file.
    // Call once.
    FileStamp replace(const QByteArray& bytes);

private:
    // Raises when the path no longer leads to the folder held and the name
    // in it to the old file (or to nothing, where there was none).
    void checkNameUnchanged() const;

    QByteArray m_path;  // absolute, as given: walked again before the rename
    QString m_shownName;
    Descriptor m_folder;  // the folder the walk reached
    QByteArray m_name;    // the file's name in it
    Descriptor m_old;     // the old file, locked; none when there is no old file
    std::optional<FileStamp> m_oldStamp;
    uid_t m_oldOwner = 0;
    gid_t m_oldGroup = 0;
    mode_t m_oldMode = 0;
};

// Creates the file with no content (its owner and mode as a new file of
// FileRewrite gets them) and returns its stamp; raises "cannot be
// created" naming the file when that fails, also when it would be reached
// through another user's link (WritePathOf). An existing file is left as it
// is, and then there is no stamp.
std::optional<FileStamp> CreateEmptyFile(const QString& fileName,
                                         const QString& shownName = QString());

}  // namespace pksm
