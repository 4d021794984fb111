#pragma once

// The EMF+ fills that Qt has no brush for, made as pixels: the 8 x 8 hatch patterns, path
// gradients shaded from their centre out to their boundary, and the effects that change the
// colours of an image before it is drawn. Each charges the budget for the pixels it makes.

#include "picture/metafile/budget.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirvane::metafile {

// The number of hatch styles; a style past them is drawn as the foreground colour.
inline constexpr std::uint32_t kHatchStyles = 53;

// One tile of a hatch style: the foreground where the pattern is set, the background elsewhere.
[[nodiscard]] QImage hatchTile(std::uint32_t style, QColor fore, QColor back);

// A path gradient brush as the file gives it, in the brush's own space.
struct PathGradient
{
    QPointF centre;
    QColor centreColour;
    QPainterPath boundary;        // its figures, each closed
    std::vector<QColor> surround; // one for each boundary point; the last one repeats
    // Blend factors (how far from the surround colour to the centre's) or preset colours, at
    // positions from the boundary (0) to the centre (1).
    std::vector<float> positions;
    std::vector<float> factors;
    std::vector<QColor> presets;
    // The part around the centre drawn in the centre colour, as a share of the way out.
    QPointF focus;
    QTransform transform; // brush space to world
    QColor mean;          // what pens and text of the gradient show (meanColour)
};

// The gradient as pixels of the drawing, where toDrawing maps the world onto it, over the
// part of it that can show (visible): a brush placed on the drawing, transparent outside the
// boundary, and the pixels it holds (its texture repeats past them, so a fill with it is
// clipped to them); no brush when nothing of it shows.
struct ShadedArea
{
    QBrush brush;
    QRect pixels;
};
[[nodiscard]] ShadedArea pathGradientBrush(const PathGradient &gradient,
                                           const QTransform &toDrawing, const QRectF &visible,
                                           Work &work);

// The centre colour and the surround colours, averaged: what a pen of a path gradient shows.
[[nodiscard]] QColor meanColour(const PathGradient &gradient);

// An image effect, applied to the image of the next DrawImage.
struct ImageEffect
{
    enum class Kind {
        BrightnessContrast,     // a: brightness -255..255, b: contrast -100..100
        ColorMatrix,            // matrix
        ColorLookupTable,       // table: blue, green, red, alpha
        Tint,                   // a: hue -180..180, b: amount -100..100
        ColorBalance,           // a: cyan-red, b: magenta-green, c: yellow-blue, -100..100
        Levels,                 // a: highlight 0..100, b: midtone -100..100, c: shadow 0..100
        HueSaturationLightness, // a: hue, b: saturation, c: lightness
    };
    Kind kind = Kind::BrightnessContrast;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::array<float, 25> matrix{};
    std::array<std::array<std::uint8_t, 256>, 4> table{};
};

// The effect of the GUID that starts a serialised object, with its parameters; nothing for an
// effect that is not applied (blur, sharpen, red eye, colour curves) or parameters that do not
// fit.
[[nodiscard]] std::optional<ImageEffect>
readEffect(const std::uint8_t *guid, const std::uint8_t *parameters, std::size_t size);

// The image with the effect applied to its colours.
[[nodiscard]] QImage applyEffect(const QImage &image, const ImageEffect &effect, Work &work);

} // namespace mirvane::metafile
