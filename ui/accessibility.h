#pragma once

// What assistive technology (a screen reader, through AT-SPI on Linux) learns of the windows'
// controls. Buttons, labels and the help text speak through Qt's own interfaces; the painted
// controls get theirs here: a swatch is a push button named for its place that reports its
// colour ("R 234, G 49, B 183") and can be pressed, a slider reports the number its label shows
// (not the inverted position of the bar), a gauge its progress, and the picture what it is for.

#include "colour/tcolor.h"

#include <QString>

class QWidget;

namespace mirvane {

class TForm1;
class TitleBar;

// A colour as a screen reader reads it: "R 234, G 49, B 183".
[[nodiscard]] QString colourText(TColor c);

// Registers the interfaces of the painted controls with Qt; runs once, however often called.
// Must run before the controls are made. Nothing is built until assistive technology asks.
void installAccessibleInterfaces();

// Gives every control of the main window its accessible name (Russian, the caption where there
// is one) and, where it helps, a description.
void nameMainWindowControls(TForm1 &form);

// Names a title bar of the window's own for its window's title, and its buttons.
void nameTitleBar(TitleBar &bar);

// Tells assistive technology that a painted control's colour or value changed.
void announceColourChange(QWidget *swatch);
void announceValueChange(QWidget *control, int value);

} // namespace mirvane
