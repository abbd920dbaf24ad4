#pragma once

#include <QPixmap>

namespace pksm {

// The program's 32 × 32, 16-colour icon, built into the program.
QPixmap ProgramPixmap();

}  // namespace pksm
