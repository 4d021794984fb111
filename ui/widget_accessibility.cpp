#include "ui/widget_accessibility.h"

#include "ui/desktop/accessibility.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace mirvane {

namespace {

// A swatch: a button that holds a colour; pressing it carries the colour or puts one down.
class SwatchAccessible : public QAccessibleWidget
{
public:
    explicit SwatchAccessible(SwatchPanel *swatch)
        : QAccessibleWidget(swatch, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description || t == QAccessible::Value)
            return colourText(swatch()->color());
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            emit swatch()->clicked();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    SwatchPanel *swatch() const { return static_cast<SwatchPanel *>(widget()); }
};

// A control that stands for a whole number from 0 to a maximum, more is more.
class NumberAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    NumberAccessible(QWidget *w, QAccessible::Role role)
        : QAccessibleWidget(w, role)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(number());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return number(); }
    QVariant maximumValue() const override { return maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
    // Only what the user can move is set from outside.
    void setCurrentValue(const QVariant &) override {}

protected:
    virtual int number() const = 0;
    virtual int maximum() const = 0;
};

// A slider read as the number beside it: the component or weight that the bar sets, more
// towards the top, over the same range and in the same steps as the bar.
class SliderAccessible : public NumberAccessible
{
public:
    explicit SliderAccessible(ScrollBarControl *bar)
        : NumberAccessible(bar, QAccessible::Slider)
    {
    }

    // Moves the bar as one action of the user's: a step notification before the position is
    // stored and the end-of-action notification after it, so the gauge, the label and the
    // colours follow.
    void setCurrentValue(const QVariant &value) override
    {
        ScrollBarControl *b = bar();
        const int position = b->maximum() - std::clamp(value.toInt(), 0, b->maximum());
        if (position == b->value())
            return;
        b->setSliderPosition(position);
        emit b->scrolled();
    }

protected:
    int number() const override { return bar()->shownNumber(); }
    int maximum() const override { return bar()->maximum(); }

private:
    ScrollBarControl *bar() const { return static_cast<ScrollBarControl *>(widget()); }
};

class GaugeAccessible : public NumberAccessible
{
public:
    explicit GaugeAccessible(BarGauge *gauge)
        : NumberAccessible(gauge, QAccessible::ProgressBar)
    {
    }

protected:
    int number() const override { return gauge()->progress(); }
    int maximum() const override { return gauge()->maxValue(); }

private:
    BarGauge *gauge() const { return static_cast<BarGauge *>(widget()); }
};

QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String(SwatchPanel::staticMetaObject.className()))
        return new SwatchAccessible(static_cast<SwatchPanel *>(object));
    if (className == QLatin1String(ScrollBarControl::staticMetaObject.className()))
        return new SliderAccessible(static_cast<ScrollBarControl *>(object));
    if (className == QLatin1String(BarGauge::staticMetaObject.className()))
        return new GaugeAccessible(static_cast<BarGauge *>(object));
    return nullptr;
}

} // namespace

QString colourText(TColor c)
{
    return QStringLiteral("R %1, G %2, B %3").arg(redOf(c)).arg(greenOf(c)).arg(blueOf(c));
}

void installWidgetAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        presentAs(PictureView::staticMetaObject, QAccessible::Graphic);
        presentAs(FrameShape::staticMetaObject, QAccessible::Border);
        return true;
    }();
    (void)installed;
}

} // namespace mirvane
