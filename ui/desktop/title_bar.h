#pragma once

// A title bar the window draws itself, for Wayland. There the window's frame is drawn on the
// client side by Qt's decoration plugin, and the one Qt ships offers minimise and maximise
// buttons on every window whatever its flags say. A window given this bar goes frameless
// instead and shows, above its client area, its icon, its title and only the buttons it
// allows. The client area keeps its size and every pixel: the window grows by the bar's height
// and its controls move down by as much, so positions in the window design stay client
// coordinates counted from the bar's lower edge.

#include <QFlags>
#include <QWidget>

class QAbstractButton;

namespace mirvane {

class TitleBar : public QWidget
{
    Q_OBJECT

public:
    enum class Button { Minimise = 0x1, Close = 0x2 };
    Q_DECLARE_FLAGS(Buttons, Button)

    static constexpr int kHeight = 30;

    // Gives window a bar of its own when the platform is Wayland (the window manager's frame
    // stays everywhere else, and nothing changes). window: a top-level of fixed size, not yet
    // shown, its controls all made (controls made later are not moved). Returns the bar, or
    // nullptr where the platform has a frame of its own.
    static TitleBar *installOnWayland(QWidget *window, Buttons buttons);
    // The same on any platform.
    static TitleBar *install(QWidget *window, Buttons buttons);

    // The bar's button, or nullptr when the window does not offer it.
    [[nodiscard]] QAbstractButton *button(Button which) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TitleBar(QWidget *window, Buttons buttons);
    // The bar reads as its window's title, its buttons by what they do.
    void nameForScreenReaders();

    QWidget *window_;
    QAbstractButton *minimise_ = nullptr;
    QAbstractButton *close_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TitleBar::Buttons)

} // namespace mirvane
