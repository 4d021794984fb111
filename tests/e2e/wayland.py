#!/usr/bin/env python3
"""Mirvane on Wayland: the real program on Qt's Wayland plugin under a private Weston
(headless backend), checked from the compositor's screenshots.

    wayland.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm wayland_help

Weston's headless backend has no input devices, so the journey presses buttons the way a screen
reader does, through AT-SPI on a private session bus. Exit status as for journeys.py; skipped
(77) when Weston, the accessibility pieces or Qt's Wayland plugin are missing.
"""

import sys

import journeys
from accessibility import Tree, connect
from journeys import BIG_SWATCH, CLIENT_SIZE, HELP_SIZE, WHITE, Mirvane, start_screen
from high_dpi import frame_complaints
from wlsession import WestonSession
from xsession import wait_until

AQUA = (0, 255, 255)
BIG_SWATCH_COLOUR = (234, 49, 183)


def find_block(shot, colour, width, height):
    """Top-left corner of the first width x height block of one colour on the screen, or
    None. Rows are scanned for a run of the colour at least width long."""
    for y in range(shot.height - height + 1):
        row = shot.rgb[3 * y * shot.width:3 * (y + 1) * shot.width]
        run = 0
        for x in range(shot.width):
            if row[3 * x:3 * x + 3] == bytes(colour):
                run += 1
                if run == width:
                    x0 = x - width + 1
                    if all(shot.pixel(x0, y + dy) == colour and
                           shot.pixel(x0 + width - 1, y + dy) == colour
                           for dy in range(height)):
                        return (x0, y)
            else:
                run = 0
    return None


class WaylandMirvane(Mirvane):
    """The program on the compositor; found on the screen, since there is no X to ask."""

    def alive(self):
        self._alive()
        return True

    def main_window(self, ratio=1):
        """A screenshot and the main window's client-area origin in it (device pixels), found
        by its big swatch."""
        def found():
            self.alive()
            shot = self.s.screenshot()
            at = find_block(shot, BIG_SWATCH_COLOUR, BIG_SWATCH[2] * ratio, BIG_SWATCH[3] * ratio)
            if at is None:
                return None
            return (shot, (at[0] - BIG_SWATCH[0] * ratio, at[1] - BIG_SWATCH[1] * ratio))
        return wait_until(found, self.s.t(40), "the main window on the screen", interval=0.3)


def journey_wayland_help(s, args):
    """Start state, the help window opened and checked, closed again, and a clean end."""
    pyatspi = connect(s)
    app = WaylandMirvane(s, args.app)
    shot, (x, y) = app.main_window()
    client = shot.region(x, y, *CLIENT_SIZE)

    # The start state, as on X11.
    out = start_screen(client)
    assert not out, "the start screen on Wayland:\n  " + "\n  ".join(out)
    # The window comes with Qt's own title bar above its client area.
    above = shot.region(x, max(0, y - 20), CLIENT_SIZE[0], min(20, y))
    assert len(set(above.pixels())) > 1, "no title bar above the main window"

    tree = Tree(pyatspi, "mirvane", s.t(30))
    window = wait_until(lambda: tree.window("Mirvane"), s.t(20), "the main window's object")

    def press(root, name):
        matches = tree.by_name(root).get(name, [])
        assert len(matches) == 1, f"{len(matches)} objects named {name!r}"
        action = matches[0].queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        assert "Press" in names, f"{name!r} offers {names}"
        action.doAction(names.index("Press"))

    press(window, "СПРАВКА")
    help_window = wait_until(lambda: app.alive() and tree.window("Справка"), s.t(20),
                             "the help window's object")

    def help_shown():
        app.alive()
        shot = s.screenshot()
        at = find_block(shot, AQUA, HELP_SIZE[0], 8)  # the aqua band above the text
        return (shot, at) if at else None
    shot, (hx, hy) = wait_until(help_shown, s.t(30), "the help window on the screen",
                                interval=0.3)
    help_client = shot.region(hx, hy, *HELP_SIZE)
    complaints = []
    for point in [(2, 2), (572, 2), (2, 396), (572, 396), (440, 375)]:
        if help_client.pixel(*point) != AQUA:
            complaints.append(f"help pixel {point} is {help_client.pixel(*point)}, not aqua")
    memo = help_client.region(8 + 2, 8 + 2, 559 - 20, 337 - 4)
    memo_colours = set(memo.pixels())
    if WHITE not in memo_colours or len(memo_colours) < 20:
        complaints.append(f"the help text box shows {len(memo_colours)} colours")
    assert not complaints, "the help window on Wayland:\n  " + "\n  ".join(complaints)

    press(help_window, "Закрыть")
    wait_until(lambda: app.alive() and find_block(s.screenshot(), AQUA, HELP_SIZE[0], 8) is None,
               s.t(20), "the help window to close", interval=0.3)

    # No input devices to close it with: told to stop, as a session's end does.
    app.terminate()


def journey_wayland_scale_2(s, args):
    """On an output of scale 2 the window is drawn at the output's resolution: twice the size
    in pixels, frames two pixels wide and meeting their swatches."""
    app = WaylandMirvane(s, args.app)
    shot, (x, y) = app.main_window(ratio=2)
    client = shot.region(x, y, CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    complaints = frame_complaints(client, 2)
    assert not complaints, "the window at scale 2:\n  " + "\n  ".join(complaints)
    app.terminate()


# Not the journeys of the modules imported above.
journeys.JOURNEYS = journeys.journeys_in(globals())

if __name__ == "__main__":
    sys.exit(journeys.main(lambda args: WestonSession(
        args.timeout_scale, scale=2 if args.journeys == ["wayland_scale_2"] else 1)))
