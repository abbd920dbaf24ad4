#pragma once

#include "errors/exception.h"

#include <QString>

namespace pksm {

// The reasons the program gives when a file operation fails, and the
// messages that carry them. Every reason is Japanese: the system's error
// numbers are mapped here, never shown as the system words them.

// What the program finds out for itself gets a number below zero, apart
// from the system's error numbers.
inline constexpr int ReadOnlyFileError = -1;    // no write permission bits
inline constexpr int NotRegularFileError = -2;  // a FIFO, socket or device
inline constexpr int ForeignLinkError = -3;     // a symbolic link of another user
inline constexpr int UnreadRestError = -4;      // bytes after a NUL, which no read takes

// The reason for a system error number (errno) or one of the numbers above;
// a number the table does not know gives a general reason with the number.
QString FileErrorReason(int error);

// An error of a file operation: its message, and the number of its reason
// for a caller that words the message its own way.
class FileError : public Exception {
public:
    FileError(QString message, int error) : Exception(std::move(message)), m_error(error) {}
    int error() const { return m_error; }

private:
    int m_error;
};

// "Cannot open" a file to read it, naming it.
FileError CannotOpenError(const QString& fileName, int error);
// "Cannot create" a file to write it, naming it; the old file stays as it was.
FileError CannotCreateError(const QString& fileName, int error);
// "Cannot create" a folder, naming it.
FileError CannotCreateFolderError(const QString& folderName, int error);
// The data could not be written to the file, naming it.
FileError WriteError(const QString& fileName, int error);

}  // namespace pksm
