#pragma once

// The low-level side of what assistive technology (a screen reader, through AT-SPI on Linux)
// learns of the windows: a role for a plain widget class, a name for a control, and the
// announcements of a change. What each control is and says is its window's or widget's own.

#include <QAccessible>
#include <QString>

class QWidget;
struct QMetaObject;

namespace mirvane {

// Presents every widget of the class `type` (exactly that class) in `role`, where Qt would
// present a plain widget as a filler. Must run before the first such widget is made.
void presentAs(const QMetaObject &type, QAccessible::Role role);

// Gives a control its accessible name and, when there is one, a description.
void nameControl(QWidget *control, const QString &name, const QString &description = {});

// Tells assistive technology that a painted control's colour or value changed.
void announceColourChange(QWidget *swatch);
void announceValueChange(QWidget *control, int value);

} // namespace mirvane
