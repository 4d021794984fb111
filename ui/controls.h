#pragma once

// Factories for the controls both windows are made of: each makes one control with the object
// name and the geometry the window design gives it.

#include "colour/tcolor.h"
#include "ui/widgets.h"

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>

class QColor;
class QLabel;
class QWidget;

namespace mirvane {

// Names the widget and places it in its parent's client coordinates.
template <typename W> W *place(W *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}
template <typename W> W *place(W *widget, const char *name, int x, int y, int w, int h)
{
    return place(widget, name, QRect(x, y, w, h));
}

// A plain transparent widget that holds other controls.
QWidget *makeHolder(QWidget *parent, const char *name, int x, int y, int w, int h);

FrameShape *makeFrame(QWidget *parent, const char *name, int x, int y, int w, int h);

SwatchPanel *makeSwatch(QWidget *parent, const char *name, int x, int y, int w, int h, TColor c);

// A label at (x, y) on its own white background, with its start size given rather than
// measured: the size that adjustSize() makes of the start text with the faces the program loads
// (a test holds the two equal). Measuring here would load every font before the window is even
// mapped.
QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, QSize size, const QString &text,
                  const QFont &font, const QColor &color);

// Sets a label's text and sizes the label to it again; does nothing when the text is the same.
void setLabelText(QLabel *label, const QString &text);

BarGauge *makeGauge(QWidget *parent, const char *name, int x, int y, int w, int h, int maxValue,
                    int progress, const QColor &fore);

// A vertical scroll bar 15 pixels wide, running from 0 to maxValue.
ScrollBarControl *makeScrollBar(QWidget *parent, const char *name, int x, int y, int h,
                                int maxValue, int position);

FormButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                       const QRect &geometry, const QFont &font);

// "Panel" and 18 make "Panel18".
[[nodiscard]] QByteArray numberedName(const char *prefix, int number);

} // namespace mirvane
