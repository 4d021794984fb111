#pragma once

// What the metafile tests check a drawing with.

#include "picture/metafile_player.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdlib>

namespace mirvane::testing {

// The file drawn at size, as 32-bit pixels; a null image when it is refused.
[[nodiscard]] inline QImage rendered(const QByteArray &bytes, QSize size = QSize(100, 100))
{
    const auto metafile = metafile::Metafile::fromBytes(bytes);
    if (!metafile)
        return {};
    return metafile->render(size).convertToFormat(QImage::Format_RGB32);
}

// True when the colour is within a few steps of the expected one in every channel.
[[nodiscard]] inline bool near(QRgb actual, QRgb expected, int tolerance = 8)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// Nothing when the image's pixel at `at` is near the expected colour; else what it is instead.
[[nodiscard]] inline QString pixelMismatch(const QImage &image, QPoint at, QRgb expected)
{
    const QRgb actual = image.pixel(at);
    if (near(actual, expected))
        return {};
    return QStringLiteral("pixel %1,%2 is %3, not %4")
        .arg(at.x())
        .arg(at.y())
        .arg(QColor(actual).name(), QColor(expected).name());
}

} // namespace mirvane::testing
