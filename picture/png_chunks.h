#pragma once

// The chunks of a PNG file ahead of its pixel data, checked against the file's size. The PNG
// library reads such a chunk whole, into memory of the size the chunk claims, before it finds
// the file short: a small file could make it set aside gigabytes. (Platform-free.)

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace mirvane {

// Reads the 8 bytes at an offset of the file into the array; false when it cannot.
using PngChunkHead = std::function<bool(std::uint64_t at, std::array<std::uint8_t, 8> &head)>;

// False for a PNG file of `size` bytes one of whose chunks before its pixel data claims more
// bytes than follow it; true for any other file, a PNG or not. At most `mostChunks` chunks are
// walked (each is a read for a file on disk); past them the file is taken as it is.
[[nodiscard]] bool pngChunksFit(std::uint64_t size, const PngChunkHead &readHead,
                                std::uint64_t mostChunks = UINT64_MAX);

// The same for a file held in memory.
[[nodiscard]] bool pngChunksFit(std::span<const std::uint8_t> file);

} // namespace mirvane
