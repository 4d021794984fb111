// Hatch tiles, path gradients and image effects for the EMF+ player, made pixel by pixel.

#include "picture/metafile/emf_plus_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirvane::metafile {

namespace {

// The rows of each hatch style, the leftmost pixel in the high bit; styles 6 to 17 (the
// percentages) are made from an ordered dither instead and hold zeros here.
constexpr std::array<std::array<std::uint8_t, 8>, kHatchStyles> kHatchRows{{
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, // large grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},                                               // 5 to 90 percent
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, // light downward diagonal
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, // light upward diagonal
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99}, // dark downward diagonal
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99}, // dark upward diagonal
    {0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83}, // wide downward diagonal
    {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1}, // wide upward diagonal
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, // light vertical
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, // light horizontal
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, // narrow vertical
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, // narrow horizontal
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, // dark vertical
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, // dark horizontal
    {0x00, 0x00, 0x88, 0x44, 0x22, 0x11, 0x00, 0x00}, // dashed downward diagonal
    {0x00, 0x00, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00}, // dashed upward diagonal
    {0xF0, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00}, // dashed horizontal
    {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08}, // dashed vertical
    {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04}, // small confetti
    {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D}, // large confetti
    {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18}, // zig-zag
    {0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03}, // wave
    {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81}, // diagonal brick
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08}, // horizontal brick
    {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51}, // weave
    {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0}, // plaid
    {0x00, 0x10, 0x08, 0x10, 0x00, 0x01, 0x80, 0x01}, // divot
    {0xAA, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00}, // dotted grid
    {0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00}, // dotted diamond
    {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01}, // shingle
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99}, // trellis
    {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8}, // sphere
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, // small grid
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99}, // small checker board
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}, // large checker board
    {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80}, // outlined diamond
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00}, // solid diamond
}};

// The percentages of styles 6 to 17.
constexpr std::array<int, 12> kHatchPercent{5, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90};

// An 8 x 8 ordered dither: a pixel is set when its rank is under the share of 64 asked for,
// which spreads any share evenly over the tile.
constexpr std::array<std::array<int, 8>, 8> kBayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

struct Rgba
{
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba rgba(QColor c)
{
    return {static_cast<double>(c.red()), static_cast<double>(c.green()),
            static_cast<double>(c.blue()), static_cast<double>(c.alpha())};
}

Rgba mix(const Rgba &x, const Rgba &y, double t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

QRgb premultiplied(const Rgba &c)
{
    // Rounded by adding a half: the channels are never negative once clamped.
    const auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return qPremultiply(qRgba(channel(c.r), channel(c.g), channel(c.b), channel(c.a)));
}

// The value of a piecewise-linear function given at positions (in order, clamped to 0..1) at
// t; the first and last values hold past the ends. Found by halving, as it is asked at every
// pixel of a fill and a file may give it hundreds of thousands of positions.
template <typename Value, typename Mix>
Value along(const std::vector<float> &positions, const std::vector<Value> &values, double t,
            Mix mixer)
{
    const std::size_t n = std::min(positions.size(), values.size());
    if (n == 0)
        return Value{};
    if (t <= positions[0])
        return values[0];
    // The first position at or past t.
    const auto end = positions.begin() + static_cast<std::ptrdiff_t>(n);
    const auto found =
        std::lower_bound(positions.begin() + 1, end, t, [](float p, double v) { return p < v; });
    if (found == end)
        return values[n - 1];
    const auto i = static_cast<std::size_t>(found - positions.begin());
    const double p0 = positions[i - 1];
    const double p1 = positions[i];
    const double span = p1 - p0;
    return mixer(values[i - 1], values[i], span > 1e-9 ? (t - p0) / span : 1.0);
}

double lengthOf(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

} // namespace

QImage hatchTile(std::uint32_t style, QColor fore, QColor back)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb on = qPremultiply(fore.rgba());
    const QRgb off = qPremultiply(back.rgba());
    for (int y = 0; y < 8; ++y) {
        auto *row = reinterpret_cast<QRgb *>(tile.scanLine(y));
        for (int x = 0; x < 8; ++x) {
            bool set = true;
            if (style >= 6 && style <= 17)
                set = kBayer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] <
                      (kHatchPercent[style - 6] * 64 + 50) / 100;
            else if (style < kHatchStyles)
                set = ((kHatchRows[style][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0;
            row[x] = set ? on : off;
        }
    }
    return tile;
}

QColor meanColour(const PathGradient &gradient)
{
    Rgba sum = rgba(gradient.centreColour);
    for (const QColor &c : gradient.surround) {
        const Rgba s = rgba(c);
        sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
    }
    const double n = 1.0 + static_cast<double>(gradient.surround.size());
    return QColor(static_cast<int>(sum.r / n), static_cast<int>(sum.g / n),
                  static_cast<int>(sum.b / n), static_cast<int>(sum.a / n));
}

ShadedArea pathGradientBrush(const PathGradient &g, const QTransform &toDrawing,
                             const QRectF &visible, Work &work)
{
    const QTransform t = g.transform * toDrawing;
    // Curves are made lines on the drawing, where their size is known.
    work.chargePoints(static_cast<std::uint64_t>(g.boundary.elementCount()) * 4);
    const QPainterPath mapped = t.map(g.boundary);
    const QRectF box = mapped.controlPointRect();
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) ||
        box.width() + box.height() > 4 * (visible.width() + visible.height()) + 1e6)
        return {};
    QList<QPolygonF> figures = mapped.toSubpathPolygons();
    std::size_t points = 0;
    QRectF reach;
    for (QPolygonF &figure : figures) {
        if (figure.size() > 1 && figure.isClosed())
            figure.removeLast();
        points += static_cast<std::size_t>(figure.size());
        reach |= figure.boundingRect();
    }
    work.chargePoints(points);
    const QPointF centre = t.map(g.centre);
    reach = reach.adjusted(-2, -2, 2, 2) & visible;
    if (!(reach.width() > 0 && reach.height() > 0) || !std::isfinite(reach.width()) ||
        !std::isfinite(reach.height()) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return {};
    const QRect area = reach.toAlignedRect();
    work.charge(static_cast<std::uint64_t>(area.width()) *
                    static_cast<std::uint64_t>(area.height()) / 2 +
                1);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);

    const Rgba centreColour = rgba(g.centreColour);
    std::vector<Rgba> presets;
    for (const QColor &c : g.presets)
        presets.push_back(rgba(c));
    const auto surround = [&](std::size_t i) {
        if (g.surround.empty())
            return centreColour;
        return rgba(g.surround[std::min(i, g.surround.size() - 1)]);
    };
    const double fx = std::clamp(static_cast<double>(g.focus.x()), 0.0, 0.999);
    const double fy = std::clamp(static_cast<double>(g.focus.y()), 0.0, 0.999);
    const bool focused = fx > 0 || fy > 0;
    const QPointF offset = area.topLeft();
    const QPointF c = centre - offset;

    // Each edge of the boundary makes a triangle with the centre: a point's share of the way
    // out from the centre, and where along the edge it lies, give its colour. The outer edge
    // is pushed out a little so that the fill's smoothed edge finds colour under it.
    std::size_t index = 0;
    for (const QPolygonF &figure : figures) {
        const qsizetype n = figure.size();
        for (qsizetype i = 0; i < n && n >= 2; ++i) {
            const QPointF a = figure[i] - offset;
            const QPointF b = figure[(i + 1) % n] - offset;
            const Rgba ca = surround(index + static_cast<std::size_t>(i));
            const Rgba cb = surround(index + static_cast<std::size_t>((i + 1) % n));
            const QPointF e1 = a - c;
            const QPointF e2 = b - c;
            const double det = e1.x() * e2.y() - e1.y() * e2.x();
            if (std::abs(det) < 1e-9)
                continue;
            const auto pushed = [&](QPointF p) {
                const double d = lengthOf(p - c);
                return d > 0 ? p + (p - c) * (1.5 / d) : p;
            };
            const std::array<QPointF, 3> corners{c, pushed(a), pushed(b)};
            double top = corners[0].y(), bottom = top;
            for (const QPointF &p : corners) {
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
            if (!std::isfinite(top) || !std::isfinite(bottom))
                continue;
            // Clamped as doubles: a corner far off the image is past any int.
            const double rows = image.height();
            const int y0 = static_cast<int>(std::clamp(std::floor(top), 0.0, rows));
            const int y1 = static_cast<int>(std::clamp(std::ceil(bottom), -1.0, rows - 1));
            // A row costs its three crossings, even where no pixel centre falls inside a thin
            // triangle: as much as a few pixels.
            if (y1 >= y0)
                work.charge(4 * (static_cast<std::uint64_t>(y1 - y0) + 1));
            for (int y = y0; y <= y1; ++y) {
                const double yc = y + 0.5;
                double left = 1e300, right = -1e300;
                for (std::size_t k = 0; k < 3; ++k) {
                    const QPointF p = corners[k];
                    const QPointF q = corners[(k + 1) % 3];
                    if ((yc < p.y()) == (yc < q.y()))
                        continue;
                    const double x = p.x() + (yc - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
                if (!(left <= right) || !std::isfinite(left) || !std::isfinite(right))
                    continue;
                const double columns = image.width();
                const int x0 = static_cast<int>(std::clamp(std::ceil(left - 0.5), 0.0, columns));
                const int x1 =
                    static_cast<int>(std::clamp(std::floor(right - 0.5), -1.0, columns - 1));
                if (x0 > x1)
                    continue;
                // A shaded pixel costs more than a filled one: a unit each.
                work.charge(static_cast<std::uint64_t>(x1 - x0) + 1);
                auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = x0; x <= x1; ++x) {
                    const QPointF d = QPointF(x + 0.5, yc) - c;
                    const double s = (d.x() * e2.y() - d.y() * e2.x()) / det;
                    const double u = (e1.x() * d.y() - e1.y() * d.x()) / det;
                    double r = std::clamp(s + u, 0.0, 1.0);
                    const double across = s + u > 1e-9 ? std::clamp(u / (s + u), 0.0, 1.0) : 0.0;
                    // The focus: the part this far out, along each axis, is the centre colour.
                    if (focused) {
                        const double len2 = d.x() * d.x() + d.y() * d.y();
                        const double focus =
                            len2 > 0
                                ? std::sqrt((d.x() * d.x() * fx * fx + d.y() * d.y() * fy * fy) /
                                            len2)
                                : (fx + fy) / 2;
                        r = r <= focus ? 0.0 : (r - focus) / (1 - focus);
                    }
                    const double inwards = 1 - r; // 0 at the boundary, 1 at the centre
                    Rgba colour;
                    if (presets.size() >= 2) {
                        colour = along(g.positions, presets, inwards, mix);
                    } else {
                        const Rgba edge = mix(ca, cb, across);
                        double factor = inwards;
                        if (!g.factors.empty())
                            factor =
                                std::clamp(along(g.positions, g.factors, inwards,
                                                 [](float p, float q, double k) {
                                                     return static_cast<float>(p + (q - p) * k);
                                                 }),
                                           0.0f, 1.0f);
                        colour = mix(edge, centreColour, factor);
                    }
                    row[x] = premultiplied(colour);
                }
            }
        }
        index += static_cast<std::size_t>(n);
    }
    QBrush brush(image);
    brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
    return {brush, area};
}

std::optional<ImageEffect> readEffect(const std::uint8_t *guid, const std::uint8_t *parameters,
                                      std::size_t size)
{
    std::uint32_t first = 0;
    for (int i = 3; i >= 0; --i)
        first = (first << 8) | guid[i];
    const auto i32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | parameters[at + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    };
    ImageEffect effect;
    std::size_t needed = 0;
    switch (first) {
    case 0xD3A1DBE1:
        effect.kind = ImageEffect::Kind::BrightnessContrast;
        needed = 8;
        break;
    case 0x718F2615:
        effect.kind = ImageEffect::Kind::ColorMatrix;
        needed = 100;
        break;
    case 0xA7CE72A9:
        effect.kind = ImageEffect::Kind::ColorLookupTable;
        needed = 1024;
        break;
    case 0x1077AF00:
        effect.kind = ImageEffect::Kind::Tint;
        needed = 8;
        break;
    case 0x537E597D:
        effect.kind = ImageEffect::Kind::ColorBalance;
        needed = 12;
        break;
    case 0x99C354EC:
        effect.kind = ImageEffect::Kind::Levels;
        needed = 12;
        break;
    case 0x8B2DD6C3:
        effect.kind = ImageEffect::Kind::HueSaturationLightness;
        needed = 12;
        break;
    default:
        return std::nullopt;
    }
    if (size < needed)
        return std::nullopt;
    if (effect.kind == ImageEffect::Kind::ColorMatrix) {
        for (std::size_t i = 0; i < 25; ++i) {
            const std::uint32_t bits = static_cast<std::uint32_t>(i32(i * 4));
            float v = 0;
            std::memcpy(&v, &bits, 4);
            effect.matrix[i] = std::isfinite(v) ? std::clamp(v, -1e4f, 1e4f) : 0.0f;
        }
    } else if (effect.kind == ImageEffect::Kind::ColorLookupTable) {
        for (std::size_t k = 0; k < 4; ++k)
            std::memcpy(effect.table[k].data(), parameters + k * 256, 256);
    } else {
        effect.a = i32(0);
        effect.b = i32(4);
        if (needed >= 12)
            effect.c = i32(8);
    }
    return effect;
}

QImage applyEffect(const QImage &source, const ImageEffect &effect, Work &work)
{
    using Effect = ImageEffect::Kind;
    // A pixel's effect, with the conversions around it, costs a few hundred instructions: four
    // units a pixel, six for a colour matrix, eight for turning round the hue circle and back.
    // Charged before the copy is made: an image the budget cannot shade takes no memory.
    const std::uint64_t perPixel =
        effect.kind == Effect::HueSaturationLightness || effect.kind == Effect::Tint ? 8
        : effect.kind == Effect::ColorMatrix                                         ? 6
                                                                                     : 4;
    work.charge(static_cast<std::uint64_t>(source.width()) *
                    static_cast<std::uint64_t>(source.height()) * perPixel +
                1);
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return source;
    const auto clamp255 = [](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    };
    // The changes that act on each channel alone, as one table.
    std::array<std::array<int, 256>, 3> curve{};
    const double a = effect.a;
    const double b = effect.b;
    const double c = effect.c;
    for (int v = 0; v < 256; ++v) {
        for (std::size_t k = 0; k < 3; ++k)
            curve[k][static_cast<std::size_t>(v)] = v;
        double out = v;
        switch (effect.kind) {
        case Effect::BrightnessContrast: {
            const double contrast = std::clamp(b, -100.0, 100.0);
            const double slope = contrast >= 0 ? 1 + contrast / 50 : 1 + contrast / 100;
            out = (v - 127.5) * slope + 127.5 + std::clamp(a, -255.0, 255.0);
            for (std::size_t k = 0; k < 3; ++k)
                curve[k][static_cast<std::size_t>(v)] = clamp255(out);
            break;
        }
        case Effect::ColorBalance: {
            // Red, green and blue towards their own side of each pair.
            const std::array<double, 3> shifts{std::clamp(a, -100.0, 100.0),
                                               std::clamp(b, -100.0, 100.0),
                                               std::clamp(c, -100.0, 100.0)};
            for (std::size_t k = 0; k < 3; ++k)
                curve[k][static_cast<std::size_t>(v)] = clamp255(v + shifts[k] * 1.275);
            break;
        }
        case Effect::Levels: {
            const double white = 255 * std::clamp(a, 1.0, 100.0) / 100;
            const double black = std::min(255 * std::clamp(c, 0.0, 99.0) / 100, white - 1);
            const double gamma = std::pow(2.0, -std::clamp(b, -100.0, 100.0) / 100);
            const double t = std::clamp((v - black) / (white - black), 0.0, 1.0);
            for (std::size_t k = 0; k < 3; ++k)
                curve[k][static_cast<std::size_t>(v)] = clamp255(255 * std::pow(t, gamma));
            break;
        }
        default:
            break;
        }
    }
    const QColor tint = QColor::fromHsv(((effect.a % 360) + 360) % 360, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            int r = qRed(p), g = qGreen(p), bl = qBlue(p), al = qAlpha(p);
            switch (effect.kind) {
            case Effect::ColorMatrix: {
                const std::array<double, 5> in{r / 255.0, g / 255.0, bl / 255.0, al / 255.0, 1};
                std::array<double, 4> out{};
                for (std::size_t j = 0; j < 4; ++j)
                    for (std::size_t i = 0; i < 5; ++i)
                        out[j] += in[i] * effect.matrix[i * 5 + j];
                r = clamp255(out[0] * 255);
                g = clamp255(out[1] * 255);
                bl = clamp255(out[2] * 255);
                al = clamp255(out[3] * 255);
                break;
            }
            case Effect::ColorLookupTable:
                bl = effect.table[0][static_cast<std::size_t>(bl)];
                g = effect.table[1][static_cast<std::size_t>(g)];
                r = effect.table[2][static_cast<std::size_t>(r)];
                al = effect.table[3][static_cast<std::size_t>(al)];
                break;
            case Effect::Tint: {
                // Towards the hue at the pixel's own lightness; a negative amount towards the
                // opposite hue.
                const double amount = std::clamp(b, -100.0, 100.0) / 100;
                const double light = (0.299 * r + 0.587 * g + 0.114 * bl) / 255;
                const QColor hue =
                    amount >= 0 ? tint
                                : QColor(255 - tint.red(), 255 - tint.green(), 255 - tint.blue());
                const double k = std::abs(amount);
                r = clamp255(r + (hue.red() * light - r) * k);
                g = clamp255(g + (hue.green() * light - g) * k);
                bl = clamp255(bl + (hue.blue() * light - bl) * k);
                break;
            }
            case Effect::HueSaturationLightness: {
                QColor hsl = QColor(r, g, bl).toHsl();
                const int hue = hsl.hslHue() < 0 ? 0 : hsl.hslHue();
                const double sat = hsl.hslSaturationF() * (1 + std::clamp(b, -100.0, 100.0) / 100);
                const double lightness = std::clamp(c, -100.0, 100.0) / 100;
                double l = hsl.lightnessF();
                l = lightness >= 0 ? l + (1 - l) * lightness : l * (1 + lightness);
                hsl.setHslF(
                    static_cast<float>((((hue + std::clamp(effect.a, -180, 180)) % 360) + 360) %
                                       360 / 360.0),
                    static_cast<float>(std::clamp(sat, 0.0, 1.0)),
                    static_cast<float>(std::clamp(l, 0.0, 1.0)));
                const QColor back = hsl.toRgb();
                r = back.red();
                g = back.green();
                bl = back.blue();
                break;
            }
            default:
                r = curve[0][static_cast<std::size_t>(r)];
                g = curve[1][static_cast<std::size_t>(g)];
                bl = curve[2][static_cast<std::size_t>(bl)];
                break;
            }
            row[x] = qRgba(r, g, bl, al);
        }
    }
    return image;
}

} // namespace mirvane::metafile
