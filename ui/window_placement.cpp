/*
 * Centres a window so that its outer frame, not just its client area, sits in the middle of the
 * screen's available area. The frame size is needed before placement, so on X11 the code asks the
 * window manager over Qt's own connection and polls a window property for the answer, blocking the
 * calling thread meanwhile. Zero margins stand for an unknown frame, and the same arithmetic then
 * centres the client area.
 */
#include "ui/window_placement.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWidget>

#ifdef MIRVANE_HAVE_XCB
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace mirvane {

namespace {

#ifdef MIRVANE_HAVE_XCB

// How long the window manager may take to answer before the window is placed without its
// frame. It answers within a round trip; the wait only runs out on a manager that is stuck.
constexpr int kFrameAnswerMs = 500;

// XCB allocates replies with malloc, so they must be released with free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE here means that the request
    // failed.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit items of a window property of type CARDINAL or ATOM; empty when it is not set.
std::vector<uint32_t> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *items = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 16 bytes make 4 items.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return std::vector<uint32_t>(items, items + count);
}

QMargins askWindowManager(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported =
        cardinals(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // Without this check, a manager that doesn't know the request would cost the whole wait.
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), request) == supported.end())
        return {};

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // The answer is a property on the window: left, right, top, bottom.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const std::vector<uint32_t> edges = cardinals(c, window, extents, XCB_ATOM_CARDINAL);
        // QMargins takes left, top, right, bottom, so the middle items swap: 1, 1, 24, 4 becomes
        // QMargins(1, 24, 1, 4).
        if (edges.size() == 4)
            return QMargins(static_cast<int>(edges[0]), static_cast<int>(edges[2]),
                            static_cast<int>(edges[1]), static_cast<int>(edges[3]));
        if (waited.elapsed() > kFrameAnswerMs)
            return {};
        QThread::usleep(100);
    }
}

#endif

} // namespace

QMargins expectedFrameMargins(QWidget *window)
{
#ifdef MIRVANE_HAVE_XCB
    // Null when Qt runs on another platform, such as Wayland; the margins then stay zero.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t *c = x11->connection())
            return askWindowManager(c, static_cast<xcb_window_t>(window->winId()));
    }
#else
    Q_UNUSED(window);
#endif
    return {};
}

void centreOnScreenByFrame(QWidget *window, QSize clientSize)
{
    const QMargins frame = expectedFrameMargins(window);
    const QRect outer =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, clientSize.grownBy(frame),
                            window->screen()->availableGeometry());
    // setGeometry() excludes the frame, hence the offset. With margins 1, 24, 1, 4, a 600x400
    // client has a 602x428 frame; in a 1000x800 area at the origin that starts at (199, 186), the
    // client at (200, 210).
    window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), clientSize));
}

} // namespace mirvane
