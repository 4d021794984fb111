#include "ui/desktop/device_pixels.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace mirvane {

DeviceGrid::DeviceGrid(const QWidget *widget)
    : DeviceGrid(widget->devicePixelRatioF(), widget->mapTo(widget->window(), QPoint(0, 0)))
{
}

DeviceGrid::DeviceGrid(qreal ratio, QPoint offset)
    : ratio_(ratio)
    , offset_(offset)
{
}

int DeviceGrid::edge(int windowUnits) const
{
    // Where Qt puts a widget's corner: the nearest device pixel, halves away from zero.
    return qRound(windowUnits * ratio_);
}

QRect DeviceGrid::toDevice(const QRect &local) const
{
    const int left = edge(offset_.x() + local.left());
    const int top = edge(offset_.y() + local.top());
    const int right = edge(offset_.x() + local.left() + local.width());
    const int bottom = edge(offset_.y() + local.top() + local.height());
    const int originX = edge(offset_.x());
    const int originY = edge(offset_.y());
    return QRect(left - originX, top - originY, right - left, bottom - top);
}

QPoint DeviceGrid::devicePixelAt(const QPointF &inWindow) const
{
    // A pointer stands on a whole device pixel; the window units it is given in are that pixel
    // divided by the ratio, so a hair is added against the rounding of the division.
    const auto pixel = [this](qreal units, int offset) {
        return static_cast<int>(std::floor(units * ratio_ + 1e-6)) - edge(offset);
    };
    return QPoint(pixel(inWindow.x(), offset_.x()), pixel(inWindow.y(), offset_.y()));
}

void DeviceGrid::paintInDevicePixels(QPainter &painter) const
{
    painter.scale(1 / ratio_, 1 / ratio_);
}

} // namespace mirvane
