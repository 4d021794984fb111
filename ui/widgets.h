#pragma once

// The small custom-painted controls the main window is made of. Each paints itself and knows
// nothing of what its colour means.

#include "colour/tcolor.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <functional>

namespace mirvane {

[[nodiscard]] inline QColor toQColor(TColor c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c));
}
[[nodiscard]] inline TColor fromQColor(const QColor &c)
{
    return makeColor(c.red(), c.green(), c.blue());
}

// A font whose character height is given in pixels, as the window design gives them.
[[nodiscard]] inline QFont pixelFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

// pixelFont for a screen of `ratio` device pixels per window unit. A bitmap face has a few
// sizes only: on a scaled screen its glyphs come out at one of those, between advances scaled
// to the screen, tiny and far apart. There the outline face `outline` stands in for it.
[[nodiscard]] QFont screenFont(const QString &family, int pixelSize, qreal ratio,
                               const QString &outline);

// A rectangle filled with one colour, with a hand cursor. clicked() means the left button was
// pressed and released over it; the second press of a double click does not count.
class SwatchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SwatchPanel(QWidget *parent = nullptr);

    [[nodiscard]] TColor color() const { return color_; }
    void setColor(TColor color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TColor color_ = clWhite;
    bool pressed_ = false;
};

// A frame: white inside a one-pixel black outline. It lies beneath the swatch it frames.
class FrameShape : public QWidget
{
    Q_OBJECT

public:
    explicit FrameShape(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A vertical bar gauge without text: a bar in the fore colour rising from the bottom of a white
// inside with a one-pixel black border.
class BarGauge : public QWidget
{
    Q_OBJECT

public:
    explicit BarGauge(QWidget *parent = nullptr);

    void setMaxValue(int maxValue);
    [[nodiscard]] int maxValue() const { return maxValue_; }
    // Stored clamped into MinValue..MaxValue.
    void setProgress(int progress);
    [[nodiscard]] int progress() const { return progress_; }
    void setForeColor(TColor color);
    [[nodiscard]] QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor &color);

    // The whole percentage of the range that the progress covers.
    [[nodiscard]] int percentDone() const;
    // Height of the bar in pixels for the current height and progress.
    [[nodiscard]] int barHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kMinValue = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    QColor foreColor_;
};

// A vertical scroll bar that notifies the way the window's handlers expect: scrolled() runs for
// every step of an action before the step's position is stored (so value() there is still the
// previous position), and once more when the mouse button or key that drove the action is
// released. The wheel and the context menu get their end notification right after they move it.
// Left steps a line up as Up does, Right a line down as Down does. While it has the focus its
// thumb blinks (drawn inverted every other phase of the text cursor's flash).
class ScrollBarControl : public QScrollBar
{
    Q_OBJECT

public:
    explicit ScrollBarControl(QWidget *parent = nullptr);

    // Whether the thumb is drawn inverted at this moment: the visible phase of the focus blink.
    [[nodiscard]] bool thumbInverted() const { return thumbInverted_; }

    // The number the slider stands for, as the window shows it beside the bar; by default the
    // position counted from the bottom. This, not the position, is what a screen reader hears.
    void setShownNumber(std::function<int()> number) { shownNumber_ = std::move(number); }
    [[nodiscard]] int shownNumber() const
    {
        return shownNumber_ ? shownNumber_() : maximum() - value();
    }

signals:
    void scrolled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onActionTriggered(int action);
    // The "thumb position" step to `position`, notified before it is stored like a release of
    // the thumb there.
    void scrollTo(int position);
    [[nodiscard]] int valueAtPixel(int y) const;
    // Where a part of the bar (groove, thumb...) lies, as the style lays it out now.
    [[nodiscard]] QRect partRect(QStyle::SubControl part) const;
    [[nodiscard]] QRect thumbRect() const { return partRect(QStyle::SC_ScrollBarSlider); }
    void restartBlink();
    void setThumbInverted(bool inverted);

    Qt::MouseButton pressedButton_ = Qt::NoButton;
    int actionKey_ = 0;
    int actionsTriggered_ = 0;
    QBasicTimer blink_;
    bool thumbInverted_ = false;
    std::function<int()> shownNumber_;
};

// A push button that is also pressed with Enter (either key) while it has the focus.
class FormButton : public QPushButton
{
    Q_OBJECT

public:
    FormButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Shows an image unscaled at its top-left corner, its pixels one to one on the screen's. pressed()
// reports every mouse press, each press of a double click included, as the image pixel under the
// pointer (a device pixel: on a scaled screen, not the window units). An image of another device
// pixel ratio than the screen's is shown scaled to its size in window units.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(const QImage *image, QWidget *parent = nullptr);

    // A press that Qt gave to a widget beyond the view although it is on one of the
    // view's device pixels: Qt finds the widget under the pointer at the pointer's position
    // rounded to whole window units, so on a scaled screen the presses on the last device
    // pixels of the right and bottom edges go past the view. Picks there and returns true when
    // the press is the view's. inWindow: the press's point in the window, in window units.
    bool takeStrayPress(Qt::MouseButton button, const QPointF &inWindow);

signals:
    void pressed(Qt::MouseButton button, int x, int y);
    // The view was painted on a screen of another device pixel ratio than the image's: the
    // window moved to another screen, or its screen's scale changed. Emitted from the paint,
    // once for each ratio it comes to paint at, not at every paint: whoever draws the image
    // anew for the screen does so after the paint, and if it cannot, the view is not asked
    // again until it paints at yet another ratio.
    void screenRatioDiffers();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct PressedPixel
    {
        QPoint pixel; // of the image
        bool onView;  // on one of the view's device pixels
    };
    // Where a press at a point of the window (in window units) lies.
    [[nodiscard]] PressedPixel pressedPixel(const QPointF &inWindow) const;

    const QImage *image_;
    qreal paintedRatio_ = 0; // the screen's ratio at the last paint
};

} // namespace mirvane
