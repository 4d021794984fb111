// A whole picture fitted into a rectangle: the frame of an EMF, or the box of a WMF, mapped
// onto (0, 0, size) and played there. Both the picture itself and the metafiles that EMF+
// images hold are drawn so.

#include "picture/metafile/players.h"

#include <QTransform>

namespace mirvane::metafile {

void playFitted(QPainter &painter, const EmfDocument &document, QSizeF size, Work &work)
{
    const double width = size.width();
    const double height = size.height();
    const EmfHeader &h = document.header;
    const double perMmX = static_cast<double>(h.device.cx) / h.millimetres.cx;
    const double perMmY = static_cast<double>(h.device.cy) / h.millimetres.cy;
    // The frame (0.01 mm) on the reference device, or the bounds when it is empty.
    QRectF frame(QPointF(h.frame.left * perMmX / 100.0, h.frame.top * perMmY / 100.0),
                 QPointF(h.frame.right * perMmX / 100.0, h.frame.bottom * perMmY / 100.0));
    if (!(h.frame.width() > 0 && h.frame.height() > 0))
        frame = QRectF(QPointF(h.bounds.left, h.bounds.top),
                       QPointF(static_cast<double>(h.bounds.right) + 1,
                               static_cast<double>(h.bounds.bottom) + 1));
    const QTransform deviceToOutput =
        QTransform::fromTranslate(-frame.left(), -frame.top()) *
        QTransform::fromScale(width / frame.width(), height / frame.height());
    DeviceContext player(painter, deviceToOutput, QSizeF(width, height), (perMmX + perMmY) / 2,
                         width / emfPixelSize(h).width, work);
    playEmf(player, document, deviceToOutput, work);
}

void playFitted(QPainter &painter, const WmfDocument &document, QSizeF size, Work &work)
{
    const double width = size.width();
    const double height = size.height();
    QRectF box;
    double unitsPerMm = 96.0 / 25.4;
    // A placeable box of no size gives way to the window extent, as the picture's size does
    // (wmfPixelSize).
    const bool boxed = document.placeableBox && document.placeableBox->width() != 0 &&
                       document.placeableBox->height() != 0;
    if (boxed) {
        const Box &b = *document.placeableBox;
        box = QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
        if (document.unitsPerInch != 0)
            unitsPerMm = document.unitsPerInch / 25.4;
    } else {
        const auto origin =
            document.windowOrigin.value_or(std::pair<std::int16_t, std::int16_t>{0, 0});
        const auto extent = *document.windowExtent;
        box = QRectF(origin.first, origin.second, extent.first, extent.second);
    }
    const QTransform deviceToOutput =
        QTransform::fromTranslate(-box.left(), -box.top()) *
        QTransform::fromScale(width / box.width(), height / box.height());
    DeviceContext player(painter, deviceToOutput, QSizeF(width, height), unitsPerMm,
                         width / wmfPixelSize(document).width, work);
    // The logical space starts as the box itself; the file's window records remap it.
    player.startAtBox(box);
    playWmf(player, document, work);
}

} // namespace mirvane::metafile
