#include "picture/gif_frames.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace mirvane {

namespace {

constexpr std::size_t kMostCodes = 4096;

// The bytes of a run of data sub-blocks (a length byte, then that many bytes, until a length of
// 0), one at a time.
class SubBlocks
{
public:
    SubBlocks(std::span<const unsigned char> file, std::size_t at)
        : file_(file)
        , at_(at)
    {
    }

    // The next byte; false at the end of the run or of the file.
    bool next(unsigned &byte)
    {
        if (left_ == 0) {
            if (at_ >= file_.size() || file_[at_] == 0)
                return false;
            left_ = file_[at_++];
        }
        if (at_ >= file_.size())
            return false;
        byte = file_[at_++];
        --left_;
        return true;
    }

private:
    std::span<const unsigned char> file_;
    std::size_t at_;
    std::size_t left_ = 0;
};

// Where a run of sub-blocks starting at `at` ends: past its terminator; the file's size when it
// is cut short.
std::size_t skipSubBlocks(std::span<const unsigned char> file, std::size_t at)
{
    while (at < file.size()) {
        const std::size_t length = file[at];
        if (length == 0)
            return at + 1;
        at += length + 1;
    }
    return file.size();
}

std::size_t colourTableBytes(unsigned flags)
{
    return (flags & 0x80) != 0 ? 3 * (std::size_t{2} << (flags & 7)) : 0;
}

// The pixels the LZW codes at `at` stand for, as a decoder builds its table: each code after
// the first adds the string before it and one pixel, a code not yet in the table stands for
// that new string, and the code size grows as the table fills.
std::uint64_t lzwPixels(std::span<const unsigned char> file, std::size_t at, unsigned minimumSize,
                        std::uint64_t stopAfter)
{
    if (minimumSize < 1 || minimumSize > 11)
        return 0;
    const std::uint32_t clear = 1u << minimumSize;
    const std::uint32_t end = clear + 1;
    std::array<std::uint32_t, kMostCodes> lengths{};
    lengths.fill(1);
    unsigned codeSize = minimumSize + 1;
    std::uint32_t nextCode = clear + 2;
    std::uint32_t previous = kMostCodes; // none since the last clear
    std::uint64_t pixels = 0;

    SubBlocks bytes(file, at);
    std::uint32_t bits = 0;
    unsigned bitCount = 0;
    while (pixels <= stopAfter) {
        while (bitCount < codeSize) {
            unsigned byte = 0;
            if (!bytes.next(byte))
                return pixels;
            bits |= std::uint32_t(byte) << bitCount;
            bitCount += 8;
        }
        const std::uint32_t code = bits & ((1u << codeSize) - 1);
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minimumSize + 1;
            nextCode = clear + 2;
            previous = kMostCodes;
            continue;
        }
        if (code == end)
            return pixels;
        if (previous == kMostCodes) {
            pixels += 1;
            previous = code;
            continue;
        }
        const std::uint32_t added = lengths[previous] + 1;
        pixels += code < nextCode ? lengths[code] : added;
        if (nextCode < kMostCodes) {
            lengths[nextCode++] = added;
            if (nextCode == (1u << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    return pixels;
}

} // namespace

std::uint64_t gifFirstImagePixels(std::span<const unsigned char> file, std::uint64_t stopAfter)
{
    if (file.size() < 13 ||
        (std::memcmp(file.data(), "GIF87a", 6) != 0 && std::memcmp(file.data(), "GIF89a", 6) != 0))
        return 0;
    std::size_t at = 13 + colourTableBytes(file[10]);
    while (at < file.size()) {
        const unsigned introducer = file[at];
        if (introducer == 0x21) { // an extension: its label, then its sub-blocks
            at = skipSubBlocks(file, at + 2);
        } else if (introducer == 0x2c) { // an image: its descriptor, its table, its codes
            if (at + 10 >= file.size())
                return 0;
            at += 10 + colourTableBytes(file[at + 9]);
            if (at >= file.size())
                return 0;
            return lzwPixels(file, at + 1, file[at], stopAfter);
        } else {
            return 0; // the trailer, or no GIF block
        }
    }
    return 0;
}

} // namespace mirvane
