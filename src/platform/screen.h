#pragma once

#include <QSize>

namespace pksm {

// The primary screen's size in pixels, read anew at every call.
QSize PrimaryScreenSize();

}  // namespace pksm
