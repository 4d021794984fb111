#pragma once

// The fourth byte of each pixel of a 32-bit BMP that does not say what it holds. A BMP with the
// 40-byte header, 32 bits a pixel and no bit fields stores blue, green, red and one byte more;
// Qt's reader drops that byte. Pictures with a cut-out are written so with their alpha in it,
// and others with 0 there. So, as browsers show them, the fourth bytes are the alpha (not
// premultiplied) when any pixel's is not 0, and the picture is opaque when all of them are.

#include <cstddef>
#include <optional>
#include <span>

namespace mirvane {

// Where the pixels of such a BMP lie in its file.
struct BmpAlphaLayout
{
    std::size_t pixelOffset = 0; // of the first stored row
    int width = 0;
    int height = 0;
    bool topDown = false; // rows stored from the top (a negative height); usually from the bottom
};

// The layout of a 40-byte-header, 32-bit, BI_RGB BMP of which some pixel, of those the file
// holds, has a fourth byte that is not 0; nothing for any other file.
[[nodiscard]] std::optional<BmpAlphaLayout> bmpAlphaLayout(std::span<const unsigned char> file);

// The alpha of pixel (x, y), row 0 at the top, of a picture that bmpAlphaLayout() gave the
// layout of: 255 for a pixel past the end of a file cut short.
[[nodiscard]] unsigned char bmpAlphaAt(std::span<const unsigned char> file,
                                       const BmpAlphaLayout &layout, int x, int y);

} // namespace mirvane
