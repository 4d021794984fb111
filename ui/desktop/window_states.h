#pragma once

// Keeps a top-level window in the states its title bar offers. Window managers do not all
// honour the hints a window gives: openbox, for one, still minimises a window that asks for no
// minimise button, and a keyboard shortcut or a pager can ask any window manager to maximise or
// fullscreen a window of fixed size. Whatever state outside the allowed ones a window is put in,
// it is taken back out of at once.

#include <QObject>
#include <Qt>

class QWidget;

namespace mirvane {

class WindowStateGuard : public QObject
{
    Q_OBJECT

public:
    // Watches window (a top-level widget, which also owns the guard). allowed: the states the
    // window may take besides the normal one, e.g. Qt::WindowMinimized.
    WindowStateGuard(QWidget *window, Qt::WindowStates allowed);

    [[nodiscard]] Qt::WindowStates allowed() const { return allowed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore();

    QWidget *window_;
    Qt::WindowStates allowed_;
    bool restorePending_ = false;
};

} // namespace mirvane
