#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace pksm {

// Runs `then` once: after `window` has been painted for the first time, so
// that it is on the screen, or after `atLatest` when it has not been painted
// by then (a window that opens hidden behind others, say). Nothing runs once
// the window is gone.
void AfterFirstPaint(QWidget* window, std::chrono::milliseconds atLatest,
                     std::function<void()> then);

}  // namespace pksm
