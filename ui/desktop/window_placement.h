#pragma once

// Placing the main window on the screen: centred by its outer frame, as the window manager
// will draw it, not by its client area.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QtGlobal>

class QWidget;

namespace mirvane {

// The client area of a window of client size `clientSize` whose frame, `frame` wide on each
// side, stands centred on `area` (a screen's available area, or another window's frame).
[[nodiscard]] QRect centredClientArea(QSize clientSize, const QMargins &frame, const QRect &area);

// Centres a top-level window that is not shown yet on the screen's available area by the frame
// that the window manager will draw around it. Made once the window's size hints are set, it
// asks the manager for that frame at once (the freedesktop frame-extents request); centre()
// takes the answer, so the work done in between hides the manager's round trip. Where the
// platform or the manager cannot tell the frame, the client area is centred.
class FrameCentring
{
public:
    explicit FrameCentring(QWidget *window);

    // Gives the window the client size `clientSize` and the place where its frame is centred.
    void centre(QSize clientSize);

    // The frame the window manager draws around the window; nothing where it does not tell.
    [[nodiscard]] QMargins answer() const;

private:
    QWidget *window_;
    bool asked_ = false;
    quint32 extents_ = 0; // the atom of the property the manager answers in
};

// Centres a dialog at every showing, by the frame that the window manager draws around it: over
// its owner's window, or on the owner's screen. The frame is asked of the manager at each
// showing, as on the first one Qt knows none yet (and a reused dialog is framed anew each
// time); where the manager does not tell, the owner's frame stands in for it. Qt's own
// placement of a dialog takes the frame for its position where the manager places the client
// area by it, so a first showing stood one frame width higher and further left than the next.
class DialogCentring : public QObject
{
public:
    enum class On { Owner, Screen };

    // Belongs to `dialog`, a top-level window with an owner (its parent widget).
    DialogCentring(QWidget *dialog, On on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();

    QWidget *dialog_;
    On on_;
};

} // namespace mirvane
