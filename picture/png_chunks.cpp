#include "picture/png_chunks.h"

#include <algorithm>
#include <cstring>

namespace mirvane {

bool pngChunksFit(std::uint64_t size, const PngChunkHead &readHead, std::uint64_t mostChunks)
{
    constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 8> head{};
    if (size < kSignature.size() || !readHead(0, head) || head != kSignature)
        return true;
    std::uint64_t at = kSignature.size();
    for (std::uint64_t i = 0; i < mostChunks && at + 8 <= size && readHead(at, head); ++i) {
        if (std::memcmp(head.data() + 4, "IDAT", 4) == 0)
            return true; // the pixel data is read as it streams, not set aside
        const std::uint64_t length = (std::uint64_t{head[0]} << 24) |
                                     (std::uint64_t{head[1]} << 16) |
                                     (std::uint64_t{head[2]} << 8) | head[3];
        if (length + 12 > size - at)
            return false;
        at += length + 12;
    }
    return true;
}

bool pngChunksFit(std::span<const std::uint8_t> file)
{
    return pngChunksFit(file.size(), [file](std::uint64_t at, std::array<std::uint8_t, 8> &head) {
        if (at + head.size() > file.size())
            return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), head.size(), head.begin());
        return true;
    });
}

} // namespace mirvane
