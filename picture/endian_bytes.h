#pragma once

// Integers of a file's bytes in the byte order the file gives (TIFF and EXIF say which in their
// first two bytes; JPEG markers are big-endian, icon directories little-endian). Offsets are
// 64-bit, as a BigTIFF's are, and checked with has() before they are read. (Platform-free.)

#include <cstdint>
#include <span>

namespace mirvane {

class EndianBytes
{
public:
    EndianBytes(std::span<const unsigned char> bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian)
    {
    }

    [[nodiscard]] bool has(std::uint64_t at, std::uint64_t count) const
    {
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    // An unsigned integer of `size` bytes (1 to 8) at `at`, which must be there.
    [[nodiscard]] std::uint64_t get(std::uint64_t at, unsigned size) const
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned index = bigEndian_ ? i : size - 1 - i;
            value = (value << 8) | bytes_[static_cast<std::size_t>(at + index)];
        }
        return value;
    }
    [[nodiscard]] std::uint32_t u16(std::uint64_t at) const
    {
        return static_cast<std::uint32_t>(get(at, 2));
    }
    [[nodiscard]] std::uint32_t u32(std::uint64_t at) const
    {
        return static_cast<std::uint32_t>(get(at, 4));
    }

private:
    std::span<const unsigned char> bytes_;
    bool bigEndian_;
};

} // namespace mirvane
