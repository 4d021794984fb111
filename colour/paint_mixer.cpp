#include "colour/paint_mixer.h"

#include <cassert>
#include <cmath>

namespace mirvane {

namespace {

// The design colours and weights of the four paints.
constexpr std::array<TColor, PaintMixer::kPaintCount> kInitialColors{4855019, clYellow, 16081490,
                                                                     clWhite};
constexpr int kInitialWeight = 50;

// Which paints are folded, for each active paint: the first step's base and added paint, then the
// paint added in the second step.
struct FoldOrder
{
    int a;
    int b;
    int c;
};
constexpr std::array<FoldOrder, PaintMixer::kPaintCount> kFoldOrder{{
    {2, 3, 4},
    {1, 3, 4},
    {1, 2, 4},
    {1, 2, 3},
}};

// Rounds half to even, whatever the current rounding mode is.
int roundHalfEven(double v)
{
    const double lower = std::floor(v);
    const double diff = v - lower;
    double result = lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0.0))
        result = lower + 1.0;
    return static_cast<int>(result);
}

Channels channelsOf(TColor c)
{
    return {redOf(c), greenOf(c), blueOf(c)};
}

int blendChannel(int m, int p, double r)
{
    // The order of operations is part of the result: each one rounds to double.
    const double q1 = m / r;
    const double d = m - q1;
    const double q2 = p / r;
    const double s = d + q2;
    return roundHalfEven(s);
}

} // namespace

double mixRatio(int x, int y)
{
    if (x > 0 && y > 0)
        return static_cast<double>(x + y) / static_cast<double>(y);
    if (x > 0)
        return 100.0 * x + 1.0; // x / 0.01 + 1, exact
    if (y > 0) {
        // (0.01 + y) / y in four-decimal fixed point: 1 + 0.01 / y, the fraction rounded half to
        // even in ten-thousandths.
        const int h = roundHalfEven(100.0 / y);
        return (10000.0 + h) / 10000.0;
    }
    return 2.0; // 0.02 / 0.01
}

Channels BlendStep(Channels m, int x, Channels p, int y)
{
    const double r = mixRatio(x, y);
    return {blendChannel(m.r, p.r, r), blendChannel(m.g, p.g, r), blendChannel(m.b, p.b, r)};
}

PaintMixer::PaintMixer()
{
    for (std::size_t i = 0; i < paints_.size(); ++i)
        paints_[i] = {kInitialColors[i], kInitialWeight};
}

void PaintMixer::Reset()
{
    othersMix_.fill({});
    activePaint_ = 0;
}

std::size_t PaintMixer::index(int paint)
{
    assert(paint >= 1 && paint <= kPaintCount);
    return static_cast<std::size_t>(paint - 1);
}

TColor PaintMixer::SetPaintWeight(int paint, int weight)
{
    assert(weight >= 0 && weight <= kMaxWeight);
    paints_[index(paint)].weight = weight;
    return Mix(paint);
}

TColor PaintMixer::SetPaintColor(int paint, TColor color)
{
    paints_[index(paint)].color = color;
    return Mix(paint);
}

void PaintMixer::rebuildOthersMix(int paint)
{
    const FoldOrder order = kFoldOrder[index(paint)];
    const Paint &a = paints_[index(order.a)];
    const Paint &b = paints_[index(order.b)];
    const Paint &c = paints_[index(order.c)];

    Channels mix = BlendStep(channelsOf(a.color), a.weight, channelsOf(b.color), b.weight);
    int w = a.weight + b.weight;
    mix = BlendStep(mix, w, channelsOf(c.color), c.weight);
    w += c.weight;

    othersMix_[index(paint)] = {mix.r, mix.g, mix.b, w};
    activePaint_ = paint;
}

TColor PaintMixer::Mix(int paint)
{
    if (activePaint_ != paint)
        rebuildOthersMix(paint);

    const OthersMixRecord &others = othersMix_[index(paint)];
    const Paint &active = paints_[index(paint)];
    const Channels result = BlendStep({others.R, others.G, others.B}, others.W,
                                      channelsOf(active.color), active.weight);

    bool allZero = true;
    for (const Paint &p : paints_)
        allZero = allZero && p.weight == 0;
    return allZero ? clBlack : makeColor(result.r, result.g, result.b);
}

} // namespace mirvane
