#pragma once

// The strips or tiles of a TIFF file's first image, the bytes they decode to, and for one
// compressed with JPEG its streams' scans, counted as jpeg_header.h counts a JPEG file's. The TIFF
// library sets up its decoder again for each strip, some microseconds each, and a file can name a
// million strips of a few pixels in a few megabytes, all of them the same bytes. A strip compressed
// with JPEG is a JPEG stream of its own, and the library lets each make up to a hundred progressive
// scans, each a pass of the decoder over the strip: a file whose strips repeat a scan is as slow as
// a JPEG file that does. (Platform-free.)

#include <cstdint>
#include <span>

namespace mirvane {

struct TiffStrips
{
    // The strips, or tiles, the first image's directory names.
    std::uint64_t strips = 0;
    // The bytes its samples make decoded: the decoder holds a whole strip of them at a time, and
    // a strip may be the whole image.
    std::uint64_t sampleBytes = 0;
    // For an image compressed with JPEG, the blocks of its strips decoded in several scans, each
    // strip's once (libjpeg keeps a coefficient buffer of them), and the blocks all their scans
    // work through; 0 for any other.
    std::uint64_t bufferedBlocks = 0;
    std::uint64_t scanBlocks = 0;
};

// For a TIFF (or BigTIFF) file, its first image's strips; nothing for any other file. A strip
// that several entries point to counts once for each. The JPEG streams are left unread when
// there are more than `mostStrips`.
[[nodiscard]] TiffStrips readTiffStrips(std::span<const unsigned char> file,
                                        std::uint64_t mostStrips = UINT64_MAX);

} // namespace mirvane
