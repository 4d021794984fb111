#include "ui/desktop/title_bar.h"

#include "ui/desktop/accessibility.h"
#include "ui/desktop/device_pixels.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>

namespace mirvane {

namespace {

// The plain grey of Qt's own Wayland decoration, with a hairline between bar and client area.
const QColor kBackground(239, 239, 239);
const QColor kSeparator(208, 208, 208);
const QColor kHovered(221, 221, 221);
const QColor kPressed(200, 200, 200);
const QColor kInkActive(48, 48, 48);
const QColor kInkInactive(150, 150, 150);

constexpr int kButtonWidth = 30;
constexpr QRect kIcon{8, 7, 16, 16};
// A button's glyph, in the button's coordinates.
constexpr QRect kGlyph{10, 9, 10, 10};

QColor ink(const QWidget *window)
{
    return window->isActiveWindow() ? kInkActive : kInkInactive;
}

// A button of the bar: a glyph on the bar's grey, drawn on whole device pixels.
class TitleBarButton : public QAbstractButton
{
public:
    TitleBarButton(QWidget *bar, TitleBar::Button kind)
        : QAbstractButton(bar)
        , kind_(kind)
    {
        // Not in the window's tab order, as no frame's button is.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DeviceGrid grid(this);
        grid.paintInDevicePixels(painter);
        if (isDown())
            painter.fillRect(grid.toDevice(rect()), kPressed);
        else if (underMouse())
            painter.fillRect(grid.toDevice(rect()), kHovered);
        const QRect glyph = grid.toDevice(kGlyph);
        const int line = std::max(1, qRound(grid.ratio()));
        const QColor colour = ink(window());
        if (kind_ == TitleBar::Button::Minimise) {
            painter.fillRect(QRect(glyph.left(), glyph.bottom() + 1 - line, glyph.width(), line),
                             colour);
            return;
        }
        // A cross of two diagonals, square steps of one line's width.
        const int steps = std::min(glyph.width(), glyph.height()) - line + 1;
        for (int i = 0; i < steps; ++i) {
            painter.fillRect(QRect(glyph.left() + i, glyph.top() + i, line, line), colour);
            painter.fillRect(QRect(glyph.right() + 1 - line - i, glyph.top() + i, line, line),
                             colour);
        }
    }

private:
    TitleBar::Button kind_;
};

} // namespace

TitleBar *TitleBar::installOnWayland(QWidget *window, Buttons buttons)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return install(window, buttons);
}

TitleBar *TitleBar::install(QWidget *window, Buttons buttons)
{
    // The frame's own hints go: with any of its buttons asked for, Qt would draw the frame
    // all the same.
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    const QPoint down(0, kHeight);
    for (QObject *child : window->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control != nullptr && !control->isWindow())
            control->move(control->pos() + down);
    }
    window->setFixedSize(window->size() + QSize(0, kHeight));
    return new TitleBar(window, buttons);
}

TitleBar::TitleBar(QWidget *window, Buttons buttons)
    : QWidget(window)
    , window_(window)
{
    presentAs(TitleBar::staticMetaObject, QAccessible::TitleBar);
    setObjectName(QStringLiteral("TitleBar"));
    setGeometry(0, 0, window->width(), kHeight);
    setFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    setFocusPolicy(Qt::NoFocus);
    // Made left to right, the order a screen reader reads them in; the last one ends the bar.
    if (buttons.testFlag(Button::Minimise)) {
        minimise_ = new TitleBarButton(this, Button::Minimise);
        connect(minimise_, &QAbstractButton::clicked, window_, &QWidget::showMinimized);
    }
    if (buttons.testFlag(Button::Close)) {
        close_ = new TitleBarButton(this, Button::Close);
        // The way the compositor's close request comes: to the platform window, and from
        // there as the window's close event, which decides.
        connect(close_, &QAbstractButton::clicked, this, [this] {
            if (QWindow *handle = window_->windowHandle())
                handle->close();
            else
                window_->close();
        });
    }
    int right = width();
    for (QAbstractButton *b : {close_, minimise_}) {
        if (b == nullptr)
            continue;
        right -= kButtonWidth;
        b->setGeometry(right, 0, kButtonWidth, kHeight - 1);
    }
    nameForScreenReaders();
    window->installEventFilter(this);
    raise();
    show();
}

void TitleBar::nameForScreenReaders()
{
    nameControl(this, window_->windowTitle());
    if (minimise_ != nullptr)
        nameControl(minimise_, QStringLiteral("Свернуть"));
    if (close_ != nullptr)
        nameControl(close_, QStringLiteral("Закрыть"));
}

QAbstractButton *TitleBar::button(Button which) const
{
    return which == Button::Minimise ? minimise_ : close_;
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
            nameForScreenReaders();
            update();
            break;
        case QEvent::WindowIconChange:
        case QEvent::ActivationChange:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    {
        const DeviceGrid grid(this);
        painter.save();
        grid.paintInDevicePixels(painter);
        painter.fillRect(grid.toDevice(rect()), kBackground);
        painter.fillRect(grid.toDevice(QRect(0, height() - 1, width(), 1)), kSeparator);
        painter.restore();
    }
    const QPixmap icon = window_->windowIcon().pixmap(kIcon.size(), devicePixelRatioF());
    if (!icon.isNull())
        painter.drawPixmap(kIcon, icon);

    // The title centred on the bar, pushed aside by the icon or the buttons when it would run
    // into them, and cut short when it does not fit between them.
    const int left = kIcon.right() + 1 + kIcon.left();
    int right = width();
    for (const QAbstractButton *b : {minimise_, close_}) {
        if (b != nullptr)
            right = std::min(right, b->x());
    }
    right -= kIcon.left();
    const QFontMetrics metrics(font());
    const QString title =
        metrics.elidedText(window_->windowTitle(), Qt::ElideRight, std::max(0, right - left));
    const int textWidth = metrics.horizontalAdvance(title);
    const int x = std::clamp((width() - textWidth) / 2, left, std::max(left, right - textWidth));
    painter.setPen(ink(window_));
    painter.drawText(QRect(x, 0, textWidth, height() - 1), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    // The compositor moves the window for as long as the button is held.
    if (event->button() == Qt::LeftButton) {
        if (QWindow *handle = window_->windowHandle())
            handle->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace mirvane
