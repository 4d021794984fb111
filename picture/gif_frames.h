#pragma once

// How many pixels the first image of a GIF file codes, counted from its LZW codes without
// decoding them. A decoder works through every pixel a code stands for, those past the end of
// the image too: a stream that repeats the code of the longest string (4,000 pixels in 12 bits)
// holds a decoder for seconds in a few hundred kilobytes, whatever the image's size.
// (Platform-free.)

#include <cstdint>
#include <span>

namespace mirvane {

// The pixels the codes of the file's first image stand for, up to its end code or the end of
// its data; 0 for a file that is not a GIF or has no image. The count stops once it is past
// `stopAfter`.
[[nodiscard]] std::uint64_t gifFirstImagePixels(std::span<const unsigned char> file,
                                                std::uint64_t stopAfter = UINT64_MAX);

} // namespace mirvane
