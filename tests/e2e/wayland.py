#!/usr/bin/env python3
"""Mirvane on Wayland: the real program on Qt's Wayland plugin under a private Weston
(headless backend), checked from the compositor's screenshots. Both windows draw their own title
bar there: the icon, the title and only the buttons each window allows.

    wayland.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm wayland_help

Weston's headless backend has no input devices, so the journey presses buttons the way a screen
reader does, through AT-SPI on a private session bus. Exit status as for harness.main; skipped
(77) when Weston, the accessibility pieces or Qt's Wayland plugin are missing.
"""

import subprocess
import sys
import time

import harness
from accessibility import Tree, connect
from harness import BIG_SWATCH, CLIENT_SIZE, HELP_SIZE, WHITE, Mirvane, start_screen
from high_dpi import frame_complaints
from wlsession import WestonSession
from xsession import wait_until

AQUA = (0, 255, 255)
BIG_SWATCH_COLOUR = (234, 49, 183)

# The windows' own title bar: its height and colours (window units), and the part at its right
# end that holds the buttons, each with a glyph 10 units wide.
BAR_HEIGHT = 30
BAR_GREY = (239, 239, 239)
BAR_SEPARATOR = (208, 208, 208)
BUTTON_AREA = 100
GLYPH_WIDTH = 10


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


def bar_complaints(shot, x, y, width, buttons, ratio=1):
    """The title bar above the client area at (x, y), width units wide, on a screenshot at
    ratio: the grey bar with a hairline at its foot, a title in its middle and exactly
    `buttons` glyphs at its right end, all on whole device pixels (the button area holds the
    bar's grey and one ink, nothing blended)."""
    out = []
    height, line = BAR_HEIGHT * ratio, ratio
    top = y - height
    if top < 0:
        return [f"the client area at {x}, {y} leaves no room for a title bar"]
    bar = shot.region(x, top, width * ratio, height)
    for row in range(height):
        want = BAR_SEPARATOR if row >= height - line else None
        left, right = bar.pixel(0, row), bar.pixel(bar.width - 1, row)
        if want and (left, right) != (want, want):
            out.append(f"bar row {row}: {left}, {right} at its ends, not the hairline {want}")
        elif not want and (left, right) != (BAR_GREY, BAR_GREY):
            out.append(f"bar row {row}: {left}, {right} at its ends, not the bar's grey")
    body = bar.region(0, 0, bar.width, height - line)
    middle = body.region(bar.width // 2 - 20 * ratio, 0, 40 * ratio, body.height)
    if set(middle.pixels()) == {BAR_GREY}:
        out.append("no title in the middle of the bar")
    area = body.region(bar.width - BUTTON_AREA * ratio, 0, BUTTON_AREA * ratio, body.height)
    colours = set(area.pixels())
    if len(colours - {BAR_GREY}) != 1:
        out.append(f"the button area holds {len(colours)} colours: {sorted(colours)[:8]}")
    inked = [any(area.pixel(cx, cy) != BAR_GREY for cy in range(area.height))
             for cx in range(area.width)]
    glyphs, run = [], 0
    for col in inked + [False]:
        if col:
            run += 1
        elif run:
            glyphs.append(run)
            run = 0
    if glyphs != [GLYPH_WIDTH * ratio] * buttons:
        out.append(f"{buttons} button glyphs {GLYPH_WIDTH * ratio} pixels wide expected; "
                   f"found glyphs {glyphs} pixels wide")
    return out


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

    def main_window_shown(self):
        self.alive()
        return find_block(self.s.screenshot(), BIG_SWATCH_COLOUR, BIG_SWATCH[2], BIG_SWATCH[3])

    def help_window(self):
        """A screenshot and the help window's client-area origin in it, found by the aqua band
        above its text."""
        def shown():
            self.alive()
            shot = self.s.screenshot()
            at = find_block(shot, AQUA, HELP_SIZE[0], 8)
            return (shot, at) if at else None
        return wait_until(shown, self.s.t(30), "the help window on the screen", interval=0.3)

    def help_window_shown(self):
        self.alive()
        return find_block(self.s.screenshot(), AQUA, HELP_SIZE[0], 8)

    def wait_exit(self, what):
        """Until the program ends by itself, with status 0."""
        try:
            status = self.proc.wait(self.s.t(20))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"mirvane did not end after {what}") from None
        self.s.forget(self.proc)
        assert status == 0, f"mirvane ended with status {status} after {what}:\n" \
            + self.stderr_tail()


class Bars:
    """The windows' objects on the accessibility bus, their title bars and the buttons in
    them, pressed the way a screen reader presses them."""

    def __init__(self, pyatspi, s):
        self.tree = Tree(pyatspi, "mirvane", s.t(30))

    def window(self, app, title):
        return wait_until(lambda: app.alive() and self.tree.window(title), app.s.t(20),
                          f"the object of the window {title!r}")

    def title_bar(self, window):
        """The window's own title bar: the one object inside it named for its title."""
        bars = [n for n in self.tree.walk(window) if n.name == window.name and n != window]
        assert len(bars) == 1, f"{len(bars)} title bars in the window {window.name!r}"
        return bars[0]

    def button_names(self, bar):
        return [bar.getChildAtIndex(i).name for i in range(bar.childCount)]

    def one(self, root, name, outside=None):
        """The one object named name under root, leaving out those under outside."""
        skip = set(self.tree.walk(outside)) if outside is not None else set()
        matches = [n for n in self.tree.by_name(root).get(name, []) if n not in skip]
        assert len(matches) == 1, f"{len(matches)} objects named {name!r}"
        return matches[0]

    @staticmethod
    def press(node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        assert "Press" in names, f"{node.name!r} offers {names}"
        action.doAction(names.index("Press"))


def journey_wayland_help(s, args):
    """Start state and title bar, the help window opened, checked with its own title bar,
    closed again with its Закрыть, and a clean end."""
    pyatspi = connect(s)
    app = WaylandMirvane(s, args.app)
    shot, (x, y) = app.main_window()
    client = shot.region(x, y, *CLIENT_SIZE)

    # The start state, as on X11.
    out = start_screen(client)
    assert not out, "the start screen on Wayland:\n  " + "\n  ".join(out)
    # The window's own title bar above its client area: minimise and close.
    out = bar_complaints(shot, x, y, CLIENT_SIZE[0], buttons=2)
    assert not out, "the main window's title bar:\n  " + "\n  ".join(out)

    bars = Bars(pyatspi, s)
    window = bars.window(app, "Mirvane")
    main_bar = bars.title_bar(window)
    assert bars.button_names(main_bar) == ["Свернуть", "Закрыть"], \
        f"the main window's title bar holds {bars.button_names(main_bar)}"

    bars.press(bars.one(window, "СПРАВКА"))
    help_window = bars.window(app, "Справка")
    shot, (hx, hy) = app.help_window()
    help_client = shot.region(hx, hy, *HELP_SIZE)
    complaints = []
    for point in [(2, 2), (572, 2), (2, 396), (572, 396), (440, 375)]:
        if help_client.pixel(*point) != AQUA:
            complaints.append(f"help pixel {point} is {help_client.pixel(*point)}, not aqua")
    memo = help_client.region(8 + 2, 8 + 2, 559 - 20, 337 - 4)
    memo_colours = set(memo.pixels())
    if WHITE not in memo_colours or len(memo_colours) < 20:
        complaints.append(f"the help text box shows {len(memo_colours)} colours")
    # Its own title bar: close only.
    complaints += bar_complaints(shot, hx, hy, HELP_SIZE[0], buttons=1)
    assert not complaints, "the help window on Wayland:\n  " + "\n  ".join(complaints)
    help_bar = bars.title_bar(help_window)
    assert bars.button_names(help_bar) == ["Закрыть"], \
        f"the help window's title bar holds {bars.button_names(help_bar)}"

    # The Закрыть button of the window, not of its title bar.
    bars.press(bars.one(help_window, "Закрыть", outside=help_bar))
    wait_until(lambda: app.help_window_shown() is None, s.t(20), "the help window to close",
               interval=0.3)

    # No input devices to close it with: told to stop, as a session's end does.
    app.terminate()


def journey_wayland_title_bars(s, args):
    """The title bars' buttons pressed: the help window's close closes it alone, the main
    window's minimise takes it off the screen, and its close then ends the program."""
    pyatspi = connect(s)
    app = WaylandMirvane(s, args.app)
    app.main_window()
    bars = Bars(pyatspi, s)
    window = bars.window(app, "Mirvane")
    main_bar = bars.title_bar(window)

    bars.press(bars.one(window, "СПРАВКА"))
    help_bar = bars.title_bar(bars.window(app, "Справка"))
    app.help_window()
    bars.press(bars.one(help_bar, "Закрыть"))
    wait_until(lambda: app.help_window_shown() is None, s.t(20), "the help window to close",
               interval=0.3)
    assert app.main_window_shown() is not None, "the main window went with the help window"
    wait_until(lambda: bars.tree.window("Справка") is None, s.t(20),
               "the help window's object to go")

    # Weston's desktop shell takes a minimised window off the screen and, with no task bar,
    # offers no way back; the program carries on.
    bars.press(bars.one(main_bar, "Свернуть"))
    wait_until(lambda: app.main_window_shown() is None, s.t(20),
               "the main window to leave the screen", interval=0.3)
    time.sleep(0.5)
    app.alive()

    bars.press(bars.one(main_bar, "Закрыть"))
    app.wait_exit("the main window's close was pressed")


def journey_wayland_scale_2(s, args):
    """On an output of scale 2 the window is drawn at the output's resolution: twice the size
    in pixels, frames two pixels wide and meeting their swatches, and the title bar's lines
    and glyphs on whole device pixels."""
    app = WaylandMirvane(s, args.app)
    shot, (x, y) = app.main_window(ratio=2)
    client = shot.region(x, y, CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    complaints = frame_complaints(client, 2)
    complaints += bar_complaints(shot, x, y, CLIENT_SIZE[0], buttons=2, ratio=2)
    assert not complaints, "the window at scale 2:\n  " + "\n  ".join(complaints)
    app.terminate()


if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals()), lambda args: WestonSession(
        args.timeout_scale, scale=2 if args.journeys == ["wayland_scale_2"] else 1)))
