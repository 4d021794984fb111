#pragma once

// The JPEG streams of a TIFF file's first image, counted as jpeg_header.h counts a JPEG file's
// scans. A TIFF compressed with JPEG holds a stream for each strip or tile, and the TIFF library
// lets each of them make up to a hundred progressive scans, each a pass of the decoder over the
// strip: a file whose strips repeat a scan is as slow as a JPEG file that does. (Platform-free.)

#include <cstdint>
#include <span>

namespace mirvane {

struct TiffJpegScans
{
    // The blocks of the strips decoded in several scans, each strip's once (libjpeg keeps a
    // coefficient buffer of them), and the blocks all their scans work through.
    std::uint64_t bufferedBlocks = 0;
    std::uint64_t scanBlocks = 0;
};

// For a TIFF (or BigTIFF) file whose first image is compressed with JPEG, the sum over its
// strips or tiles; nothing for any other file. A strip that several entries point to counts
// once for each.
[[nodiscard]] TiffJpegScans tiffJpegScans(std::span<const unsigned char> file);

} // namespace mirvane
