/*
 * Finds out by trial whether a window manager is at work: it maps tiny probe windows until one of
 * them is seen to be managed, then destroys it and waits until it has left the client list. An
 * empty string means success, any other the reason for the failure. The connection stays the
 * caller's and is neither opened nor closed here.
 */
#include "wm_ready.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace mirvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE means that the
    // request failed, not that no manager has started.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The items of a format-32 property (an empty list when it is missing).
std::vector<uint32_t> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::vector<uint32_t> items;
    // A missing property still brings a reply, with type none; a null reply means that the request
    // failed. Both give an empty list.
    if (reply != nullptr && reply->type != XCB_NONE && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // The length is in bytes, four to an item, so 8 bytes are two windows. The items are
        // copied because the data goes with the reply.
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

bool listed(const std::vector<uint32_t> &clients, xcb_window_t window)
{
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

} // namespace

std::string waitForWindowManager(xcb_connection_t *c, xcb_window_t root,
                                 std::chrono::milliseconds timeout)
{
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    const xcb_atom_t clientList = internAtom(c, "_NET_CLIENT_LIST");
    if (wmState == XCB_ATOM_NONE || clientList == XCB_ATOM_NONE)
        return "cannot intern the window manager's atoms";
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto deadline = Clock::now() + timeout;
    const auto pause = std::chrono::milliseconds(10);
    int attempts = 0;

    // A manager that is still starting may drop a map request, so a probe that is not taken
    // within a while is replaced by a fresh one.
    while (Clock::now() < deadline) {
        ++attempts;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        static const char name[] = "window manager probe";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof name - 1, name);
        xcb_map_window(c, probe);
        xcb_flush(c);

        // A probe gets two seconds or what is left of the whole time, if that is less: with a
        // timeout of 500 ms the first probe has all of it.
        const auto giveUp = std::min(deadline, Clock::now() + std::chrono::seconds(2));
        bool managed = false;
        while (!managed && Clock::now() < giveUp) {
            // Either sign is enough: a state property on the probe or its entry in the root
            // window's client list.
            managed = !property32(c, probe, wmState).empty() ||
                      listed(property32(c, root, clientList), probe);
            if (!managed)
                std::this_thread::sleep_for(pause);
        }
        // Done for a probe that was not taken as well, so that failed attempts leave no windows
        // behind.
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        if (!managed)
            continue;
        // Gone from the client list again, so that nobody who looks next sees the probe.
        while (listed(property32(c, root, clientList), probe)) {
            if (Clock::now() > deadline)
                return "the window manager kept the destroyed probe window in its client list";
            std::this_thread::sleep_for(pause);
        }
        return {};
    }
    // On a broken connection the replies are null and look like missing properties, so the loop
    // runs to its deadline; only this check tells the two failures apart.
    if (xcb_connection_has_error(c))
        return "lost the connection to the X server";
    return "the window manager managed none of " + std::to_string(attempts) +
           " probe windows within " + std::to_string(timeout.count()) + " ms";
}

} // namespace mirvane::testing
