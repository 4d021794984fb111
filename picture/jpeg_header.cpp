/*
 * Walks the markers of a JPEG stream from front to back and gathers its orientation, a buffer size
 * and a block count without decoding a pixel. The frame header's size and sampling factors are
 * kept in a Frame, from which the block counts are worked out once a scan is met. At the first
 * scan the walk either stops or goes on from scan to scan, adding up blocks and skipping the coded
 * data between them. Lengths and counts from the file are checked or clipped before they index
 * anything.
 */
#include "picture/jpeg_header.h"

#include "picture/endian_bytes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

namespace mirvane {

namespace {

// The TIFF structure inside an APP1 "Exif" segment: the Orientation tag (0x0112) of IFD0.
int exifOrientation(std::span<const unsigned char> tiff)
{
    // Byte order, the number 42 and the directory's offset fill these eight bytes, so the reads up
    // to that offset need no has().
    if (tiff.size() < 8)
        return 0;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return 0;
    const EndianBytes data(tiff, bigEndian);
    if (data.u16(2) != 42)
        return 0;
    const std::size_t directory = data.u32(4);
    if (!data.has(directory, 2))
        return 0;
    const std::size_t entries = data.u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (!data.has(entry, 12))
            return 0;
        if (data.u16(entry) != 0x0112)
            continue;
        const std::uint32_t type = data.u16(entry + 2);
        if (data.u32(entry + 4) < 1)
            return 0;
        // A 2-byte value sits in the first half of the 4-byte field: a big-endian SHORT 6 is 00 06
        // 00 00, which read as a LONG would be 393216. Signed types keep their sign, so a negative
        // value fails the range test below.
        std::int64_t value = 0;
        switch (type) {
        case 3: // SHORT
            value = data.u16(entry + 8);
            break;
        case 8: // SSHORT
            value = static_cast<std::int16_t>(data.u16(entry + 8));
            break;
        case 4: // LONG
            value = data.u32(entry + 8);
            break;
        case 9: // SLONG
            value = static_cast<std::int32_t>(data.u32(entry + 8));
            break;
        default:
            return 0;
        }
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
}

struct Component
{
    unsigned id = 0;
    // Factors stay at least 1, since componentBlocks() divides by them.
    std::uint32_t horizontal = 1;
    std::uint32_t vertical = 1;
};

struct Frame
{
    bool found = false;
    bool progressive = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t componentCount = 0;
    // As many as the header's one-byte count can ask for.
    std::array<Component, 255> components{};
};

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// The blocks of component i, rounded up to whole MCUs, as libjpeg keeps them.
std::uint64_t componentBlocks(const Frame &frame, std::size_t i)
{
    std::uint32_t maxH = 1;
    std::uint32_t maxV = 1;
    for (std::size_t k = 0; k < frame.componentCount; ++k) {
        maxH = std::max(maxH, frame.components[k].horizontal);
        maxV = std::max(maxV, frame.components[k].vertical);
    }
    const Component &c = frame.components[i];
    // With a width of 100 and factors 2 and 1, the first component has 100 samples, 13 blocks,
    // rounded up to 14; the second has 50 samples and 7 blocks.
    const std::uint64_t columns =
        ceilDiv(ceilDiv(std::uint64_t(frame.width) * c.horizontal, maxH), 8);
    const std::uint64_t rows = ceilDiv(ceilDiv(std::uint64_t(frame.height) * c.vertical, maxV), 8);
    return ceilDiv(columns, c.horizontal) * c.horizontal * ceilDiv(rows, c.vertical) * c.vertical;
}

// libjpeg's whole-image buffer: per component, its blocks of 64 coefficients of 2 bytes.
std::uint64_t coefficientBytes(const Frame &frame)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < frame.componentCount; ++i)
        total += componentBlocks(frame, i) * 128;
    return total;
}

// The blocks one scan works through: those of each component it names.
std::uint64_t scanBlocks(const Frame &frame, std::span<const unsigned char> scanHeader)
{
    if (scanHeader.empty())
        return 0;
    // Each named component takes two bytes, its id first, so a count of 200 in a 10-byte header is
    // cut to 4 and the index below stays inside.
    const std::size_t named = std::min<std::size_t>(scanHeader[0], (scanHeader.size() - 1) / 2);
    std::uint64_t blocks = 0;
    for (std::size_t k = 0; k < named; ++k)
        for (std::size_t i = 0; i < frame.componentCount; ++i)
            if (frame.components[i].id == scanHeader[1 + 2 * k]) {
                blocks += componentBlocks(frame, i);
                // The first component with this id is taken, so ids repeated in the frame count
                // once for each naming.
                break;
            }
    return blocks;
}

// Where the marker after a scan's entropy-coded data starts: the first 0xFF that is neither a
// stuffed zero nor a restart marker; the end when there is none.
std::size_t afterEntropyData(std::span<const unsigned char> bytes, std::size_t at)
{
    while (at < bytes.size()) {
        const auto *found = static_cast<const unsigned char *>(
            std::memchr(bytes.data() + at, 0xff, bytes.size() - at));
        if (found == nullptr)
            return bytes.size();
        at = static_cast<std::size_t>(found - bytes.data());
        std::size_t next = at + 1;
        while (next < bytes.size() && bytes[next] == 0xff)
            ++next;
        if (next >= bytes.size())
            return bytes.size();
        const unsigned byte = bytes[next];
        // Returns the first 0xFF of a run, not the last, because the caller's loop expects to
        // stand on one.
        if (byte != 0 && !(byte >= 0xd0 && byte <= 0xd7))
            return at;
        at = next + 1;
    }
    return bytes.size();
}

bool isFrameMarker(unsigned marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

} // namespace

JpegHeaderFacts readJpegHeaderFacts(std::span<const unsigned char> bytes)
{
    JpegHeaderFacts facts;
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return facts;
    const EndianBytes data(bytes, true);
    Frame frame;
    // Set by the first Exif segment even when that gives 0, so a later one cannot replace its
    // answer.
    bool orientationSeen = false;
    bool multiScan = false;
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xff) {
            ++at; // stray bytes between segments, as libjpeg tolerates
            continue;
        }
        while (at < bytes.size() && bytes[at] == 0xff)
            ++at; // fill bytes
        if (at >= bytes.size())
            break;
        const unsigned marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (marker == 0xd9 || !data.has(at, 2))
            break;
        const std::size_t length = data.u16(at);
        if (length < 2)
            break;
        const std::size_t body = at + 2;
        // has() above proved the two length bytes are there, so body is at most the size and the
        // subtraction cannot wrap.
        const std::size_t bodyLength = std::min<std::size_t>(length - 2, bytes.size() - body);
        const std::span<const unsigned char> segment = bytes.subspan(body, bodyLength);

        if (marker == 0xe1 && !orientationSeen && segment.size() >= 6 &&
            std::equal(segment.begin(), segment.begin() + 6, "Exif\0\0")) {
            orientationSeen = true;
            facts.orientation = exifOrientation(segment.subspan(6));
        } else if (isFrameMarker(marker) && !frame.found && segment.size() >= 6) {
            frame.found = true;
            frame.progressive =
                marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            frame.height = (std::uint32_t(segment[1]) << 8) | segment[2];
            frame.width = (std::uint32_t(segment[3]) << 8) | segment[4];
            // Three bytes describe each component after the first six, so a shortened header
            // yields just the components it holds whole.
            frame.componentCount = std::min<std::size_t>(segment[5], (segment.size() - 6) / 3);
            for (std::size_t i = 0; i < frame.componentCount; ++i) {
                frame.components[i].id = segment[6 + 3 * i];
                const unsigned sampling = segment[6 + 3 * i + 1];
                // The high half is horizontal, the low half vertical: 0x21 gives 2 and 1. A zero
                // half is raised to 1.
                frame.components[i].horizontal = std::max(1u, sampling >> 4);
                frame.components[i].vertical = std::max(1u, sampling & 15u);
            }
        } else if (marker == 0xda) {
            if (!multiScan) {
                const std::size_t scanComponents = segment.empty() ? 0 : segment[0];
                // Without a frame there is nothing to measure. A progressive file goes on even if
                // its first scan names every component, since more scans refine it.
                if (!frame.found || (!frame.progressive && scanComponents >= frame.componentCount))
                    break; // one scan, decoded a band of rows at a time
                multiScan = true;
                facts.wholeImageBufferBytes = coefficientBytes(frame);
            }
            constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
            const std::uint64_t blocks = scanBlocks(frame, segment);
            // The sum sticks at the largest value instead of wrapping round to a small one.
            facts.scanBlocks =
                blocks > kMost - facts.scanBlocks ? kMost : facts.scanBlocks + blocks;
            // Coded data has no length of its own, so it is searched for the next marker; the step
            // by length below must be skipped.
            at = afterEntropyData(bytes, body + bodyLength);
            continue;
        }
        // The length counts its own two bytes and `at` still points at them. A segment cut short
        // carries `at` past the end, which ends the loop.
        at += length;
    }
    return facts;
}

} // namespace mirvane
