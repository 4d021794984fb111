#pragma once

// Where an opened picture is drawn inside the picture area. The picture keeps its aspect; a
// landscape picture always spans the box's full width and a portrait or square one its full
// height, whatever the box's own shape, so the result may reach past the box's edges.

#include <cstdint>

namespace mirvane {

// The picture area's size, which is the fit box of every open.
inline constexpr std::int32_t kPictureBoxWidth = 351;
inline constexpr std::int32_t kPictureBoxHeight = 270;

struct FitRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const FitRect &, const FitRect &) = default;
};

// Gives the rectangle (x, y, width, height) into which a picture of the given size is drawn.
// The long side's ratio is a double; the fitted side is rounded ties-to-even and the offset is
// a halved difference truncated toward zero, so x or y may be negative and width or height 0.
// Throws std::runtime_error "Invalid floating point operation" for a 0 x 0 picture (0 / 0)
// and "Floating point division by zero" when exactly one side is 0. Results that would not
// fit in 32 bits (possible only for negative sizes) are clamped to the int32 range.
[[nodiscard]] FitRect FitPicture(std::int32_t pictureWidth, std::int32_t pictureHeight,
                                 std::int32_t boxWidth, std::int32_t boxHeight);

} // namespace mirvane
