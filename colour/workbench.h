#pragma once

// The state behind the main window: every colour its swatches show, the colour being carried
// from one swatch to another, the paint mixer, and the state of a file drop. It knows nothing of
// controls; the window forwards clicks to it and then shows what it holds.

#include "colour/paint_mixer.h"
#include "colour/tcolor.h"

#include <array>
#include <optional>
#include <string>

namespace mirvane {

enum class SwatchRole {
    Strip,           // gives (also while carrying), never takes
    ComponentSwatch, // gives and takes
    MixedSwatch,     // gives only
    PaintSwatch,     // takes only
    BigSwatch,       // gives and takes
    ShelfSwatch,     // gives and takes
};

// Names one swatch: its role, plus the paint number (1 to 4) or the shelf position (1 to 21).
struct SwatchRef
{
    SwatchRole role = SwatchRole::Strip;
    int number = 0;

    static constexpr SwatchRef strip() { return {SwatchRole::Strip, 0}; }
    static constexpr SwatchRef componentSwatch() { return {SwatchRole::ComponentSwatch, 0}; }
    static constexpr SwatchRef mixedSwatch() { return {SwatchRole::MixedSwatch, 0}; }
    static constexpr SwatchRef paint(int n) { return {SwatchRole::PaintSwatch, n}; }
    static constexpr SwatchRef bigSwatch() { return {SwatchRole::BigSwatch, 0}; }
    static constexpr SwatchRef shelf(int i) { return {SwatchRole::ShelfSwatch, i}; }

    friend bool operator==(const SwatchRef &, const SwatchRef &) = default;
};

enum class ClickOutcome {
    Nothing, // the click changed nothing
    Gave,    // the swatch's colour was picked up
    Took,    // the carried colour was put down on the swatch
};

class Workbench
{
public:
    static constexpr int kShelfSize = 21;
    static constexpr TColor kInitialComponentColor = 8355711;
    static constexpr TColor kInitialMixedColor = 9412303;
    static constexpr TColor kInitialBigSwatchColor = 12005866;
    static const std::array<TColor, kShelfSize> kInitialShelfColors;

    Workbench();

    // Carrying. Any colour can be carried; the indicator is shown exactly while one is. Nothing
    // carried is an empty optional, not a reserved colour value: a reserved 300 (R 44, G 1, B 0,
    // which the picture and the sliders can give) could be picked up and then put down nowhere.
    [[nodiscard]] bool IsCarrying() const { return HeldColor_.has_value(); }
    [[nodiscard]] bool CarryIndicator() const { return IsCarrying(); }
    [[nodiscard]] std::optional<TColor> HeldColor() const { return HeldColor_; }
    void PickUp(TColor c);
    TColor PutDown(); // only while carrying

    ClickOutcome ClickSwatch(SwatchRef swatch);
    [[nodiscard]] TColor SwatchColor(SwatchRef swatch) const;

    void SetStripColor(TColor c) { StripColor_ = c; }
    void SetComponentColor(TColor c) { ComponentColor_ = c; }

    [[nodiscard]] TColor StripColor() const { return StripColor_; }
    [[nodiscard]] TColor ComponentColor() const { return ComponentColor_; }
    [[nodiscard]] TColor MixedColor() const { return MixedColor_; }
    [[nodiscard]] TColor BigSwatchColor() const { return BigSwatchColor_; }
    [[nodiscard]] TColor ShelfColor(int position) const;
    [[nodiscard]] const PaintMixer &Mixer() const { return PaintMixer_; }

    // Paint weights go through the workbench so that the mixed colour always follows.
    TColor SetPaintWeight(int paint, int weight);

    // The state of a file drop: set while a dropped file is being opened, and the whole path of
    // the first file of the latest drop, as the file system's bytes.
    bool OpenFromDrop = false;
    std::string DroppedFileName;

private:
    static std::size_t shelfIndex(int position);

    std::optional<TColor> HeldColor_;
    TColor StripColor_ = clWhite;
    TColor ComponentColor_ = kInitialComponentColor;
    TColor MixedColor_ = kInitialMixedColor;
    TColor BigSwatchColor_ = kInitialBigSwatchColor;
    std::array<TColor, kShelfSize> ShelfColors_ = kInitialShelfColors;
    PaintMixer PaintMixer_;
};

} // namespace mirvane
