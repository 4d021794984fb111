#pragma once

// Painting on whole device pixels on a scaled screen. Qt puts a widget's top-left corner on the
// device pixel nearest to its window position times the device pixel ratio, each widget on its
// own, so at 125 % or 150 % a frame one window unit wide and the swatch inside it, each painted
// in window units, overlap by a pixel or leave a white gap between them. Edges computed here
// from window positions are shared by neighbours: a frame's inner edge is exactly the outer edge
// of the swatch one unit inside it, and every line is a whole number of device pixels.

#include <QPoint>
#include <QPointF>
#include <QRect>

class QPainter;
class QWidget;

namespace mirvane {

class DeviceGrid
{
public:
    // The grid of the screen widget is on, relative to widget's own device origin.
    explicit DeviceGrid(const QWidget *widget);
    // The grid of a widget at offset (window units) in its window, on a screen of ratio.
    DeviceGrid(qreal ratio, QPoint offset);

    [[nodiscard]] qreal ratio() const { return ratio_; }

    // A rectangle in the widget's window units as the device pixels it covers, relative to the
    // widget's device origin.
    [[nodiscard]] QRect toDevice(const QRect &local) const;

    // The device pixel (relative to the widget's device origin) under a point of the window,
    // given in window units from the window's corner (a pointer event's scene position: its
    // position in the widget can be off by half a unit, since Qt keeps the window's place on
    // the screen in whole units).
    [[nodiscard]] QPoint devicePixelAt(const QPointF &inWindow) const;

    // Makes painter draw in device pixels relative to the widget's device origin.
    void paintInDevicePixels(QPainter &painter) const;

private:
    [[nodiscard]] int edge(int windowUnits) const;

    qreal ratio_;
    QPoint offset_; // the widget's position in its window, in window units
};

} // namespace mirvane
