#pragma once

// What the program needs to know of a JPEG file before it is decoded, read from the markers
// ahead of the first scan: the EXIF orientation in every integer form cameras write, and how
// much memory libjpeg will take for a whole-image coefficient buffer.

#include <cstdint>
#include <span>

namespace mirvane {

struct JpegHeaderFacts
{
    // The EXIF Orientation of the first image directory, 1 to 8; 0 when there is none or
    // it is out of range. Stored as SHORT, LONG, SSHORT or SLONG, all read alike.
    int orientation = 0;
    // The size of the coefficient buffer libjpeg keeps for the whole image while it decodes a
    // progressive file or one whose first scan does not hold every component; 0 for a
    // single-scan file, which libjpeg decodes a band of rows at a time.
    std::uint64_t wholeImageBufferBytes = 0;
    // The blocks libjpeg works through over all the scans of such a file: each scan's
    // components' blocks, once a scan. A file may repeat a scan thousands of times in a few
    // bytes each (a run of empty blocks codes in a few bits), and each repeat is a pass over
    // the whole image. 0 for a single-scan file.
    std::uint64_t scanBlocks = 0;
};

// Reads the markers of a JPEG stream up to its first scan, and for a multi-scan file those of
// every scan after it. Anything that is not a JPEG, or is cut short, gives what was found so far.
[[nodiscard]] JpegHeaderFacts readJpegHeaderFacts(std::span<const unsigned char> bytes);

} // namespace mirvane
