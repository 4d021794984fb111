#!/usr/bin/env python3
"""Mirvane on scaled screens (QT_SCALE_FACTOR) on a private X display: the picture shown at the
screen's resolution, a press picking the colour of the screen pixel under the pointer, and the
frames meeting their swatches on whole device pixels.

    high_dpi.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm JOURNEY...

Exit status as for harness.main.
"""

import math
import os
import sys

import harness
from harness import (CLIENT_SIZE, HELP_BUTTON, OPEN_BUTTON, START_SWATCHES, WHITE, BLACK,
                      Mirvane, centre, fmt, open_picture, shelf_swatch, write_png)
from xsession import Session, wait_until

SCREEN = (2000, 1300)  # room for the window at 200 %


def device(units, ratio):
    """Where Qt puts a window position on a scaled screen: the nearest device pixel."""
    return math.floor(units * ratio + 0.5)


def detail(x, y):
    """Every pixel its own colour, so that any resampling or off-by-one pick shows."""
    return ((x * 37) % 256, (y * 59) % 256, ((x + y) * 11) % 256)


class ScaledMirvane(Mirvane):
    def __init__(self, session, binary, ratio):
        session.env["QT_SCALE_FACTOR"] = str(ratio)
        super().__init__(session, binary)
        self.ratio = ratio
        self.size = (device(CLIENT_SIZE[0], ratio), device(CLIENT_SIZE[1], ratio))
        self.background = (self.size[0] - 3, self.size[1] - 3)

    def at(self, point):
        """A point in window units as the device pixel Qt puts it on."""
        return (device(point[0], self.ratio), device(point[1], self.ratio))


def pick_journey(s, args, ratio):
    app = ScaledMirvane(s, args.app, ratio)
    app.wait_ready()
    width, height = math.ceil(351 * ratio), math.ceil(270 * ratio)
    path = os.path.join(s.tmp, "detail.png")
    write_png(path, width, height, detail)
    open_picture(app, path, app.at(centre(OPEN_BUTTON)))
    app.wait_dialog_closed()

    picture = app.at((10, 91))
    # The picture area's device pixels (Image1 at 10, 91, 351 x 270 units).
    shown = (picture[0], picture[1], device(10 + 351, ratio) - picture[0],
             device(91 + 270, ratio) - picture[1])

    def shows_detail(shot):
        area = shot.region(*shown)
        if ratio != int(ratio):
            # Fitted in window units, the picture is resampled by a fraction of a pixel: it is
            # enough that it is there in full detail, with nearly every pixel its own colour.
            colours = len(set(area.pixels()))
            return [] if colours > area.width * area.height // 2 else \
                [f"the picture shows only {colours} colours"]
        wrong = [(x, y) for y in range(0, area.height, 7) for x in range(area.width)
                 if area.pixel(x, y) != detail(x, y)]
        return [f"{len(wrong)} device pixels differ from the photograph, e.g. {wrong[:3]}"] \
            if wrong else []
    before = app.wait_screen(shows_detail, "the photograph at the screen's resolution")

    strip = app.at((10 + 175, 384 + 20))
    # The last device pixels shown too, where the point rounded to window units is beyond it.
    for dx, dy in [(0, 0), (1, 0), (2, 1), (101, 57), (333, 222), (width - 5, height - 9),
                   (shown[2] - 1, shown[3] - 1), (shown[2] - 1, 0), (0, shown[3] - 1)]:
        point = (shown[0] + dx, shown[1] + dy)
        if dx >= shown[2] or dy >= shown[3]:
            continue
        want = before.pixel(*point)
        app.click(point)
        app.wait_screen(lambda shot: [] if shot.pixel(*strip) == want else
                        [f"the strip is {fmt(shot.pixel(*strip))}, the pressed screen pixel "
                         f"{point} is {fmt(want)}"], f"the pick at device pixel {point}")
        if ratio == int(ratio):
            assert want == detail(dx, dy), f"the screen shows {want} at {point}"
    app.close()


def journey_pick_at_150(s, args):
    """At 150 % a press picks the colour of the screen pixel under the pointer."""
    pick_journey(s, args, 1.5)


def journey_pick_at_200(s, args):
    """At 200 % a photograph of 702 x 540 is shown pixel for pixel and a press picks exactly
    the pixel under the pointer."""
    pick_journey(s, args, 2)


def frame_complaints(shot, ratio):
    """Every swatch of the start screen (a shot of the client area at ratio) is one colour up
    to its frame's black outline, which is surrounded by the white window."""
    out = []
    rows = [(f"shelf {k}", shelf_swatch(k), None) for k in range(1, 22)] + START_SWATCHES
    for name, (x, y, w, h), _ in rows:
        left, top = device(x, ratio), device(y, ratio)
        right, bottom = device(x + w, ratio), device(y + h, ratio)
        mid_x, mid_y = (left + right) // 2, (top + bottom) // 2
        inside = shot.pixel(mid_x, mid_y)
        for point, colour in [((left, mid_y), inside), ((right - 1, mid_y), inside),
                              ((mid_x, top), inside), ((mid_x, bottom - 1), inside),
                              ((left - 1, mid_y), BLACK), ((right, mid_y), BLACK),
                              ((mid_x, top - 1), BLACK), ((mid_x, bottom), BLACK),
                              ((device(x - 1, ratio) - 1, mid_y), WHITE),
                              ((device(x + w + 1, ratio), mid_y), WHITE)]:
            got = shot.pixel(*point)
            if got != colour:
                out.append(f"{name}: device pixel {point} is {fmt(got)}, not {fmt(colour)}")
    return out


def frames_journey(s, args, ratio):
    app = ScaledMirvane(s, args.app, ratio)
    app.wait_ready()
    app.wait_screen(lambda shot: frame_complaints(shot, ratio),
                    f"frames and swatches on whole device pixels at {ratio}")
    app.close()


def journey_frames_at_125(s, args):
    """At 125 % every swatch meets its one-unit frame with no gap and no overlap."""
    frames_journey(s, args, 1.25)


def journey_frames_at_150(s, args):
    frames_journey(s, args, 1.5)


# The help window's buttons (in its client area) and the share of their height that their
# captions fill at 100 %, 12 of 25 pixels.
HELP_BUTTONS = {"Закрыть": (464, 362, 75, 25), "Сайт программы": (280, 362, 129, 25)}


def caption_complaints(shot, origin, ratio):
    """The captions of the help window's buttons as large as the screen's scale makes them."""
    out = []
    for name, (x, y, w, h) in HELP_BUTTONS.items():
        left, top = origin[0] + device(x, ratio), origin[1] + device(y, ratio)
        width = origin[0] + device(x + w, ratio) - left
        height = origin[1] + device(y + h, ratio) - top
        margin = math.ceil(3 * ratio)
        inked = [row for row in range(margin, height - margin)
                 if any(sum(shot.pixel(left + col, top + row)) < 3 * 80
                        for col in range(margin, width - margin))]
        tall = inked[-1] - inked[0] + 1 if inked else 0
        if tall < 0.35 * height:
            out.append(f"{name}: its caption is {tall} of the button's {height} pixels high")
    return out


def help_journey(s, args, ratio):
    app = ScaledMirvane(s, args.app, ratio)
    app.wait_ready()
    app.click(app.at(centre(HELP_BUTTON)))
    dialog = app.wait_dialog()
    last = {}

    def drawn():
        g = s.x.geometry(dialog)
        last["complaints"] = caption_complaints(s.x.grab(*g), (0, 0), ratio)
        return not last["complaints"]
    try:
        wait_until(drawn, s.t(10), f"the help window's captions at {ratio}")
    except Exception:
        raise AssertionError("\n  ".join(["the help window:"] + last["complaints"])) from None
    g = s.x.geometry(dialog)
    x, y, w, h = HELP_BUTTONS["Закрыть"]
    s.click_at(g[0] + device(x + w // 2, ratio), g[1] + device(y + h // 2, ratio))
    app.wait_dialog_closed()
    app.close()


def journey_help_at_150(s, args):
    """At 150 % and 200 % the help window's captions are drawn at the screen's size: their
    bitmap face has a few sizes only, and would come out tiny between scaled advances."""
    help_journey(s, args, 1.5)


def journey_help_at_200(s, args):
    help_journey(s, args, 2)



if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals()), lambda args: Session(args.wait_for_wm, args.timeout_scale, SCREEN)))
