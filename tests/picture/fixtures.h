#pragma once

// Writers of the picture files that the picture tests decode: the kinds Qt cannot write (GIF,
// icons of several sizes, BMPs with a short colour table, JPEGs with an EXIF orientation) and
// PNGs built chunk by chunk (declared sizes with no pixels, decompression bombs).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace mirvane::testing {

// The image encoded by Qt's writer for the format; quality -1 is the writer's default.
[[nodiscard]] QByteArray encoded(const QImage &image, const char *format, int quality = -1);

// A GIF of the picture (Qt has no GIF writer), its colours cut to a table of 256.
[[nodiscard]] QByteArray gifBytes(const QImage &picture);

// One icon file holding both pictures, each one size, in this order.
[[nodiscard]] QByteArray icoWithTwoSizes(const QImage &first, const QImage &second);

// A 30 x 10 8-bit BMP with a colour table of two entries whose pixels also use index 200:
// thirds of index 0 (first), 1 (second) and 200.
[[nodiscard]] QByteArray shortPaletteBmp(const QColor &first, const QColor &second);

// A JPEG of the picture whose APP1 segment holds the EXIF orientation tag (1 to 8).
[[nodiscard]] QByteArray exifJpeg(const QImage &picture, int orientation);

// An 8-bit RGB PNG of the given size around the given zlib pixel data (none: no IDAT chunk).
[[nodiscard]] QByteArray pngFile(quint32 width, quint32 height, const QByteArray &zlibData);

// A PNG that declares a size and holds no pixel data.
[[nodiscard]] QByteArray pngHeaderOnly(quint32 width, quint32 height);

// A valid PNG of width x height black pixels whose pixel data deflates to almost nothing.
[[nodiscard]] QByteArray blackPngBomb(quint32 width, quint32 height);

// Writes bytes to the file `name` in dir and returns its path; a fixture that cannot be
// written ends the test program.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

} // namespace mirvane::testing
