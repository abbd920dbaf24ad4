/*
 * Runs a callback once, at the first of two triggers: a queued call after the window's first paint
 * event, or a timer. The watcher is a child of the window and filters the window's events, and its
 * timer is tied to the watcher, so the window's destruction takes both with it.
 */
#include "ui/firstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pksm {
namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::chrono::milliseconds atLatest, std::function<void()> then)
        : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
        QTimer::singleShot(atLatest, this, [this] { fire(); });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Queued: runs once this paint is done and on the screen.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { fire(); }, Qt::QueuedConnection);
        // The paint is never swallowed: the window still draws itself.
        return false;
    }

private:
    // The callback is taken out before it runs, so any later paint or timer finds it empty and
    // does nothing.
    void fire() {
        if (!m_then) return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    std::function<void()> m_then;
};

}  // namespace

void AfterFirstPaint(QWidget* window, std::chrono::milliseconds atLatest,
                     std::function<void()> then) {
    new FirstPaintWatch(window, atLatest, std::move(then));
}

}  // namespace pksm
