#pragma once

// What the metafile tests check a drawing with.

#include "picture/metafile_player.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>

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

// How many pixels of the area are dark (grey below half).
[[nodiscard]] inline int darkPixels(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

// The body of a pixel table whose columns are the file's bytes, a point and the colour
// expected there: the file drawn, and that pixel near the colour.
inline void verifyTablePixel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QPoint, at);
    QFETCH(QRgb, expected);
    const QImage image = rendered(bytes);
    QVERIFY(!image.isNull());
    const QString mismatch = pixelMismatch(image, at, expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

} // namespace mirvane::testing
