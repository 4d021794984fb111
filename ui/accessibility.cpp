/*
 * Presents the window's custom controls to screen readers through Qt's accessibility layer. A
 * factory registered with QAccessible matches a widget's class name and wraps the widget in an
 * interface that gives its role and, for swatches, sliders and gauges, reads the colour or number
 * from the widget at each query, so no copy can go stale. The naming functions store names and
 * descriptions on the widgets themselves, and the interfaces fall back to QAccessibleWidget to
 * return them. The announce functions tell a reader that something changed, after which it may
 * query the interface. Qt keeps an interface once it is made, so the factory has to be installed
 * before a control is first queried.
 */
#include "ui/accessibility.h"

#include "ui/Unit1.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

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

    // The colour takes the place of any description stored on the widget, so a description set on
    // a swatch would not be heard; its name still comes from the widget.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description || t == QAccessible::Value)
            return colourText(swatch()->color());
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // Emits the widget's own signal, so a press from a screen reader runs whatever is connected to
    // clicked(). Other action names are ignored.
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            emit swatch()->clicked();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    SwatchPanel *swatch() const { return static_cast<SwatchPanel *>(widget()); }
};

// A control that stands for a whole number from 0 to a maximum.
class NumberAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    NumberAccessible(QWidget *w, QAccessible::Role role)
        : QAccessibleWidget(w, role)
    {
    }

    // The cast to the value base has to come before the conversion to void *: with two base
    // classes the two addresses differ, and Qt casts the pointer straight back to the value
    // interface. Other types go to the base class, which keeps its own interfaces reachable.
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

// A slider whose number is the top of the bar: the component or weight a move there sets.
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
        // The bar runs upside down: with a maximum of 255, a value of 200 gives position 55, and
        // 300 is clamped to 255 and gives position 0. A value that is not a number converts to 0
        // and so gives the position 255.
        const int position = b->maximum() - std::clamp(value.toInt(), 0, b->maximum());
        // An unchanged position ends here, so no end-of-action notification goes out for a move
        // that did not happen.
        if (position == b->value())
            return;
        b->setSliderPosition(position);
        emit b->scrolled();
    }

protected:
    // The inverse of the sum in setCurrentValue(): position 55 of 255 reads as 200.
    int number() const override { return bar()->maximum() - bar()->value(); }
    int maximum() const override { return bar()->maximum(); }

private:
    ScrollBarControl *bar() const { return static_cast<ScrollBarControl *>(widget()); }
};

// A gauge only shows a number, so it keeps the empty setCurrentValue() and requests to change it
// do nothing.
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

// Qt calls this with the object's class name and then with those of its base classes until an
// interface comes back. A match therefore proves the static_cast, also for a subclass. className()
// includes the namespace, which is why the names are taken from the meta-objects rather than
// written out.
QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String(SwatchPanel::staticMetaObject.className()))
        return new SwatchAccessible(static_cast<SwatchPanel *>(object));
    if (className == QLatin1String(ScrollBarControl::staticMetaObject.className()))
        return new SliderAccessible(static_cast<ScrollBarControl *>(object));
    if (className == QLatin1String(BarGauge::staticMetaObject.className()))
        return new GaugeAccessible(static_cast<BarGauge *>(object));
    if (className == QLatin1String(PictureView::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    // The main window is a plain widget, which Qt would present as a filler.
    if (className == QLatin1String(TForm1::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String(TitleBar::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::TitleBar);
    if (className == QLatin1String(FrameShape::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Border);
    // Null leaves the object to Qt's other factories and its built-in interfaces.
    return nullptr;
}

// Without a description, the one already on the widget stays as it is.
void name(QWidget *w, const QString &accessibleName, const QString &description = {})
{
    w->setAccessibleName(accessibleName);
    if (!description.isEmpty())
        w->setAccessibleDescription(description);
}

} // namespace

QString colourText(TColor c)
{
    return QStringLiteral("R %1, G %2, B %3").arg(redOf(c)).arg(greenOf(c)).arg(blueOf(c));
}

void installAccessibleInterfaces()
{
    // The initialiser of a static local runs once, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    (void)installed;
}

// Call this only after all the controls have been built: the pointers are used without a check.
void nameMainWindowControls(TForm1 &f)
{
    // The picture and its strip.
    name(f.Image1, QStringLiteral("Фотография"),
         QStringLiteral("Нажмите на точку фотографии, чтобы взять её цвет"));
    name(f.Image2, QStringLiteral("Полоса цвета"));

    // The order has to match the component index: 0 red, 1 green, 2 blue.
    const QString components[] = {QStringLiteral("красный"), QStringLiteral("зелёный"),
                                  QStringLiteral("синий")};
    for (int k = 0; k < 3; ++k) {
        const QString &c = components[k];
        name(f.componentHolder(k), QStringLiteral("Составляющая: %1").arg(c));
        name(f.componentGauge(k), QStringLiteral("Уровень: %1").arg(c));
        name(f.componentSlider(k), QStringLiteral("Ползунок: %1").arg(c));
        // A description rather than a name: a label without an accessible name is read by its
        // text, here the number, which a name would hide.
        f.componentLabel(k)->setAccessibleDescription(QStringLiteral("Значение: %1").arg(c));
    }
    name(f.Panel15, QStringLiteral("Цвет из составляющих"));

    for (int n = 1; n <= PaintMixer::kPaintCount; ++n) {
        const QString paint = QStringLiteral("краска %1").arg(n);
        name(f.paintHolder(n), QStringLiteral("Краска %1").arg(n));
        name(f.paintGauge(n), QStringLiteral("Доля: %1").arg(paint));
        name(f.paintSlider(n), QStringLiteral("Ползунок: %1").arg(paint));
        name(f.paintSwatch(n), QStringLiteral("Цвет: %1").arg(paint));
        f.paintLabel(n)->setAccessibleDescription(QStringLiteral("Доля: %1").arg(paint));
    }
    name(f.Panel16, QStringLiteral("Смешанный цвет"));

    name(f.Panel8, QStringLiteral("Большой образец"));
    for (int i = 0; i < Workbench::kShelfSize; ++i) {
        // The arrays count from 0 and the spoken positions from 1, so index 20 is read as 21.
        const std::size_t k = static_cast<std::size_t>(i);
        name(f.shelfHolders[k], QStringLiteral("Ячейка полки %1").arg(i + 1));
        name(f.shelfSwatches[k], QStringLiteral("Образец %1").arg(i + 1));
    }
}

// The title is copied at the time of the call, so the window needs its title first, and a later
// change of title needs another call.
void nameTitleBar(TitleBar &bar)
{
    name(&bar, bar.window()->windowTitle());
    // A bar may lack either button, so each is named only if it is there.
    if (QAbstractButton *minimise = bar.button(TitleBar::Button::Minimise))
        name(minimise, QStringLiteral("Свернуть"));
    if (QAbstractButton *close = bar.button(TitleBar::Button::Close))
        name(close, QStringLiteral("Закрыть"));
}

// Announces a description change because SwatchAccessible reports the colour as its description.
// Store the new colour first: a reader that responds asks the swatch for it.
void announceColourChange(QWidget *swatch)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(swatch, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// The value is the number the control reads as, which for a slider is the maximum minus its
// position, so that the event agrees with currentValue().
void announceValueChange(QWidget *control, int value)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace mirvane
