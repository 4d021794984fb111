#pragma once

// Where the parts of a scroll bar (arrows, groove, thumb) are, as its style lays them out now,
// so that tests press the place a user would.

#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace mirvane::testing {

[[nodiscard]] inline QRect subControlRect(QScrollBar *bar, QStyle::SubControl control)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
}

[[nodiscard]] inline QPoint subControlCentre(QScrollBar *bar, QStyle::SubControl control)
{
    return subControlRect(bar, control).center();
}

} // namespace mirvane::testing
