#pragma once

// Helpers shared by the window tests: real clicks, and answering a modal dialog from the event
// loop while the code under test waits in its exec().

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace mirvane::testing {

// A left click at `at`, or at the widget's centre.
inline void click(QWidget *w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// Runs `action` on the next modal widget of type T as soon as it is up.
template <typename T> void whenModal(std::function<void(T *)> action)
{
    QTimer::singleShot(0, [action] {
        auto *typed = qobject_cast<T *>(QApplication::activeModalWidget());
        if (typed == nullptr) {
            whenModal<T>(action);
            return;
        }
        action(typed);
    });
}

} // namespace mirvane::testing
