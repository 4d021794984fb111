#pragma once

// Placing the main window on the screen: centred by its outer frame, as the window manager
// will draw it, not by its client area.

#include <QMargins>
#include <QSize>

class QWidget;

namespace mirvane {

// The frame that the window manager will draw around a top-level window that is not shown yet:
// the width of each edge. Asked of the window manager (the freedesktop frame-extents request);
// empty where the platform or the window manager cannot tell.
[[nodiscard]] QMargins expectedFrameMargins(QWidget *window);

// Gives a top-level window that is not shown yet the client size `clientSize` and a place
// where its frame stands centred on the screen's available area.
void centreOnScreenByFrame(QWidget *window, QSize clientSize);

} // namespace mirvane
