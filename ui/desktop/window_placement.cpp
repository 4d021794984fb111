#include "ui/desktop/window_placement.h"

#include <QElapsedTimer>
#include <QEvent>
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

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_intern_atom_cookie_t askAtom(xcb_connection_t *c, const char *name)
{
    return xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t atom(xcb_connection_t *c, xcb_intern_atom_cookie_t asked)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, asked, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_get_property_cookie_t askItems32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type)
{
    return xcb_get_property(c, 0, window, property, type, 0, 1024);
}

// The 32-bit items of a window property of the given type; empty when it is not set.
std::vector<uint32_t> items32(xcb_connection_t *c, xcb_get_property_cookie_t asked, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, asked, nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *items = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return std::vector<uint32_t>(items, items + count);
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

#endif

} // namespace

QRect centredClientArea(QSize clientSize, const QMargins &frame, const QRect &area)
{
    const QRect outer =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, clientSize.grownBy(frame), area);
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), clientSize);
}

FrameCentring::FrameCentring(QWidget *window)
    : window_(window)
{
#ifdef MIRVANE_HAVE_XCB
    xcb_connection_t *c = x11Connection();
    if (c == nullptr)
        return;
    // Every request goes out before any answer is awaited, and the window is made while the
    // manager's list of what it supports comes back: two round trips to the server in all.
    const xcb_intern_atom_cookie_t requestAsked = askAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_intern_atom_cookie_t supportedAsked = askAtom(c, "_NET_SUPPORTED");
    const xcb_intern_atom_cookie_t extentsAsked = askAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = atom(c, requestAsked);
    const xcb_get_property_cookie_t supportedListAsked =
        askItems32(c, rootOf(c), atom(c, supportedAsked), XCB_ATOM_ATOM);
    extents_ = atom(c, extentsAsked);
    xcb_flush(c);
    // The window is made here, with the size hints set so far: they decide the frame.
    const auto made = static_cast<xcb_window_t>(window_->winId());
    const std::vector<uint32_t> supported = items32(c, supportedListAsked, XCB_ATOM_ATOM);
    if (request == XCB_ATOM_NONE || extents_ == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), request) == supported.end())
        return;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = made;
    message.type = request;
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    asked_ = true;
#endif
}

QMargins FrameCentring::answer() const
{
#ifdef MIRVANE_HAVE_XCB
    xcb_connection_t *c = x11Connection();
    if (!asked_ || c == nullptr)
        return {};
    // The manager answers with a property on the window: left, right, top, bottom, in the
    // screen's pixels; the window is placed in its own units.
    const xcb_window_t window = static_cast<xcb_window_t>(window_->winId());
    const qreal ratio = window_->devicePixelRatio();
    const auto units = [ratio](uint32_t pixels) { return qRound(pixels / ratio); };
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const std::vector<uint32_t> edges =
            items32(c, askItems32(c, window, extents_, XCB_ATOM_CARDINAL), XCB_ATOM_CARDINAL);
        if (edges.size() == 4)
            return QMargins(units(edges[0]), units(edges[2]), units(edges[1]), units(edges[3]));
        if (waited.elapsed() > kFrameAnswerMs)
            return {};
        QThread::usleep(100);
    }
#else
    return {};
#endif
}

void FrameCentring::centre(QSize clientSize)
{
    window_->setGeometry(
        centredClientArea(clientSize, answer(), window_->screen()->availableGeometry()));
}

DialogCentring::DialogCentring(QWidget *dialog, On on)
    : QObject(dialog)
    , dialog_(dialog)
    , on_(on)
{
    dialog->installEventFilter(this);
}

bool DialogCentring::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the window is mapped and after Qt has given it its size.
    if (watched == dialog_ && event->type() == QEvent::Show && !event->spontaneous())
        centre();
    return false;
}

void DialogCentring::centre()
{
    const QWidget *owner =
        dialog_->parentWidget() != nullptr ? dialog_->parentWidget()->window() : nullptr;
    QMargins frame = FrameCentring(dialog_).answer();
    if (frame.isNull() && owner != nullptr) {
        const QRect inner = owner->geometry();
        const QRect outer = owner->frameGeometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QScreen *screen = owner != nullptr ? owner->screen() : dialog_->screen();
    if (screen == nullptr)
        return;
    const QRect area =
        on_ == On::Owner && owner != nullptr ? owner->frameGeometry() : screen->availableGeometry();
    // The client area is placed, whether or not the window has been framed yet; a placed
    // dialog is left where it is by Qt's own placement.
    dialog_->setGeometry(centredClientArea(dialog_->size(), frame, area));
}

} // namespace mirvane
