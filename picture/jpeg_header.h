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
};

// Reads the markers of a JPEG stream up to its first scan. Anything that is not a JPEG, or is
// cut short, gives what was found so far.
[[nodiscard]] JpegHeaderFacts readJpegHeaderFacts(std::span<const unsigned char> bytes);

} // namespace mirvane
