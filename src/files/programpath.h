#pragma once

#include <QString>

namespace pksm {

// The full path of the running executable as the system reports it
// (/proc/self/exe), independent of the current directory.
QString ExecutablePath();

// The folder part of a full file path: up to its last separator, which is
// dropped unless it belongs to a root ("/", "C:\\"). Paths that start with
// "/" are Linux paths; others are taken in the Windows form, where "\\" and
// ":" separate.
QString ProgramDirectory(const QString& path);

}  // namespace pksm
