#pragma once

// Writers of the picture files that the picture tests decode: the kinds Qt cannot write (GIF,
// icons of several sizes, BMPs with a short colour table, JPEGs with an EXIF orientation) and
// PNGs built chunk by chunk (declared sizes with no pixels, decompression bombs).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <functional>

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

// A 32-bit BMP with the 40-byte header and no bit fields (BI_RGB), stored top-down or, as
// usual, bottom-up: pixel (x, y) is blue, green, red and as the fourth byte pixel()'s alpha.
[[nodiscard]] QByteArray bmp32(int width, int height, bool topDown,
                               const std::function<QRgb(int x, int y)> &pixel);

// A JPEG of the picture whose APP1 segment holds the EXIF orientation tag (1 to 8) with the
// given TIFF type (3 SHORT, 4 LONG, 9 SLONG...), in big- or little-endian order.
[[nodiscard]] QByteArray exifJpeg(const QImage &picture, int orientation, int type = 3,
                                  bool bigEndian = true);

// An 8-bit BMP compressed with RLE8 whose rows are runs of 10 pixels of the four colours.
[[nodiscard]] QByteArray rle8Bmp(int width, int height, const std::array<QColor, 4> &colours);

struct PngKind
{
    int bitDepth = 8;
    int colourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
};

// Chunks of a PNG other than its header, pixel data and end: PLTE, tRNS...
using PngChunks = QList<QPair<QByteArray, QByteArray>>;

// A PNG of the given size and kind around the given zlib pixel data (none: no IDAT chunk),
// with the extra chunks after its header.
[[nodiscard]] QByteArray pngFile(quint32 width, quint32 height, const QByteArray &zlibData,
                                 PngKind kind = {}, const PngChunks &extraChunks = {});

// A PNG whose sample (x, y, channel) of kind.bitDepth bits is sample()'s, stored with Adam7
// interlacing when the kind says so: each of the seven passes is a small picture of its own.
[[nodiscard]] QByteArray pngOf(int width, int height, PngKind kind, int channels,
                               const std::function<quint32(int x, int y, int channel)> &sample,
                               const PngChunks &extraChunks = {});

// A PNG that declares a size and holds no pixel data.
[[nodiscard]] QByteArray pngHeaderOnly(quint32 width, quint32 height);

// A valid PNG of width x height black pixels whose pixel data deflates to almost nothing.
[[nodiscard]] QByteArray blackPngBomb(quint32 width, quint32 height);

// A 351 x 270 start picture for the picture surface, other than white everywhere, so that any
// clear or draw shows.
[[nodiscard]] QImage gradientStart();

// Writes bytes to the file `name` in dir and returns its path; a fixture that cannot be
// written ends the test program.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

} // namespace mirvane::testing
