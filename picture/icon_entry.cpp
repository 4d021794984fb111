/*
 * Looks one image up in the directory of an icon or cursor file and returns a view into the
 * caller's bytes, without copying.
 */
#include "picture/icon_entry.h"

#include "picture/endian_bytes.h"

#include <algorithm>
#include <cstdint>

namespace mirvane {

std::span<const unsigned char> iconImageBytes(std::span<const unsigned char> file,
                                              std::size_t index)
{
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kEntry = 16;
    // The entry must be both counted and held: a 22-byte file has room for index 0 only, whatever
    // its count says.
    if (file.size() < kHeader || index >= (std::size_t{file[4]} | std::size_t{file[5]} << 8) ||
        (file.size() - kHeader) / kEntry <= index)
        return {};
    const std::size_t entry = kHeader + kEntry * index;
    const EndianBytes data(file, false);
    const std::uint64_t length = data.u32(entry + 8);
    const std::uint64_t offset = data.u32(entry + 12);
    if (offset >= file.size())
        return {};
    return file.subspan(
        static_cast<std::size_t>(offset),
        static_cast<std::size_t>(std::min<std::uint64_t>(length, file.size() - offset)));
}

} // namespace mirvane
