#include "picture/metafile/dib.h"

#include "picture/jpeg_header.h"
#include "picture/png_chunks.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace mirvane::metafile {

namespace {

int maskShift(std::uint32_t mask)
{
    return mask == 0 ? 0 : std::countr_zero(mask);
}

int maskValue(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = maskShift(mask);
    const std::uint32_t top = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255u / top);
}

constexpr std::int64_t kMaxPixels = 32 * 1024 * 1024;

// A pixel's three channels spread into lanes of 21 bits, so that several add up in one integer.
std::uint64_t spread(std::uint32_t pixel)
{
    return (pixel & 0xFFu) | (std::uint64_t{pixel & 0xFF00u} << 13) |
           (std::uint64_t{pixel & 0xFF0000u} << 26);
}

// Where the two samples of each of `to` pixels fall along a side of `from` pixels: the two
// next to the middle of the part of the side that the pixel covers, so that a pattern of one
// pixel on, one off (a dither's) comes out as its mean.
std::vector<std::size_t> samplesAlong(std::int32_t from, std::int32_t to)
{
    std::vector<std::size_t> at(2 * static_cast<std::size_t>(to));
    const double across = static_cast<double>(from) / to;
    for (std::size_t i = 0; i < static_cast<std::size_t>(to); ++i) {
        const auto first =
            static_cast<std::int64_t>(std::floor((static_cast<double>(i) + 0.5) * across - 0.5));
        for (std::size_t k = 0; k < 2; ++k)
            at[2 * i + k] = static_cast<std::size_t>(std::clamp(
                first + static_cast<std::int64_t>(k), std::int64_t{0}, std::int64_t{from} - 1));
    }
    return at;
}

// A bitmap of width x height pixels made the size of `into`, each pixel of it the mean of four
// of the bitmap's: rowAt(y) gives the bitmap's row y from the top, spreadAt(row, x) its pixel x
// spread().
template <typename RowAt, typename SpreadAt>
void sampleInto(QImage &into, std::int32_t width, std::int32_t height, const RowAt &rowAt,
                const SpreadAt &spreadAt)
{
    const std::int32_t columns = into.width();
    const std::int32_t rows = into.height();
    const std::vector<std::size_t> xs = samplesAlong(width, columns);
    const std::vector<std::size_t> ys = samplesAlong(height, rows);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::uint8_t *upper =
            rowAt(static_cast<std::int32_t>(ys[2 * static_cast<std::size_t>(i)]));
        const std::uint8_t *lower =
            rowAt(static_cast<std::int32_t>(ys[2 * static_cast<std::size_t>(i) + 1]));
        auto *out = reinterpret_cast<QRgb *>(into.scanLine(i));
        for (std::size_t j = 0; j < static_cast<std::size_t>(columns); ++j) {
            const std::size_t left = xs[2 * j];
            const std::size_t right = xs[2 * j + 1];
            const std::uint64_t sum = spreadAt(upper, left) + spreadAt(upper, right) +
                                      spreadAt(lower, left) + spreadAt(lower, right);
            const auto channel = [sum](int shift) {
                return static_cast<std::uint32_t>((((sum >> shift) & 0x1FFFFFu) + 2) >> 2);
            };
            out[j] = 0xFF000000u | (channel(42) << 16) | (channel(21) << 8) | channel(0);
        }
    }
}

// BI_JPEG and BI_PNG: the bits are a whole JPEG or PNG file. Its own header gives its size,
// which is charged before a pixel is decoded; the picture is made the DIB's size (or the smaller
// one wanted) so that source rectangles in the DIB's pixels take the same part of it.
QImage decodeEmbedded(std::span<const std::uint8_t> bits, bool png, QSize declared, QSize wanted,
                      Work &work)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(bits.data()),
                                                     static_cast<qsizetype>(bits.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    if (png && !pngChunksFit(bits))
        return {};
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 65536 || size.height() > 65536 ||
        std::int64_t{size.width()} * size.height() > kMaxPixels)
        return {};
    work.charge(static_cast<std::uint64_t>(size.width()) *
                static_cast<std::uint64_t>(size.height()));
    if (!png)
        chargeJpegScans(bits, work);
    // A JPEG scaled down while it decodes (by its DCT), when a smaller one is asked for.
    if (!png && wanted != declared)
        reader.setScaledSize(
            QSize(std::max(1, static_cast<int>(std::int64_t{size.width()} * wanted.width() /
                                               declared.width())),
                  std::max(1, static_cast<int>(std::int64_t{size.height()} * wanted.height() /
                                               declared.height()))));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

void chargeJpegScans(std::span<const std::uint8_t> jpeg, Work &work)
{
    // Some 50 ns a block and pass when a scan codes whole runs of empty blocks in a few bits.
    constexpr std::uint64_t kScanBlockUnits = 4;
    const std::uint64_t blocks = readJpegHeaderFacts(jpeg).scanBlocks;
    work.charge(blocks > kMaxWorkUnits ? kMaxWorkUnits + 1 : blocks * kScanBlockUnits);
}

namespace {

// The runs of a BI_RLE8 or BI_RLE4 bitmap into an image of its size.
void decodeRle(QImage &image, std::span<const std::uint8_t> bits, int depth,
               const QList<QRgb> &table, bool topDown)
{
    const std::int32_t width = image.width();
    const std::int32_t height = image.height();
    const auto rowOf = [&](std::int32_t stored) { return topDown ? stored : height - 1 - stored; };
    image.fill(table.isEmpty() ? qRgb(0, 0, 0) : table[0]);
    std::size_t at = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    const auto put = [&](std::uint32_t index) {
        if (x < width && y < height)
            reinterpret_cast<QRgb *>(image.scanLine(rowOf(y)))[x] =
                table[static_cast<qsizetype>(index & ((1u << depth) - 1))];
        ++x;
    };
    while (at + 1 < bits.size() && y < height) {
        const std::uint8_t count = bits[at];
        const std::uint8_t value = bits[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i)
                put(depth == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (at + 1 >= bits.size())
                break;
            x += bits[at];
            y += bits[at + 1];
            at += 2;
        } else { // a run of literal pixels, padded to a word
            const std::size_t pixels = value;
            const std::size_t bytes = depth == 8 ? pixels : (pixels + 1) / 2;
            if (at + bytes > bits.size())
                break;
            for (std::size_t i = 0; i < pixels && x < width; ++i) {
                const std::uint8_t byte = bits[at + (depth == 8 ? i : i / 2)];
                put(depth == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F));
            }
            at += (bytes + 1) & ~std::size_t{1};
        }
    }
}

} // namespace

QImage decodeDib(const BitmapSource &source, Work &work, const PaletteEntries *palette,
                 QSizeF scale)
{
    const auto info = source.info;
    const auto bits = source.bits;
    if (info.size() < 16)
        return {};
    const std::uint32_t headerSize = readU32(info, 0);
    if (headerSize < 40 || headerSize > info.size())
        return {}; // the old core header and anything unknown are not drawn
    const std::int32_t width = readI32(info, 4);
    const std::int32_t signedHeight = readI32(info, 8);
    const int depth = readU16(info, 14);
    const std::uint32_t compression = readU32(info, 16);
    const std::uint32_t coloursUsed = readU32(info, 32);
    if (width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<std::int32_t>::min())
        return {};
    const bool topDown = signedHeight < 0;
    const std::int32_t height = topDown ? -signedHeight : signedHeight;
    if (width > 65536 || height > 65536 || std::int64_t{width} * height > kMaxPixels)
        throw MetafileError("A bitmap in the metafile is too large");
    // The size decoded: the bitmap's own, or smaller at a scale below one.
    const auto sideAt = [](std::int32_t side, double factor) {
        if (!(factor > 0 && factor < 1))
            return side;
        return std::clamp(static_cast<std::int32_t>(std::ceil(side * factor)), 1, side);
    };
    const QSize decoded(sideAt(width, scale.width()), sideAt(height, scale.height()));
    const bool sampling = decoded != QSize(width, height);
    constexpr std::uint32_t kJpeg = 4;
    constexpr std::uint32_t kPng = 5;
    if (compression == kJpeg || compression == kPng) {
        work.charge(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) / 2);
        return decodeEmbedded(bits, compression == kPng, QSize(width, height), decoded, work);
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return {};
    const bool rle = (compression == 1 && depth == 8) || (compression == 2 && depth == 4);
    if (compression != 0 && compression != 3 && !rle)
        return {};
    if (rle && topDown)
        return {};
    // Two pixels a unit: the decoded image stays in memory as long as a brush holds it.
    work.charge(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) / 2);

    // Masks of BI_BITFIELDS follow a 40-byte header and sit inside a longer one.
    std::uint32_t red = depth == 16 ? 0x7C00u : 0xFF0000u;
    std::uint32_t green = depth == 16 ? 0x03E0u : 0x00FF00u;
    std::uint32_t blue = depth == 16 ? 0x001Fu : 0x0000FFu;
    std::size_t tableOffset = headerSize;
    if (compression == 3) {
        if (info.size() < 52)
            return {};
        red = readU32(info, 40);
        green = readU32(info, 44);
        blue = readU32(info, 48);
        if (headerSize == 40)
            tableOffset += 12;
    }
    QList<QRgb> table;
    if (depth <= 8) {
        const std::size_t full = std::size_t{1} << depth;
        std::size_t wanted = coloursUsed != 0 ? std::min<std::size_t>(coloursUsed, full) : full;
        const std::size_t entrySize = palette != nullptr ? 2 : 4;
        const std::size_t available =
            info.size() > tableOffset ? (info.size() - tableOffset) / entrySize : 0;
        wanted = std::min(wanted, available);
        table.resize(static_cast<qsizetype>(full), qRgb(0, 0, 0));
        for (std::size_t i = 0; i < wanted; ++i) {
            if (palette != nullptr) {
                // An index past the palette's end takes its first entry, as a colour does.
                const std::size_t index = readU16(info, tableOffset + 2 * i);
                if (!palette->empty())
                    table[static_cast<qsizetype>(i)] =
                        index < palette->size() ? (*palette)[index] : palette->front();
                continue;
            }
            const std::uint32_t quad = readU32(info, tableOffset + 4 * i);
            table[static_cast<qsizetype>(i)] =
                qRgb(static_cast<int>((quad >> 16) & 0xFF), static_cast<int>((quad >> 8) & 0xFF),
                     static_cast<int>(quad & 0xFF));
        }
    }

    if (rle) {
        QImage whole(width, height, QImage::Format_RGB32);
        if (whole.isNull())
            return {};
        decodeRle(whole, bits, depth, table, topDown);
        if (!sampling)
            return whole;
        QImage image(decoded, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        sampleInto(
            image, width, height, [&](std::int32_t y) { return whole.constScanLine(y); },
            [](const std::uint8_t *row, std::size_t x) {
                return spread(reinterpret_cast<const QRgb *>(row)[x]);
            });
        return image;
    }

    QImage image(decoded, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const auto rowOf = [&](std::int32_t stored) { return topDown ? stored : height - 1 - stored; };

    const std::uint64_t stride =
        (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(depth) + 31) / 32 * 4;
    if (bits.size() < stride * static_cast<std::uint64_t>(height))
        throw MetafileError("A bitmap in the metafile is cut short");
    // The bits of the image's row y from the top.
    const auto storedRow = [&](std::int32_t y) {
        return bits.data() + stride * static_cast<std::uint64_t>(rowOf(y));
    };
    // One loop for each depth, so that the depth is not asked again at every pixel.
    const auto eachRow = [&](const auto &convert) {
        if (sampling) {
            sampleInto(
                image, width, height, storedRow,
                [&](const std::uint8_t *row, std::size_t x) { return spread(convert(row, x)); });
            return;
        }
        for (std::int32_t stored = 0; stored < height; ++stored) {
            const std::uint8_t *row = bits.data() + stride * static_cast<std::uint64_t>(stored);
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(rowOf(stored)));
            for (std::int32_t x = 0; x < width; ++x)
                out[x] = convert(row, static_cast<std::size_t>(x));
        }
    };
    const bool plainMasks = red == 0xFF0000u && green == 0x00FF00u && blue == 0x0000FFu;
    switch (depth) {
    case 1:
        eachRow([&](const std::uint8_t *row, std::size_t x) {
            return table[(row[x / 8] >> (7 - x % 8)) & 1];
        });
        break;
    case 4:
        eachRow([&](const std::uint8_t *row, std::size_t x) {
            return table[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
        });
        break;
    case 8:
        eachRow([&](const std::uint8_t *row, std::size_t x) { return table[row[x]]; });
        break;
    case 16:
        eachRow([&](const std::uint8_t *row, std::size_t x) {
            const std::uint32_t pixel =
                std::uint32_t{row[2 * x]} | (std::uint32_t{row[2 * x + 1]} << 8);
            return qRgb(maskValue(pixel, red), maskValue(pixel, green), maskValue(pixel, blue));
        });
        break;
    case 24:
        if (sampling) {
            // The three bytes spread as they are read.
            sampleInto(image, width, height, storedRow, [](const std::uint8_t *row, std::size_t x) {
                const std::uint8_t *pixel = row + 3 * x;
                return std::uint64_t{pixel[0]} | (std::uint64_t{pixel[1]} << 21) |
                       (std::uint64_t{pixel[2]} << 42);
            });
            break;
        }
        // Four bytes read at each pixel, its three and the next one's first, which is dropped;
        // the row's last pixel has no next one within the row and is read byte by byte.
        for (std::int32_t stored = 0; stored < height; ++stored) {
            const std::uint8_t *row = bits.data() + stride * static_cast<std::uint64_t>(stored);
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(rowOf(stored)));
            const auto last = static_cast<std::size_t>(width) - 1;
            for (std::size_t x = 0; x < last; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 3 * x, 4);
                out[x] = (qFromLittleEndian(pixel) & 0x00FFFFFFu) | 0xFF000000u;
            }
            out[last] = qRgb(row[3 * last + 2], row[3 * last + 1], row[3 * last]);
        }
        break;
    default:
        if (plainMasks) {
            // The usual layout, blue, green, red and a byte left over: a pixel of RGB32 as it
            // lies, once the byte left over is made opaque.
            eachRow([](const std::uint8_t *row, std::size_t x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * x, 4);
                return QRgb{qFromLittleEndian(pixel) | 0xFF000000u};
            });
            break;
        }
        eachRow([&](const std::uint8_t *row, std::size_t x) {
            const std::uint32_t pixel =
                std::uint32_t{row[4 * x]} | (std::uint32_t{row[4 * x + 1]} << 8) |
                (std::uint32_t{row[4 * x + 2]} << 16) | (std::uint32_t{row[4 * x + 3]} << 24);
            return qRgb(maskValue(pixel, red), maskValue(pixel, green), maskValue(pixel, blue));
        });
    }
    return image;
}

QRectF sourceIn(const QImage &image, const BitmapSource &bitmap, QRectF source)
{
    if (image.isNull() || bitmap.info.size() < 12)
        return source;
    const double width = readI32(bitmap.info, 4);
    const double height = std::abs(static_cast<double>(readI32(bitmap.info, 8)));
    if (!(width > 0) || !(height > 0) || (image.width() == width && image.height() == height))
        return source;
    const double sx = image.width() / width;
    const double sy = image.height() / height;
    return {source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy};
}

std::optional<DibBand> dibBand(const BitmapSource &source, std::int32_t x, std::int32_t y,
                               std::int32_t cx, std::int32_t cy, std::uint32_t startScan,
                               std::uint32_t scans, Work &work, const PaletteEntries *palette)
{
    if (source.info.size() < 40 || cx <= 0 || cy <= 0 || scans == 0)
        return std::nullopt;
    const std::int32_t signedHeight = readI32(source.info, 8);
    if (signedHeight == 0 || signedHeight == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    const bool topDown = signedHeight < 0;
    const std::int64_t whole = topDown ? -std::int64_t{signedHeight} : signedHeight;
    // The band's rows of the bitmap, cut to the bitmap.
    const std::int64_t first = startScan;
    const std::int64_t end = std::min<std::int64_t>(first + scans, whole);
    if (first >= end)
        return std::nullopt;
    const std::int64_t rows = end - first;
    const std::uint32_t compression = readU32(source.info, 16);
    constexpr std::uint32_t kJpeg = 4;
    constexpr std::uint32_t kPng = 5;
    DibBand band;
    if (compression == kJpeg || compression == kPng) {
        // A whole picture file cannot be cut into rows: drawn only when the band is all of it.
        if (rows != whole)
            return std::nullopt;
        band.image = decodeDib(source, work, palette);
    } else {
        // Decoded as a bitmap of the band's rows alone.
        std::vector<std::uint8_t> header(source.info.begin(), source.info.end());
        const auto height = static_cast<std::uint32_t>(topDown ? -rows : rows);
        for (int i = 0; i < 4; ++i)
            header[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(height >> (8 * i));
        band.image = decodeDib(BitmapSource{header, source.bits}, work, palette);
    }
    if (band.image.isNull())
        return std::nullopt;
    // The source rectangle's rows that the band holds.
    const std::int64_t low = std::max<std::int64_t>(y, first);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{y} + cy, end);
    if (low >= high)
        return std::nullopt;
    // A bottom-up band's image has its highest row on top; the destination's top is the source
    // rectangle's highest row.
    const double imageTop = static_cast<double>(topDown ? low - first : end - high);
    const double below = static_cast<double>(topDown ? low - y : std::int64_t{y} + cy - high);
    band.source = QRectF(x, imageTop, cx, static_cast<double>(high - low));
    band.offset = QPointF(0, below);
    return band;
}

std::optional<BitmapSource> splitPackedDib(std::span<const std::uint8_t> dib, bool paletteIndices)
{
    if (dib.size() < 40)
        return std::nullopt;
    const std::uint32_t headerSize = readU32(dib, 0);
    if (headerSize < 40 || headerSize > dib.size())
        return std::nullopt;
    const int depth = readU16(dib, 14);
    const std::uint32_t compression = readU32(dib, 16);
    const std::uint32_t used = readU32(dib, 32);
    std::uint64_t bitsAt = headerSize;
    if (compression == 3 && headerSize == 40)
        bitsAt += 12;             // the three masks of BI_BITFIELDS follow a 40-byte header
    if (depth <= 8 && depth != 0) // a JPEG or PNG inside (depth 0) has no colour table
        bitsAt += std::uint64_t{used != 0 ? used : (1u << depth)} * (paletteIndices ? 2 : 4);
    if (bitsAt > dib.size())
        return std::nullopt;
    return BitmapSource{dib.first(static_cast<std::size_t>(bitsAt)),
                        dib.subspan(static_cast<std::size_t>(bitsAt))};
}

BitmapSource bitmapIn(const Record &record, std::uint32_t infoOffset, std::uint32_t infoSize,
                      std::uint32_t bitsOffset, std::uint32_t bitsSize)
{
    if (infoSize == 0)
        return {};
    return {record.slice(infoOffset, infoSize), record.slice(bitsOffset, bitsSize)};
}

} // namespace mirvane::metafile
