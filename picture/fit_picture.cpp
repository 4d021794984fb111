#include "picture/fit_picture.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace mirvane {

namespace {

// The program has always run with the FPU's invalid-operation and division-by-zero traps on;
// these are the two errors such a trap reported, raised here without touching the FPU.
double divide(double numerator, double denominator)
{
    if (denominator == 0.0) {
        if (numerator == 0.0)
            throw std::runtime_error("Invalid floating point operation");
        throw std::runtime_error("Floating point division by zero");
    }
    return numerator / denominator;
}

// Ties go to the even integer under the default rounding mode, which nothing here changes.
std::int32_t roundToInt32(double value)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    const double rounded = std::nearbyint(value);
    if (rounded <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// Half of a difference, truncated toward zero. Done in 64 bits, where the difference of two
// int32 values cannot overflow; its half always fits in 32 bits again.
std::int32_t halfDifference(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>((std::int64_t{a} - std::int64_t{b}) / 2);
}

} // namespace

FitRect FitPicture(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t boxWidth,
                   std::int32_t boxHeight)
{
    FitRect fit;
    if (pictureHeight < pictureWidth) {
        const double ratio = divide(pictureWidth, pictureHeight);
        fit.width = boxWidth;
        fit.height = roundToInt32(divide(boxWidth, ratio));
        fit.x = 0;
        fit.y = halfDifference(boxHeight, fit.height);
    } else {
        const double ratio = divide(pictureHeight, pictureWidth);
        fit.width = roundToInt32(divide(boxHeight, ratio));
        fit.height = boxHeight;
        fit.x = halfDifference(boxWidth, fit.width);
        fit.y = 0;
    }
    return fit;
}

} // namespace mirvane
