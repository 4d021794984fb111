/*
 * Decides whether a 32-bit uncompressed BMP uses the fourth byte of its pixels, and reads that
 * byte for a given pixel. bmpAlphaLayout checks the headers and yields a layout, which bmpAlphaAt
 * then needs together with the same file bytes.
 */
#include "picture/bmp_alpha.h"

#include <cstdint>
#include <limits>

namespace mirvane {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;

std::uint32_t u32(std::span<const unsigned char> b, std::size_t at)
{
    // Each byte is widened before its shift; a promoted int could overflow at 24. The caller
    // ensures four bytes from `at` on.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t u16(std::span<const unsigned char> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::int32_t s32(std::span<const unsigned char> b, std::size_t at)
{
    return static_cast<std::int32_t>(u32(b, at));
}

// Where the fourth byte of pixel (x, y) of the stored rows lies in the file.
std::size_t alphaOffset(const BmpAlphaLayout &layout, int x, int y)
{
    // Bottom-up files store the last row first. With offset 54, width 2 and height 3, pixel (1, 0)
    // lies in row 2: 54 + (2 * 2 + 1) * 4 + 3 = 77. Four-byte pixels leave rows without padding.
    const int row = layout.topDown ? y : layout.height - 1 - y;
    return layout.pixelOffset +
           (static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.width) +
            static_cast<std::size_t>(x)) *
               4 +
           3;
}

} // namespace

std::optional<BmpAlphaLayout> bmpAlphaLayout(std::span<const unsigned char> file)
{
    if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const std::uint32_t pixelOffset = u32(file, 10);
    const std::uint32_t headerBytes = u32(file, 14);
    const std::int32_t width = s32(file, 18);
    const std::int32_t height = s32(file, 22);
    const std::uint16_t bitsPerPixel = u16(file, 28);
    const std::uint32_t compression = u32(file, 30);
    // The smallest 32-bit height is refused because negating it below would overflow.
    if (headerBytes != kInfoHeaderBytes || bitsPerPixel != 32 || compression != kBiRgb ||
        width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    BmpAlphaLayout layout;
    layout.pixelOffset = pixelOffset;
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.topDown = height < 0;
    // The fourth bytes of the stored pixels, as far as the file holds them.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    // One nonzero byte settles it; all zero means no layout. The scan stops at the file's end,
    // however large the header's dimensions.
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const std::uint64_t at = std::uint64_t(pixelOffset) + i * 4 + 3;
        if (at >= file.size())
            break;
        if (file[static_cast<std::size_t>(at)] != 0)
            return layout;
    }
    return std::nullopt;
}

unsigned char bmpAlphaAt(std::span<const unsigned char> file, const BmpAlphaLayout &layout, int x,
                         int y)
{
    const std::size_t at = alphaOffset(layout, x, y);
    // A pixel cut off by the file's end reads as opaque. x and y must lie within the layout, as
    // they are not checked.
    return at < file.size() ? file[at] : 255;
}

} // namespace mirvane
