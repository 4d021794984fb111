#pragma once

// Mouse clicks delivered the way the window system delivers them: to the window, at a point of
// the window in window units (with fractions, as a pointer on a device pixel of a scaled screen
// gives them), from where Qt finds the widget under the point and hands it both its own point
// and the window's. QTest's widget functions skip that step and give the widget's own point as
// the window's too, so a widget that reads the window's point sees a press off by its place in
// the window.

#include <QApplication>
#include <QPointF>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <initializer_list>

namespace mirvane::testing {

namespace detail {

inline void sendThroughWindow(QWindow *handle, QPointF inWindow, QEvent::Type type,
                              Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(handle, inWindow, handle->mapToGlobal(inWindow), buttons, button, type,
                        Qt::NoModifier, QTest::lastMouseTimestamp);
}

} // namespace detail

// Clicks (press and release) of `button`, one at each of `points` of the native window
// `handle`, in window units. Several come close enough together for each press after the first
// to be a double click. The next call's first press is a press of its own.
inline void clicksIn(QWindow *handle, std::initializer_list<QPointF> points,
                     Qt::MouseButton button = Qt::LeftButton)
{
    if (handle == nullptr) {
        QTest::qFail("no native window to click in", __FILE__, __LINE__);
        return;
    }
    for (const QPointF &at : points) {
        detail::sendThroughWindow(handle, at, QEvent::MouseButtonPress, button, button);
        detail::sendThroughWindow(handle, at, QEvent::MouseButtonRelease, button, Qt::NoButton);
    }
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    QApplication::processEvents();
}

// The same in the window that `widget` belongs to (shown, so that it has its native window).
inline void clicksInWindow(const QWidget *widget, std::initializer_list<QPointF> points,
                           Qt::MouseButton button = Qt::LeftButton)
{
    clicksIn(widget->window()->windowHandle(), points, button);
}

// A click at `local`, a point of widget in its own window units.
inline void clickThroughWindow(const QWidget *widget, QPointF local,
                               Qt::MouseButton button = Qt::LeftButton)
{
    clicksInWindow(widget, {widget->mapTo(widget->window(), local)}, button);
}

// A double click: its first press at `first`, its second at `second` (points of widget, a few
// units apart at most).
inline void doubleClickThroughWindow(const QWidget *widget, QPointF first, QPointF second,
                                     Qt::MouseButton button = Qt::LeftButton)
{
    clicksInWindow(
        widget, {widget->mapTo(widget->window(), first), widget->mapTo(widget->window(), second)},
        button);
}

// A click on device pixel `pixel` of the window (counted from the window's corner), as a
// pointer standing on that pixel gives it: the pixel divided by the device pixel ratio.
inline void clickDevicePixel(const QWidget *widget, QPoint pixel,
                             Qt::MouseButton button = Qt::LeftButton)
{
    clicksInWindow(widget, {QPointF(pixel) / widget->devicePixelRatioF()}, button);
}

} // namespace mirvane::testing
