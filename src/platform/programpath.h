#pragma once

#include <QString>

namespace pksm {

// The full path of the running executable as the system reports it
// (/proc/self/exe), independent of the current directory.
QString ExecutablePath();

}  // namespace pksm
