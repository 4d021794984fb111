#pragma once

// Device-independent bitmaps as the bitmap records and pattern brushes carry them.

#include "picture/metafile/budget.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile_format.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <span>

namespace mirvane::metafile {

// A bitmap's header with its colour table (or bit-field masks), and its bits.
struct BitmapSource
{
    std::span<const std::uint8_t> info;
    std::span<const std::uint8_t> bits;
};

// A device-independent bitmap (BITMAPINFOHEADER or later, BI_RGB, BI_BITFIELDS, BI_RLE8,
// BI_RLE4, or a JPEG or PNG file inside) as an image, its pixels charged to the budget. A null
// image for kinds it does not read; throws MetafileError when the bitmap's own numbers do not fit
// its bytes. With a palette (DIB_PAL_COLORS), the colour table holds 16-bit indices into it.
// A scale below one (each way) decodes it smaller, each pixel the mean of four of the bitmap's
// (a bitmap drawn far smaller than its own size need not be held whole).
[[nodiscard]] QImage decodeDib(const BitmapSource &source, Work &work,
                               const PaletteEntries *palette = nullptr,
                               QSizeF scale = QSizeF(1, 1));

// Charges what decoding a JPEG file's scans costs past its pixels: a multi-scan (progressive)
// file's every scan passes over the image, and a file may repeat one thousands of times.
void chargeJpegScans(std::span<const std::uint8_t> jpeg, Work &work);

// A source rectangle in a bitmap's own pixels, in those of its image as decodeDib gave it.
[[nodiscard]] QRectF sourceIn(const QImage &image, const BitmapSource &bitmap, QRectF source);

// DIB_PAL_COLORS, the bitmap records' usage whose colour table indexes the logical palette.
constexpr std::uint32_t kDibPalColors = 1;

// What one SETDIBITSTODEVICE record draws: the rows of the bitmap it carries that fall inside
// its source rectangle (image pixels of `image`), and where they go from the destination's top
// left (in pixels, as many logical units).
struct DibBand
{
    QImage image;
    QRectF source;
    QPointF offset;
};

// The band of a SETDIBITSTODEVICE record: the header describes the whole bitmap, the bits hold
// `scans` of its rows from `startScan` on (counted from the bottom of a bottom-up bitmap, from
// the top of a top-down one); the source rectangle (x, y, cx, cy) is in the whole bitmap's
// pixels, y counted the same way. Nothing when no row of the band is inside it.
[[nodiscard]] std::optional<DibBand> dibBand(const BitmapSource &source, std::int32_t x,
                                             std::int32_t y, std::int32_t cx, std::int32_t cy,
                                             std::uint32_t startScan, std::uint32_t scans,
                                             Work &work, const PaletteEntries *palette);

// A packed DIB, as WMF records carry it (its header, its colour table or bit-field masks, and
// its bits in one run), split where its bits begin; nothing when the header is not one that
// decodeDib reads or the split falls outside. A table of palette indices has 2 bytes an entry.
[[nodiscard]] std::optional<BitmapSource> splitPackedDib(std::span<const std::uint8_t> dib,
                                                         bool paletteIndices = false);

// A bitmap given by offsets and sizes inside a record (as EMF records give it); empty spans
// when the record has none.
[[nodiscard]] BitmapSource bitmapIn(const Record &record, std::uint32_t infoOffset,
                                    std::uint32_t infoSize, std::uint32_t bitsOffset,
                                    std::uint32_t bitsSize);

} // namespace mirvane::metafile
