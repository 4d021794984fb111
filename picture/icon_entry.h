#pragma once

// Where the images of an icon or cursor file lie: each entry of its directory gives an image's
// bytes (a BMP without its file header, or a whole PNG file), and the reader reads that many from
// where it says. (Platform-free.)

#include <cstddef>
#include <span>

namespace mirvane {

// The bytes of the file's image `index` as its directory gives them, cut at the end of the
// file; empty when the file has no such entry or the entry points past the end.
[[nodiscard]] std::span<const unsigned char> iconImageBytes(std::span<const unsigned char> file,
                                                            std::size_t index);

} // namespace mirvane
