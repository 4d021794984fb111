#pragma once

// Device-independent bitmaps as the bitmap records and pattern brushes carry them.

#include "picture/metafile/budget.h"
#include "picture/metafile_format.h"

#include <QImage>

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
// its bytes.
[[nodiscard]] QImage decodeDib(const BitmapSource &source, Work &work);

// A packed DIB, as WMF records carry it (its header, its colour table or bit-field masks, and
// its bits in one run), split where its bits begin; nothing when the header is not one that
// decodeDib reads or the split falls outside.
[[nodiscard]] std::optional<BitmapSource> splitPackedDib(std::span<const std::uint8_t> dib);

// A bitmap given by offsets and sizes inside a record (as EMF records give it); empty spans
// when the record has none.
[[nodiscard]] BitmapSource bitmapIn(const Record &record, std::uint32_t infoOffset,
                                    std::uint32_t infoSize, std::uint32_t bitsOffset,
                                    std::uint32_t bitsSize);

} // namespace mirvane::metafile
