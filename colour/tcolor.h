#pragma once

// A colour as the rest of the program passes it around: one 32-bit value laid out as
// 0x00BBGGRR (red in the low byte). Keeping the plain integer, rather than a class, keeps the
// arithmetic of the mixer and the decimal file names of saved swatches exactly what they are.

#include <cstdint>

namespace mirvane {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0;
inline constexpr TColor clWhite = 16777215;
inline constexpr TColor clRed = 255;
inline constexpr TColor clLime = 65280;
inline constexpr TColor clBlue = 16711680;
inline constexpr TColor clYellow = 65535;
inline constexpr TColor clNavy = 8388608;
inline constexpr TColor clAqua = 16776960;

[[nodiscard]] constexpr int redOf(TColor c)
{
    return c & 255;
}
[[nodiscard]] constexpr int greenOf(TColor c)
{
    return (c >> 8) & 255;
}
[[nodiscard]] constexpr int blueOf(TColor c)
{
    return (c >> 16) & 255;
}

// Builds a colour from three channels; each is masked to its low byte first.
[[nodiscard]] constexpr TColor makeColor(int r, int g, int b)
{
    return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16);
}

} // namespace mirvane
