/*
 * Moves colours between swatches through one optional, HeldColor_. A click with nothing carried
 * copies the swatch's colour into it, and a click while carrying empties it into the target. A
 * paint's new colour or weight goes to the mixer, whose returned mix replaces MixedColor_, so the
 * two stay in step after each change.
 */
#include "colour/workbench.h"

#include <cassert>

namespace mirvane {

// Entry 0 is shelf position 1, so position 15 starts black and 16 to 21 start white.
const std::array<TColor, Workbench::kShelfSize> Workbench::kInitialShelfColors{
    8231168, 5939200, 11913596, 2313969, 3153380, 2445503,  2182030,
    2962601, 6784502, 2940927,  1938679, 4103377, 12086529, 8405315,
    clBlack, clWhite, clWhite,  clWhite, clWhite, clWhite,  clWhite,
};

Workbench::Workbench()
{
    PaintMixer_.Reset();
}

void Workbench::PickUp(TColor c)
{
    HeldColor_ = c;
}

TColor Workbench::PutDown()
{
    assert(HeldColor_.has_value());
    // With assertions compiled out, an empty hand yields black instead of throwing.
    const TColor c = HeldColor_.value_or(clBlack);
    HeldColor_.reset();
    return c;
}

std::size_t Workbench::shelfIndex(int position)
{
    assert(position >= 1 && position <= kShelfSize);
    return static_cast<std::size_t>(position - 1);
}

TColor Workbench::ShelfColor(int position) const
{
    return ShelfColors_[shelfIndex(position)];
}

TColor Workbench::SwatchColor(SwatchRef swatch) const
{
    switch (swatch.role) {
    case SwatchRole::Strip:
        return StripColor_;
    case SwatchRole::ComponentSwatch:
        return ComponentColor_;
    case SwatchRole::MixedSwatch:
        return MixedColor_;
    case SwatchRole::PaintSwatch:
        return PaintMixer_.PaintColor(swatch.number);
    case SwatchRole::BigSwatch:
        return BigSwatchColor_;
    case SwatchRole::ShelfSwatch:
        return ShelfColor(swatch.number);
    }
    return clBlack;
}

ClickOutcome Workbench::ClickSwatch(SwatchRef swatch)
{
    const SwatchRole role = swatch.role;

    // The strip always gives, replacing whatever is carried.
    if (role == SwatchRole::Strip) {
        PickUp(StripColor_);
        return ClickOutcome::Gave;
    }

    if (!IsCarrying()) {
        // Paints only take, so this returns before PickUp and the hand stays empty.
        if (role == SwatchRole::PaintSwatch)
            return ClickOutcome::Nothing;
        PickUp(SwatchColor(swatch));
        return ClickOutcome::Gave;
    }

    switch (role) {
    case SwatchRole::MixedSwatch:
        // Returning before PutDown keeps the colour carried for the next click.
        return ClickOutcome::Nothing;
    case SwatchRole::ComponentSwatch:
        ComponentColor_ = PutDown();
        break;
    case SwatchRole::PaintSwatch:
        // The mixer also makes this paint the active one, which can shift the rounding of the mix.
        MixedColor_ = PaintMixer_.SetPaintColor(swatch.number, PutDown());
        break;
    case SwatchRole::BigSwatch:
        BigSwatchColor_ = PutDown();
        break;
    case SwatchRole::ShelfSwatch:
        ShelfColors_[shelfIndex(swatch.number)] = PutDown();
        break;
    case SwatchRole::Strip:
        break;
    }
    return ClickOutcome::Took;
}

TColor Workbench::SetPaintWeight(int paint, int weight)
{
    // When all four weights are 0 the mixer returns black.
    MixedColor_ = PaintMixer_.SetPaintWeight(paint, weight);
    return MixedColor_;
}

} // namespace mirvane
