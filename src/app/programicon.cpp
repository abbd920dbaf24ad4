#include "app/programicon.h"

// Compiled in rather than read as a resource: no image plugin has to be
// looked up at start.
#include "pksm.xpm"

namespace pksm {

QPixmap ProgramPixmap() { return QPixmap(pksm_xpm); }

}  // namespace pksm
