/*
 * Keeps a list of widget classes with their roles and answers Qt's requests for accessible
 * interfaces from it. presentAs fills the list and presentedInterface searches it by class name.
 * The announcements send Qt events only while accessibility is active.
 */
#include "ui/desktop/accessibility.h"

#include <QAccessibleWidget>
#include <QByteArray>
#include <QMetaObject>
#include <QWidget>

#include <utility>
#include <vector>

namespace mirvane {

namespace {

std::vector<std::pair<QByteArray, QAccessible::Role>> &presentedClasses()
{
    static std::vector<std::pair<QByteArray, QAccessible::Role>> classes;
    return classes;
}

QAccessibleInterface *presentedInterface(const QString &className, QObject *object)
{
    for (const auto &[name, role] : presentedClasses()) {
        // The cast is unchecked, so only classes derived from QWidget may be registered.
        if (className == QLatin1String(name))
            return new QAccessibleWidget(static_cast<QWidget *>(object), role);
    }
    // Null lets Qt go on to its other factories.
    return nullptr;
}

} // namespace

void presentAs(const QMetaObject &type, QAccessible::Role role)
{
    // A static initialiser runs once, so the factory is installed once however many classes are
    // registered.
    static const bool installed = [] {
        QAccessible::installFactory(&presentedInterface);
        return true;
    }();
    (void)installed;
    auto &classes = presentedClasses();
    const QByteArray name(type.className());
    // The first role given to a class stays; a second title bar registering the same class adds
    // nothing.
    for (const auto &entry : classes) {
        if (entry.first == name)
            return;
    }
    classes.emplace_back(name, role);
}

void nameControl(QWidget *control, const QString &name, const QString &description)
{
    control->setAccessibleName(name);
    // An empty description leaves an earlier one in place.
    if (!description.isEmpty())
        control->setAccessibleDescription(description);
}

void announceColourChange(QWidget *swatch)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(swatch, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void announceValueChange(QWidget *control, int value)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace mirvane
