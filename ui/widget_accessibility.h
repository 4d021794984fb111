#pragma once

// What a screen reader learns of the painted controls of widgets.h: a swatch is a push button
// that reports its colour ("R 234, G 49, B 183") and can be pressed, a slider reports the number
// shown beside it (not the inverted position of the bar), a gauge its progress, the picture is a
// graphic and a frame a border.

#include "colour/tcolor.h"

#include <QString>

namespace mirvane {

// A colour as a screen reader reads it: "R 234, G 49, B 183".
[[nodiscard]] QString colourText(TColor c);

// Registers the painted controls' interfaces with Qt; runs once, however often called. Must run
// before the controls are made. Nothing is built until assistive technology asks.
void installWidgetAccessibility();

} // namespace mirvane
