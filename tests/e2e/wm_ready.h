// Whether a display's window manager has come far enough to manage new windows.
//
// A window manager announces itself (_NET_SUPPORTING_WM_CHECK on the root) before it handles
// map requests: openbox does so early in its start, and a program that maps its window in that
// gap can stay unmapped for good. The only proof that it manages windows is a managed window,
// so a 1 x 1 probe is mapped until the manager takes it (WM_STATE on it, or listed in
// _NET_CLIENT_LIST), and is then destroyed again.
#pragma once

#include <chrono>
#include <string>
#include <xcb/xcb.h>

namespace mirvane::testing {

// Returns an empty string once the window manager of the connection's display has managed a
// probe window and let it go again; otherwise, after timeout, what was seen.
[[nodiscard]] std::string waitForWindowManager(xcb_connection_t *connection, xcb_window_t root,
                                               std::chrono::milliseconds timeout);

} // namespace mirvane::testing
