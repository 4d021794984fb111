#pragma once

// Placing the main window on the screen: centred by its outer frame, as the window manager
// will draw it, not by its client area.

#include <QMargins>
#include <QSize>
#include <QtGlobal>

class QWidget;

namespace mirvane {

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

private:
    [[nodiscard]] QMargins answer() const;

    QWidget *window_;
    bool asked_ = false;
    quint32 extents_ = 0; // the atom of the property the manager answers in
};

} // namespace mirvane
