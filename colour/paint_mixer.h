#pragma once

// The four-paint mixer. Paints are blended into one colour incrementally, with integer
// channels after every step: the two lower-numbered other paints first, then the third, then
// the paint of the latest operation (the active paint). The mix of the three others is cached
// per paint, so a slider drag on one paint costs a single blend step per notification. Because
// every step rounds, the result depends slightly on which paint is active; that is intended and
// the worked examples of the mixing panel depend on it.

#include "colour/tcolor.h"

#include <array>
#include <optional>

namespace mirvane {

struct Channels
{
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Channels &, const Channels &) = default;
};

// The cached mix of the three paints other than one: their channels and their summed weight.
struct OthersMixRecord
{
    int R = 0;
    int G = 0;
    int B = 0;
    int W = 0;
    friend bool operator==(const OthersMixRecord &, const OthersMixRecord &) = default;
};

// Ratio (x + y) / y of one blend step. A weight of 0 takes part as 0.01 (in fixed point with
// four decimals), which keeps every divisor non-zero and lets a zero-weight paint tint the mix.
[[nodiscard]] double mixRatio(int x, int y);

// Blends a paint with channels p and weight y into a base with channels m and weight x.
// Each channel is (m - m / r) + p / r in double precision, rounded half to even.
[[nodiscard]] Channels BlendStep(Channels m, int x, Channels p, int y);

class PaintMixer
{
public:
    static constexpr int kPaintCount = 4;
    static constexpr int kMaxWeight = 100;

    PaintMixer();

    // Forgets every cached mix and the active paint; colours and weights stay.
    void Reset();

    // Paint numbers are 1 to 4 and weights 0 to 100; the mixing panel guarantees both.
    TColor SetPaintWeight(int paint, int weight);
    TColor SetPaintColor(int paint, TColor color);
    TColor Mix(int paint);

    [[nodiscard]] TColor PaintColor(int paint) const { return paints_[index(paint)].color; }
    [[nodiscard]] int PaintWeight(int paint) const { return paints_[index(paint)].weight; }

    // 0 while no operation has run since the last Reset, otherwise the paint number.
    [[nodiscard]] int ActivePaint() const { return activePaint_; }
    [[nodiscard]] const OthersMixRecord &OthersMix(int paint) const
    {
        return othersMix_[index(paint)];
    }

private:
    struct Paint
    {
        TColor color = clBlack;
        int weight = 0;
    };

    static std::size_t index(int paint);
    void rebuildOthersMix(int paint);

    std::array<Paint, kPaintCount> paints_;
    std::array<OthersMixRecord, kPaintCount> othersMix_{};
    int activePaint_ = 0;
};

} // namespace mirvane
