#!/usr/bin/env python3
"""End-to-end journeys through the title bars that openbox gives Mirvane's two windows: what
each window manager action may do to them.

    title_bars.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm JOURNEY...

The main window may be minimised and closed, never maximised; the help window may only be
closed. openbox draws its theme's buttons (iconify, maximise, close) on every window whatever the
window asks, and offers minimising and fullscreen in _NET_WM_ALLOWED_ACTIONS regardless; what
counts is that pressing them, and the requests a keyboard shortcut or a pager sends, change
nothing they may not. Exit status as for harness.main.
"""

import sys
import time

import harness
from harness import (CLIENT_SIZE, HELP_BUTTON, HELP_SIZE, Mirvane, carry_label_shown, centre,
                      shelf_swatch, swatches_are)
from xsession import wait_until

# The order of openbox's title-bar buttons right of the label (titleLayout "NLIMC").
BUTTON_ORDER = "IMC"

_NET_WM_STATE_ADD = 1


def frame_of(s, window):
    """The window manager's frame around a client: its top-level ancestor."""
    while True:
        parent, _ = s.x.tree(window)
        if parent is None or parent == s.x.root:
            return window
        window = parent


def title_bar(s, window):
    """The screen points of the title bar: its label's centre and each button's centre, found
    in the frame's window tree (the label is the widest piece of the bar, the buttons the
    square pieces right of it)."""
    for piece in s.x.tree(frame_of(s, window))[1]:
        if not s.x.viewable(piece):
            continue
        parts = [s.x.geometry(k) for k in s.x.tree(piece)[1] if s.x.viewable(k)]
        parts = [g for g in parts if g is not None]
        if len(parts) < 3:
            continue
        label = max(parts, key=lambda g: g[2])
        buttons = sorted((g for g in parts if g[0] > label[0] and g[2] == g[3] and g[2] > 4),
                         key=lambda g: g[0])
        if len(buttons) == len(BUTTON_ORDER):
            return centre(label), {name: centre(g) for name, g in zip(BUTTON_ORDER, buttons)}
    raise AssertionError("found no title bar with iconify, maximise and close buttons")


def allowed_actions(s, window):
    return set(s.x.atom_names(window, "_NET_WM_ALLOWED_ACTIONS"))


def states(s, window):
    return set(s.x.atom_names(window, "_NET_WM_STATE"))


def stays(s, window, geometry, what, settle=1.0):
    """After an action that must change nothing: the window stays mapped where it was, at its
    size, in no maximised, fullscreen or hidden state (polled for settle seconds, because a
    refused state is undone once the program has seen it)."""
    unwanted = {"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
                "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN"}

    def settled():
        return (s.x.viewable(window) and s.x.geometry(window) == geometry
                and not states(s, window) & unwanted)
    # A transient change is allowed (the window manager acts first); it must be undone.
    time.sleep(s.t(settle))
    try:
        wait_until(settled, s.t(5), what)
    except AssertionError:
        raise AssertionError(f"{what}: the window is now {s.x.geometry(window)} "
                             f"(was {geometry}), mapped {s.x.viewable(window)}, "
                             f"states {sorted(states(s, window))}") from None


def double_click(s, point):
    s._space_clicks()
    s.xdotool("mousemove", "--sync", *point, "click", "--repeat", 2, "--delay", 80, 1)
    s._last_click = time.monotonic()


def request_state(s, window, *atoms):
    """What a keyboard shortcut or a pager asks for: _NET_WM_STATE add (EWMH)."""
    ids = [s.x.atom(a) for a in atoms] + [0]
    s.x.send_to_root(window, "_NET_WM_STATE", _NET_WM_STATE_ADD, ids[0], ids[1], 1)


def refuses_growing(s, window, label, buttons, name):
    """Maximise button, double click on the title, maximise and fullscreen requests: none
    changes the window."""
    geometry = s.x.geometry(window)
    s.click_at(*buttons["M"])
    stays(s, window, geometry, f"{name}: the maximise button")
    double_click(s, label)
    stays(s, window, geometry, f"{name}: a double click on the title")
    request_state(s, window, "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT")
    stays(s, window, geometry, f"{name}: a maximise request")
    request_state(s, window, "_NET_WM_STATE_FULLSCREEN")
    stays(s, window, geometry, f"{name}: a fullscreen request")
    return geometry


def open_help(app):
    app.click(centre(HELP_BUTTON))
    help_window = app.wait_dialog()
    g = app.s.x.geometry(help_window)
    assert g is not None and (g[2], g[3]) == HELP_SIZE, f"the help window is {g}"
    return help_window


def journey_main_title_bar(s, args):
    """The main window: minimise works and keeps every value; maximise, the title's double
    click, maximise and fullscreen requests do nothing; the close button ends the program."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    actions = allowed_actions(s, app.window)
    for wanted in ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"):
        assert wanted in actions, f"{wanted} is not allowed: {sorted(actions)}"
    for unwanted in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                     "_NET_WM_ACTION_RESIZE"):
        assert unwanted not in actions, f"{unwanted} is allowed: {sorted(actions)}"

    # A colour is being carried: minimising and restoring must keep it.
    app.click(centre(shelf_swatch(1)))
    app.wait_screen(carry_label_shown, "the carrying label after a click on shelf 1")

    label, buttons = title_bar(s, app.window)
    geometry = refuses_growing(s, app.window, label, buttons, "main window")

    s.click_at(*buttons["I"])
    wait_until(lambda: not s.x.viewable(app.window), s.t(10), "the main window to minimise")
    time.sleep(s.t(0.5))
    assert not s.x.viewable(app.window), "the main window came back by itself"
    assert "_NET_WM_STATE_HIDDEN" in states(s, app.window), "no hidden state while minimised"
    # Restored the way a task bar does it.
    s.x.send_to_root(app.window, "_NET_ACTIVE_WINDOW", 2, 0, 0)
    wait_until(lambda: s.x.viewable(app.window), s.t(10), "the main window to come back")
    stays(s, app.window, geometry, "main window: restored after minimising", 0.2)
    app.wait_screen(lambda shot: carry_label_shown(shot) + swatches_are(
        shot, [("Panel18 (shelf 1)", shelf_swatch(1), (0, 153, 125))]),
        "the carried colour after minimising and restoring")

    _, buttons = title_bar(s, app.window)
    s.click_at(*buttons["C"])
    try:
        status = app.proc.wait(s.t(20))
    except Exception:
        raise AssertionError("mirvane did not end after its close button") from None
    s.forget(app.proc)
    assert status == 0, f"mirvane ended with status {status}:\n{app.stderr_tail()}"


def journey_help_title_bar(s, args):
    """The help window: its minimise button, an iconify request, its maximise button, a double
    click on its title and maximise and fullscreen requests leave it (and the main window) on
    the screen as it was; its close button and Alt+F4 close it."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    help_window = open_help(app)
    actions = allowed_actions(s, help_window)
    assert "_NET_WM_ACTION_CLOSE" in actions, f"closing is not allowed: {sorted(actions)}"
    for unwanted in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                     "_NET_WM_ACTION_RESIZE"):
        assert unwanted not in actions, f"{unwanted} is allowed: {sorted(actions)}"

    label, buttons = title_bar(s, help_window)
    geometry = s.x.geometry(help_window)
    main_geometry = app.geometry()
    s.click_at(*buttons["I"])
    stays(s, help_window, geometry, "help window: the minimise button")
    stays(s, app.window, main_geometry, "main window: the help window's minimise button", 0)
    # ICCCM's iconify request, which openbox's menus and pagers send.
    s.x.send_to_root(help_window, "WM_CHANGE_STATE", 3)  # IconicState
    stays(s, help_window, geometry, "help window: an iconify request")
    stays(s, app.window, main_geometry, "main window: the help window's iconify request", 0)
    refuses_growing(s, help_window, label, buttons, "help window")
    # Still modal over the main window after all that.
    assert "_NET_WM_STATE_MODAL" in states(s, help_window), "the help window is no longer modal"

    s.click_at(*buttons["C"])
    app.wait_dialog_closed()
    help_window = open_help(app)
    s.key("alt+F4")
    app.wait_dialog_closed()
    app.close()



if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals())))
