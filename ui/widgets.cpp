#include "ui/widgets.h"

#include "ui/desktop/accessibility.h"
#include "ui/desktop/device_pixels.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirvane {

QFont screenFont(const QString &family, int pixelSize, qreal ratio, const QString &outline)
{
    if (ratio == 1 || QFontDatabase::isScalable(family))
        return pixelFont(family, pixelSize);
    return pixelFont(outline, pixelSize);
}

namespace {

// A 1-unit black outline on white, filling the whole widget. The outline is what lies between
// the widget's edge and a swatch one unit inside it.
void paintOutlinedWhite(QPainter &painter, const DeviceGrid &grid, const QRect &rect)
{
    painter.fillRect(grid.toDevice(rect), Qt::black);
    painter.fillRect(grid.toDevice(rect.adjusted(1, 1, -1, -1)), Qt::white);
}

} // namespace

SwatchPanel::SwatchPanel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void SwatchPanel::setColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
    announceColourChange(this);
}

void SwatchPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DeviceGrid grid(this);
    grid.paintInDevicePixels(painter);
    painter.fillRect(grid.toDevice(rect()), toQColor(color_));
}

void SwatchPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
}

void SwatchPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void SwatchPanel::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double click is no click: its release must not count either.
    pressed_ = false;
}

FrameShape::FrameShape(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DeviceGrid grid(this);
    grid.paintInDevicePixels(painter);
    paintOutlinedWhite(painter, grid, rect());
}

BarGauge::BarGauge(QWidget *parent)
    : QWidget(parent)
    , foreColor_(Qt::black)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarGauge::setMaxValue(int maxValue)
{
    maxValue_ = maxValue;
    progress_ = std::clamp(progress_, kMinValue, std::max(kMinValue, maxValue_));
    update();
}

void BarGauge::setProgress(int progress)
{
    progress = std::clamp(progress, kMinValue, std::max(kMinValue, maxValue_));
    if (progress == progress_)
        return;
    const int oldBar = barHeight();
    progress_ = progress;
    if (barHeight() != oldBar)
        update();
    announceValueChange(this, progress_);
}

void BarGauge::setForeColor(TColor color)
{
    setForeColor(toQColor(color));
}

void BarGauge::setForeColor(const QColor &color)
{
    if (color == foreColor_)
        return;
    foreColor_ = color;
    update();
}

int BarGauge::percentDone() const
{
    if (maxValue_ == kMinValue)
        return 0;
    return 100 * (progress_ - kMinValue) / (maxValue_ - kMinValue);
}

int BarGauge::barHeight() const
{
    const int h = height();
    return std::max(0, std::min((h - 1) * percentDone() / 100, h - 2));
}

void BarGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DeviceGrid grid(this);
    grid.paintInDevicePixels(painter);
    paintOutlinedWhite(painter, grid, rect());
    const int bar = barHeight();
    if (bar > 0)
        painter.fillRect(grid.toDevice(QRect(1, height() - 1 - bar, width() - 2, bar)), foreColor_);
}

ScrollBarControl::ScrollBarControl(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setSingleStep(1);
    setPageStep(1);
    // Unlike Qt's default for scroll bars, these take the focus, by click and by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Opaque, so a step repaints the bar alone and not the frame and holder behind it.
    setAutoFillBackground(true);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBarControl::onActionTriggered);
}

void ScrollBarControl::onActionTriggered(int action)
{
    if (action == SliderNoAction)
        return;
    // Qt emits this after the slider position moved and before the value is stored: value()
    // still holds the previous position, which is what the handlers read.
    ++actionsTriggered_;
    emit scrolled();
}

void ScrollBarControl::mousePressEvent(QMouseEvent *event)
{
    // A press whose button is no longer held lost its release (a popup took it): it ends no
    // action, so this press starts a new one.
    if (pressedButton_ != Qt::NoButton && !(event->buttons() & pressedButton_))
        pressedButton_ = Qt::NoButton;
    if (pressedButton_ == Qt::NoButton) {
        pressedButton_ = event->button();
        actionsTriggered_ = 0;
    }
    QScrollBar::mousePressEvent(event);
}

void ScrollBarControl::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (event->button() != pressedButton_)
        return;
    pressedButton_ = Qt::NoButton;
    // A left press always ends its action with a notification, also on the thumb without a
    // move; other buttons only when they moved the bar (the middle button jumps to the pointer).
    if (event->button() == Qt::LeftButton || actionsTriggered_ > 0)
        emit scrolled();
}

void ScrollBarControl::keyPressEvent(QKeyEvent *event)
{
    const int before = actionsTriggered_;
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Qt's vertical bars step down for Left and up for Right; the window's bars step as
        // the arrows above and below them do.
        QKeyEvent step(event->type(), key == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                       event->modifiers(), event->text(), event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
        QScrollBar::keyPressEvent(&step);
        event->setAccepted(step.isAccepted());
    } else {
        QScrollBar::keyPressEvent(event);
    }
    if (actionsTriggered_ != before) {
        actionKey_ = key;
        restartBlink(); // the moved thumb shows at once
    }
}

void ScrollBarControl::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && actionKey_ != 0 && event->key() == actionKey_) {
        actionKey_ = 0;
        emit scrolled();
        return;
    }
    QScrollBar::keyReleaseEvent(event);
}

void ScrollBarControl::wheelEvent(QWheelEvent *event)
{
    const int before = actionsTriggered_;
    QScrollBar::wheelEvent(event);
    if (actionsTriggered_ != before)
        emit scrolled();
}

void ScrollBarControl::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu takes the release of the button that opened it.
    if (pressedButton_ == Qt::RightButton)
        pressedButton_ = Qt::NoButton;
    if (!style()->styleHint(QStyle::SH_ScrollBar_ContextMenu, nullptr, this)) {
        QScrollBar::contextMenuEvent(event);
        return;
    }
    // Qt's own menu, with its texts and their translations, but each item is the scroll action
    // it names, notified as such: Qt's "Scroll here" stores the position without notifying.
    QPointer<QMenu> menu = new QMenu(this);
    QAction *here = menu->addAction(QScrollBar::tr("Scroll here"));
    menu->addSeparator();
    const std::pair<QAction *, SliderAction> steps[] = {
        {menu->addAction(QScrollBar::tr("Top")), SliderToMinimum},
        {menu->addAction(QScrollBar::tr("Bottom")), SliderToMaximum},
        {menu->addSeparator(), SliderNoAction},
        {menu->addAction(QScrollBar::tr("Page up")), SliderPageStepSub},
        {menu->addAction(QScrollBar::tr("Page down")), SliderPageStepAdd},
        {menu->addSeparator(), SliderNoAction},
        {menu->addAction(QScrollBar::tr("Scroll up")), SliderSingleStepSub},
        {menu->addAction(QScrollBar::tr("Scroll down")), SliderSingleStepAdd},
    };
    QPointer<ScrollBarControl> self(this);
    const QAction *chosen = menu->exec(event->globalPos());
    delete menu;
    if (self.isNull() || chosen == nullptr)
        return;
    if (chosen == here) {
        scrollTo(valueAtPixel(event->pos().y()));
    } else {
        for (const auto &[action, step] : steps) {
            if (action == chosen)
                triggerAction(step);
        }
    }
    emit scrolled();
}

void ScrollBarControl::scrollTo(int position)
{
    position = std::clamp(position, minimum(), maximum());
    // With tracking on, a new slider position notifies before it becomes the value; the same
    // position still notifies, as a release of the thumb where it stands does.
    if (position == sliderPosition())
        triggerAction(SliderMove);
    else
        setSliderPosition(position);
}

int ScrollBarControl::valueAtPixel(int y) const
{
    // Where Qt's own "Scroll here" puts the bar.
    const QRect groove = partRect(QStyle::SC_ScrollBarGroove);
    const int span = groove.bottom() - thumbRect().height() + 1 - groove.y();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), y - groove.y(), span,
                                           invertedAppearance());
}

QRect ScrollBarControl::partRect(QStyle::SubControl part) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
}

void ScrollBarControl::focusInEvent(QFocusEvent *event)
{
    QScrollBar::focusInEvent(event);
    restartBlink();
}

void ScrollBarControl::focusOutEvent(QFocusEvent *event)
{
    QScrollBar::focusOutEvent(event);
    blink_.stop();
    setThumbInverted(false);
}

void ScrollBarControl::restartBlink()
{
    if (!hasFocus())
        return;
    setThumbInverted(true);
    // A flash time of 0 means no blinking: the thumb then stays marked.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void ScrollBarControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blink_.timerId()) {
        setThumbInverted(!thumbInverted_);
        return;
    }
    QScrollBar::timerEvent(event);
}

void ScrollBarControl::setThumbInverted(bool inverted)
{
    if (inverted == thumbInverted_)
        return;
    thumbInverted_ = inverted;
    update(thumbRect());
}

void ScrollBarControl::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    if (!thumbInverted_)
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(thumbRect(), Qt::white);
}

FormButton::FormButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void FormButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureView::PictureView(const QImage *image, QWidget *parent)
    : QWidget(parent)
    , image_(image)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DeviceGrid grid(this);
    grid.paintInDevicePixels(painter);
    const QRect area = grid.toDevice(rect());
    painter.fillRect(area, Qt::white);
    const bool newRatio = grid.ratio() != paintedRatio_;
    paintedRatio_ = grid.ratio();
    if (qFuzzyCompare(image_->devicePixelRatio(), grid.ratio())) {
        // The surface's own pixels, one to one on the screen's, from the area's device origin.
        const QRect shown = area.intersected(QRect(QPoint(0, 0), image_->size()));
        // In bands of rows: the raster engine hands a taller copy of a 24-bit picture to its
        // thread pool, whose threads take longer to start than the copy itself takes.
        constexpr int kBandRows = 64;
        for (int top = shown.top(); top <= shown.bottom(); top += kBandRows) {
            const QRect band(shown.left(), top, shown.width(),
                             std::min(kBandRows, shown.bottom() + 1 - top));
            painter.drawImage(band, *image_, band);
        }
        return;
    }
    // On a screen of another scale than the one the surface was made for, it keeps its size in
    // window units.
    const qreal toScreen = grid.ratio() / image_->devicePixelRatio();
    painter.setClipRect(area);
    painter.drawImage(QRectF(0, 0, image_->width() * toScreen, image_->height() * toScreen),
                      *image_);
    if (newRatio)
        emit screenRatioDiffers();
}

PictureView::PressedPixel PictureView::pressedPixel(const QPointF &inWindow) const
{
    const DeviceGrid grid(this);
    QPoint p = grid.devicePixelAt(inWindow);
    const bool onView = grid.toDevice(rect()).contains(p);
    if (!qFuzzyCompare(image_->devicePixelRatio(), grid.ratio())) {
        const qreal toImage = image_->devicePixelRatio() / grid.ratio();
        p = QPoint(static_cast<int>(std::floor(p.x() * toImage)),
                   static_cast<int>(std::floor(p.y() * toImage)));
    }
    return {p, onView};
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    // The event's window point is in the native window that took the press: the main window,
    // or the picture's own, or a holder's, when one has a native window of its own (every
    // widget has one with QT_USE_NATIVE_WINDOWS set). The grid counts from the main window.
    // A press that Qt gives the view is the view's, even a hair beyond its device pixels.
    const QWidget *host = this;
    while (host->windowHandle() == nullptr && !host->isWindow())
        host = host->parentWidget();
    const QPointF inWindow = event->scenePosition() + QPointF(host->mapTo(window(), QPoint(0, 0)));
    const QPoint p = pressedPixel(inWindow).pixel;
    emit pressed(event->button(), p.x(), p.y());
}

bool PictureView::takeStrayPress(Qt::MouseButton button, const QPointF &inWindow)
{
    const PressedPixel at = pressedPixel(inWindow);
    if (!at.onView)
        return false;
    emit pressed(button, at.pixel.x(), at.pixel.y());
    return true;
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

} // namespace mirvane
