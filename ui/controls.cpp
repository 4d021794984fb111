/*
 * Builds the windows' controls, each as a child of the given parent, which then owns and deletes
 * it. Most go through place(), which sets the object name and geometry, and then receive their
 * starting state. A label's later text changes go through setLabelText, which also refits its
 * size.
 */
#include "ui/controls.h"

#include <QLabel>
#include <QPalette>

namespace mirvane {

QWidget *makeHolder(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    return place(new QWidget(parent), name, x, y, w, h);
}

FrameShape *makeFrame(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    return place(new FrameShape(parent), name, x, y, w, h);
}

SwatchPanel *makeSwatch(QWidget *parent, const char *name, int x, int y, int w, int h, TColor c)
{
    auto *swatch = place(new SwatchPanel(parent), name, x, y, w, h);
    swatch->setColor(c);
    return swatch;
}

// Labels are sized to their text and lie on white, so they paint their own white background:
// a changed number then repaints only the label.
QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, QSize size, const QString &text,
                  const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // This is a copy of the label's palette, so the colours take effect only once it is set back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Without this Qt leaves a child widget's background unpainted, and the white set above would
    // not show.
    label->setAutoFillBackground(true);
    label->setGeometry(QRect(QPoint(x, y), size));
    return label;
}

void setLabelText(QLabel *label, const QString &text)
{
    // Returning here also skips the resize, so a label keeps the start size it was given until its
    // text really differs.
    if (label->text() == text)
        return;
    label->setText(text);
    // The top-left corner stays put, so going from "9" to "10" widens the label to the right.
    label->adjustSize();
}

BarGauge *makeGauge(QWidget *parent, const char *name, int x, int y, int w, int h, int maxValue,
                    int progress, const QColor &fore)
{
    auto *gauge = place(new BarGauge(parent), name, x, y, w, h);
    gauge->setMaxValue(maxValue);
    gauge->setProgress(progress);
    gauge->setForeColor(fore);
    return gauge;
}

ScrollBarControl *makeScrollBar(QWidget *parent, const char *name, int x, int y, int h,
                                int maxValue, int position)
{
    auto *bar = place(new ScrollBarControl(parent), name, x, y, 15, h);
    bar->setRange(0, maxValue);
    bar->setValue(position);
    return bar;
}

FormButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                       const QRect &geometry, const QFont &font)
{
    auto *button = place(new FormButton(caption, parent), name, geometry);
    button->setFont(font);
    return button;
}

QByteArray numberedName(const char *prefix, int number)
{
    // The factories copy the name into a QString, so a temporary made here need only last through
    // the call.
    return QByteArray(prefix) + QByteArray::number(number);
}

} // namespace mirvane
