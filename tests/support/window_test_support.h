#pragma once

// Helpers shared by the window tests: the main window shown for a test, real clicks, and
// answering a modal dialog from the event loop while the code under test waits in its exec().

#include "ui/Unit1.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace mirvane::testing {

// Makes `form` a new main window, shown, exposed and active (so that keys reach it). Returns
// false, with the step that failed recorded as the test's failure, when it does not get there.
[[nodiscard]] inline bool showNewForm1(std::unique_ptr<TForm1> &form)
{
    form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        QTest::qFail("the main window is never exposed", __FILE__, __LINE__);
        return false;
    }
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        QTest::qFail("the main window never becomes active", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// A left click at `at`, or at the widget's centre.
inline void click(QWidget *w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

// How long whenModal waits for its dialog: long enough for a first dialog made under the
// sanitizers on a busy machine, far below the CTest time-out.
inline constexpr std::chrono::milliseconds kModalDeadline{20000};

namespace detail {

template <typename T> struct ModalWait
{
    std::function<void(T *)> action;
    QElapsedTimer clock;
    std::chrono::milliseconds deadline;
    QByteArray testFunction;
    QByteArray dataTag;
};

inline QByteArray currentTest()
{
    return QByteArray(QTest::currentTestFunction());
}
inline QByteArray currentRow()
{
    return QByteArray(QTest::currentDataTag());
}

template <typename T> void pollModal(std::shared_ptr<ModalWait<T>> wait)
{
    QTimer::singleShot(0, [wait] {
        // The test that asked has ended without the dialog: its own checks have told.
        if (currentTest() != wait->testFunction || currentRow() != wait->dataTag)
            return;
        QWidget *up = QApplication::activeModalWidget();
        if (auto *typed = qobject_cast<T *>(up)) {
            wait->action(typed);
            return;
        }
        if (!wait->clock.hasExpired(wait->deadline.count())) {
            pollModal(wait);
            return;
        }
        const QString message =
            QStringLiteral("no %1 came up within %2 ms; up instead: %3")
                .arg(QString::fromLatin1(T::staticMetaObject.className()))
                .arg(wait->deadline.count())
                .arg(up != nullptr ? QString::fromLatin1(up->metaObject()->className())
                                   : QStringLiteral("nothing"));
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        // Whatever modal window holds the code under test lets it go on.
        if (auto *dialog = qobject_cast<QDialog *>(up))
            dialog->reject();
        else if (up != nullptr)
            up->close();
    });
}

} // namespace detail

// Runs `action` on the next modal widget of type T as soon as it is up. When none is up within
// `deadline`, the running test fails at once and any other modal window that is up is closed,
// so that the code under test returns from its exec() instead of waiting for the CTest time-out.
template <typename T>
void whenModal(std::function<void(T *)> action, std::chrono::milliseconds deadline = kModalDeadline)
{
    auto wait = std::make_shared<detail::ModalWait<T>>();
    wait->action = std::move(action);
    wait->clock.start();
    wait->deadline = deadline;
    wait->testFunction = detail::currentTest();
    wait->dataTag = detail::currentRow();
    detail::pollModal(wait);
}

} // namespace mirvane::testing
