#pragma once

#include <QByteArray>
#include <QString>

namespace pksm {

// Reads the whole file while holding a shared lock on it: other programs may
// read it meanwhile but not write it. Raises "cannot open" naming the file
// when it is missing, not accessible, or locked for writing by another holder.
// Messages name the file as `shownName` when one is given (a bare name the
// user knows), else as `fileName`.
QByteArray ReadFileShared(const QString& fileName, const QString& shownName = QString());

// Replaces the file's content with `bytes` atomically: the new content goes
// to a temporary file beside it, which is flushed to disk and then renamed
// over the old one, so a crash or a full disk never leaves a torn file.
// While writing, an exclusive lock keeps other holders out. A file with no
// write permission bits counts as read-only, also for root. Raises "cannot be
// created" (naming the file) when the file cannot be replaced, and the write
// error when the data cannot be written; either way an existing file stays
// as it was.
void WriteFileReplacing(const QString& fileName, const QByteArray& bytes);

// Creates the file with no content; raises "cannot be created" naming the
// file when that fails. An existing file is left as it is.
void CreateEmptyFile(const QString& fileName);

// True when the file exists and none of its write permission bits is set,
// the Linux form of the read-only attribute; root is held to it too.
bool IsReadOnlyFile(const QString& fileName);

// Texts of the file errors, shared by every file of the program.
QString CannotOpenMessage(const QString& fileName, const QString& reason);
QString CannotCreateMessage(const QString& fileName, const QString& reason);
QString WriteErrorMessage(const QString& reason);

}  // namespace pksm
