// Waits until the window manager of $DISPLAY manages windows (see wm_ready.h), so that a test
// can start the program under test.
//
//   e2e_wait_for_wm [TIMEOUT_SECONDS]      exit 0: ready; 1: not within the time (default 20 s)

#include "wm_ready.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "e2e_wait_for_wm: cannot connect to the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string failure = mirvane::testing::waitForWindowManager(
        c, root, std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    xcb_disconnect(c);
    if (!failure.empty()) {
        std::fprintf(stderr, "e2e_wait_for_wm: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
