#pragma once

// The solid-colour JPEG picture that a saved swatch is. The encoding is fixed: libjpeg's
// compression defaults with quality 90 (baseline), the floating-point DCT and RGB input, so a
// colour always gives the same bytes.

#include "colour/tcolor.h"

#include <string>
#include <vector>

namespace mirvane {

inline constexpr int kSwatchWidth = 702;
inline constexpr int kSwatchHeight = 540;

// Returns the whole JPEG stream (SOI to EOI) of a kSwatchWidth x kSwatchHeight picture whose
// every pixel is c. Throws std::runtime_error with libjpeg's message if libjpeg fails, and
// std::bad_alloc when memory runs out.
[[nodiscard]] std::vector<unsigned char> encodeSwatchJpeg(TColor c);

// Encodes c, then writes the stream to path with writeFileAtomically: on failure the exception
// says why, and an existing file of that name is left as it was.
void saveSwatchJpeg(TColor c, const std::string &path);

} // namespace mirvane
