#include "ui/desktop/window_states.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace mirvane {

WindowStateGuard::WindowStateGuard(QWidget *window, Qt::WindowStates allowed)
    : QObject(window)
    , window_(window)
    , allowed_(allowed)
{
    window->installEventFilter(this);
}

bool WindowStateGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::WindowStateChange &&
        (window_->windowState() & ~allowed_) != Qt::WindowNoState && !restorePending_) {
        // Not from inside the notification: the platform window is still taking the new state.
        restorePending_ = true;
        QTimer::singleShot(0, this, &WindowStateGuard::restore);
    }
    return QObject::eventFilter(watched, event);
}

void WindowStateGuard::restore()
{
    restorePending_ = false;
    const Qt::WindowStates state = window_->windowState();
    if ((state & ~allowed_) == Qt::WindowNoState)
        return;
    window_->setWindowState(state & allowed_);
    // A minimised window that may not be minimised comes back where it was, in front.
    if (state.testFlag(Qt::WindowMinimized) && !allowed_.testFlag(Qt::WindowMinimized) &&
        window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
    }
}

} // namespace mirvane
