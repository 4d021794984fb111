#pragma once

// Decoding PNG files with libpng directly. Qt 6.4's own reader draws a 16-bit RGB picture with
// a transparent colour as stripes over memory it never wrote, and its conversion of 1-bit
// interlaced pictures reads uninitialised bits; here every kind goes through libpng's own
// expansion to 8-bit RGBA, and a large picture is averaged down to the fitted size row by row
// while it is read, so it never exists at full size.

#include <QImage>
#include <QSize>

class QIODevice;

namespace mirvane {

struct PngLimits
{
    // A picture with more pixels is refused before any pixel data is read.
    qint64 maxPixels = 0;
    // An interlaced picture is decoded whole before it is averaged down; beyond this many
    // pixels it is refused.
    qint64 maxInterlacedPixels = 0;
};

// Reads the PNG file at the device's current position. The result is Format_RGB32, or
// Format_ARGB32_Premultiplied when the file has transparency, of the fitted size when the
// picture is larger in either direction and of its own size otherwise. A file
// that is damaged or cut short anywhere in its pixel data, or that breaks a limit, gives a
// null image; a gamma or colour profile in the file is not applied.
[[nodiscard]] QImage readPng(QIODevice &device, QSize fittedSize, const PngLimits &limits);

} // namespace mirvane
