#!/usr/bin/env python3
"""What the end-to-end journeys are made of: the window's layout in client-area pixels, the
picture fixtures, the driver of the real program (Mirvane), the screen checks, the steps through
the dialogs and drops, and main(), which runs the journeys a script names on its command line.
A journey script defines journey_* functions and ends with

    if __name__ == "__main__":
        sys.exit(harness.main(harness.journeys_in(globals())))

Exit status of main: 0 passed, 1 failed, 77 the X tools are missing (skipped). On a failure the
screen is written to e2e-<journey>-failure.ppm in the working directory.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import traceback
import zlib

import xsession
from xsession import Session, Shot, Skip, Timeout, read_line, wait_until

# --- the window's layout, in client-area pixels ----------------------------------------------

CLIENT_SIZE = (851, 481)
HELP_SIZE = (575, 399)  # the help window's client area
BACKGROUND_POINT = (846, 476)  # plain window background, outside every frame


def shelf_swatch(k):
    """Rectangle of shelf swatch k (1 to 21): 1 pixel inside its 28 x 38 holder."""
    return (75 + 35 * k + 1, 9, 26, 36)


BIG_SWATCH = (9, 9, 87, 31)            # Panel8
COMPONENT_SWATCH = (390, 425, 150, 30)  # Panel15
MIXED_SWATCH = (598, 425, 209, 30)      # Panel16
STRIP = (10, 384, 351, 40)              # Image2
PICTURE = (10, 91, 351, 270)            # Image1
CARRY_LABEL = (168, 60, 127, 18)        # Label9
OPEN_BUTTON = (8, 439, 75, 25)          # Button1
PALETTE_BUTTON = (97, 439, 75, 25)      # Button2
SAVE_STRIP_BUTTON = (184, 439, 87, 25)  # Button3
HELP_BUTTON = (286, 439, 75, 25)        # Button4
SAVE_BIG_BUTTON = (8, 50, 89, 25)       # Button5


def paint_column(n):
    """Holder left of paint n's column (Panel9, Panel11, Panel13, Panel4)."""
    return (596, 656, 716, 776)[n - 1]


def paint_slider(n):
    return (paint_column(n) + 35, 86 + 25, 15, 255)


def paint_label_area(n):
    # The weight label sits at 5, 2 in the column, sized to its text; the gauge starts at y 25.
    return (paint_column(n) + 3, 86 + 1, 30, 22)


def centre(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def lower_arrow(slider):
    x, y, w, h = slider
    return (x + w // 2, y + h - 1 - w // 2)


def upper_arrow(slider):
    x, y, w, h = slider
    return (x + w // 2, y + w // 2)


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
NAVY = (0, 0, 128)

START_SWATCHES = [
    ("Panel8 (big swatch)", BIG_SWATCH, (234, 49, 183)),
    ("Panel15 (component swatch)", COMPONENT_SWATCH, (127, 127, 127)),
    ("Panel16 (mixed swatch)", MIXED_SWATCH, (207, 158, 143)),
    ("Panel18 (shelf 1)", shelf_swatch(1), (0, 153, 125)),
    ("Panel48 (shelf 16)", shelf_swatch(16), WHITE),
    ("Image2 (strip)", STRIP, WHITE),
]


# --- picture fixtures -------------------------------------------------------------------------

def write_png(path, width, height, colour_at):
    """An 8-bit RGB PNG whose pixel (x, y) is colour_at(x, y)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(colour_at(x, y))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


class Fixture:
    """A 351 x 270 picture of four flat quadrants: exactly the picture area's size, so it is
    drawn unscaled and every pixel of the area is known."""

    W, H = 351, 270

    def __init__(self, tl, tr, bl, br):
        self.quadrants = {"top left": tl, "top right": tr, "bottom left": bl, "bottom right": br}
        self._rgb = None

    def colour(self, x, y):
        top, left = y < self.H // 2, x < self.W // 2
        return self.quadrants[("top " if top else "bottom ") + ("left" if left else "right")]

    def write(self, path):
        write_png(path, self.W, self.H, self.colour)
        return path

    def rgb(self):
        if self._rgb is None:
            self._rgb = bytes(c for y in range(self.H) for x in range(self.W)
                              for c in self.colour(x, y))
        return self._rgb

    def probes(self):
        """Points of the picture to check: the quadrant centres and the four corner pixels."""
        pts = [(self.W // 4, self.H // 4), (3 * self.W // 4, self.H // 4),
               (self.W // 4, 3 * self.H // 4), (3 * self.W // 4, 3 * self.H // 4),
               (0, 0), (self.W - 1, 0), (0, self.H - 1), (self.W - 1, self.H - 1)]
        return [(p, self.colour(*p)) for p in pts]


BLOCKS = Fixture(tl=(201, 38, 77), tr=(23, 171, 96), bl=(48, 64, 219), br=(250, 211, 17))
BLOCKS_2 = Fixture(tl=(120, 20, 160), tr=(10, 200, 200), bl=(90, 90, 30), br=(240, 130, 5))


def write_emf(writer, path, fixture):
    """An EMF of the fixture's four quadrants as filled rectangles, written by the tests' one
    metafile writer (e2e_write_metafile). Its frame is 351 x 270 pixels at 96 dpi, so it fills
    the picture area."""
    colours = ["%02X%02X%02X" % fixture.quadrants[name]
               for name in ("top left", "top right", "bottom left", "bottom right")]
    subprocess.run([writer, path, *colours], check=True)
    return path


def quadrant_probes(fixture):
    """Points well inside each quadrant, away from the anti-aliased borders between them."""
    w, h = fixture.W, fixture.H
    return [((w // 4, h // 4), fixture.quadrants["top left"]),
            ((3 * w // 4, h // 4), fixture.quadrants["top right"]),
            ((w // 4, 3 * h // 4), fixture.quadrants["bottom left"]),
            ((3 * w // 4, 3 * h // 4), fixture.quadrants["bottom right"])]


def metafile_shows(shot, fixture):
    area = shot.region(*PICTURE)
    return [f"Image1 pixel {p} is {fmt(area.pixel(*p))}, expected {fmt(c)}"
            for p, c in quadrant_probes(fixture) if area.pixel(*p) != c]


# --- the program under test -------------------------------------------------------------------

class Mirvane:
    """One running instance of the program and its main window."""

    def __init__(self, session, binary, cwd=None, arguments=()):
        self.s = session
        self.stderr_path = os.path.join(session.tmp, "mirvane-%d.err" % time.monotonic_ns())
        self._err = open(self.stderr_path, "wb")
        self.proc = session.spawn([binary, *arguments], cwd=cwd, stdout=self._err,
                                  stderr=self._err)
        self.window = None
        self.origin = None
        # The client area in the screen's pixels, and a point of plain window background.
        self.size = CLIENT_SIZE
        self.background = BACKGROUND_POINT

    def stderr_tail(self):
        self._err.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read()[-3000:].decode(errors="replace")

    def _alive(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"mirvane exited with status {self.proc.returncode}:\n"
                                 + self.stderr_tail())

    def find_window(self):
        def probe():
            self._alive()
            for w in self.s.visible_windows(self.proc.pid):
                if self.s.window_name(w) == "Mirvane":
                    return w
            return None
        self.window = wait_until(probe, self.s.t(30), "the main window to be mapped")
        return self.window

    def geometry(self):
        g = self.s.x.geometry(self.window)
        if g is None:
            raise AssertionError("the main window has gone")
        return g

    def wait_ready(self):
        """Until the window is mapped, placed by the window manager and drawn."""
        self.find_window()
        last = {}

        def drawn():
            self._alive()
            x, y, w, h = self.geometry()
            self.origin = (x, y)
            if (w, h) != self.size:
                return None
            shot = self.s.x.grab(x, y, w, h)
            if shot.pixel(*self.background) != WHITE:
                return None
            # Placed and drawn once two reads in a row agree.
            same = last.get("shot") == (x, y, shot.rgb)
            last["shot"] = (x, y, shot.rgb)
            return same
        try:
            wait_until(drawn, self.s.t(30), "the main window to be drawn", interval=0.1)
        except Timeout as e:
            x, y, w, h = self.geometry()
            raise AssertionError(f"{e} (its client area is {w} x {h} at {x}, {y})") from None

    def shot(self):
        self._alive()
        return self.s.x.grab(self.origin[0], self.origin[1], *self.size)

    def click(self, point, button=1):
        self._alive()
        self.s.click_at(self.origin[0] + point[0], self.origin[1] + point[1], button)

    def screen_point(self, point):
        return (self.origin[0] + point[0], self.origin[1] + point[1])

    def wait_screen(self, check, what, timeout=10):
        """Polls the screen until check(shot) returns no complaint (None or an empty list);
        fails with the last complaint."""
        last = {}

        def probe():
            shot = self.shot()
            complaint = check(shot)
            last["complaint"] = complaint
            return shot if not complaint else None
        try:
            return wait_until(probe, self.s.t(timeout), what)
        except Timeout as e:
            detail = last.get("complaint")
            if isinstance(detail, list):
                detail = "\n  ".join(detail)
            raise AssertionError(f"{e}:\n  {detail}") from None

    def dialogs(self):
        return [w for w in self.s.visible_windows(self.proc.pid) if w != self.window]

    def wait_dialog(self):
        """The modal dialog that a button opened, once it has the keyboard focus and the window
        manager counts it as the active window. The X focus comes first; until openbox has
        caught up, its own keys (Alt+F4) still act on the main window, which ignores them
        while the dialog is open."""
        def opened():
            self._alive()
            found = self.dialogs()
            return found[0] if found else None
        dialog = wait_until(opened, self.s.t(20), "a dialog to open")

        def focused():
            active = self.s.x.window_property(self.s.x.root, "_NET_ACTIVE_WINDOW") or []
            if self.s.focused_window() == dialog and active[:1] == [dialog]:
                return True
            self.s.xdotool("windowactivate", dialog)
            return False
        wait_until(focused, self.s.t(10), "the dialog to take the focus", interval=0.2)
        return dialog

    def wait_dialog_closed(self):
        def closed():
            self._alive()
            return not self.dialogs()
        wait_until(closed, self.s.t(20), "the dialog to close")

    def terminate(self):
        """Tells the program to stop, as a session's end does; it must end with status 0."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            status = self.proc.wait(self.s.t(20))
        except subprocess.TimeoutExpired:
            raise AssertionError("mirvane did not end on SIGTERM") from None
        self.s.forget(self.proc)
        assert status == 0, \
            f"mirvane ended with status {status} on SIGTERM:\n{self.stderr_tail()}"

    def close(self):
        """Closes the window as its close button does; the program must end with status 0."""
        self._alive()
        self.s.x.close_window(self.window)
        try:
            status = self.proc.wait(self.s.t(20))
        except subprocess.TimeoutExpired:
            raise AssertionError("mirvane did not end after its window was closed") from None
        self.s.forget(self.proc)
        if status != 0:
            raise AssertionError(f"mirvane ended with status {status} after its window was "
                                 f"closed:\n{self.stderr_tail()}")


# --- screen checks (each returns a list of complaints, empty when all is well) ----------------

def report_title(app_path):
    """The error report's caption: the application title, the executable's name up to its first
    dot with all but the first character in lower case."""
    name = os.path.basename(app_path).split(".")[0]
    return name[:1] + name[1:].lower()


def fmt(c):
    return "R %d G %d B %d" % c


def uniform(shot, name, rect, colour):
    """Every pixel of rect has colour."""
    region = shot.region(*rect)
    wrong = [(i, p) for i, p in enumerate(region.pixels()) if p != colour]
    if not wrong:
        return []
    i, p = wrong[0]
    x, y = rect[0] + i % rect[2], rect[1] + i // rect[2]
    return [f"{name}: {len(wrong)} of {rect[2] * rect[3]} pixels are not {fmt(colour)}, "
            f"e.g. ({x}, {y}) is {fmt(p)}"]


def framed(shot, name, rect):
    """The pixels just outside rect, at the middle of each side, are the frame's black."""
    x, y, w, h = rect
    points = [(x - 1, y + h // 2), (x + w, y + h // 2), (x + w // 2, y - 1), (x + w // 2, y + h)]
    return [f"{name}: frame pixel {p} is {fmt(shot.pixel(*p))}, not black"
            for p in points if shot.pixel(*p) != BLACK]


def navy_pixels(shot, rect):
    """Pixels of rect close to navy: the glyphs of "ДОБАВИТЬ ЦВЕТ" (anti-aliased edges blend
    into white, the cores stay navy)."""
    return sum(1 for r, g, b in shot.region(*rect).pixels()
               if r <= 40 and g <= 40 and 90 <= b <= 160)


def carry_label_shown(shot):
    n = navy_pixels(shot, CARRY_LABEL)
    return [] if n >= 30 else [f"Label9: {n} navy pixels, expected the text ДОБАВИТЬ ЦВЕТ"]


def carry_label_hidden(shot):
    n = navy_pixels(shot, CARRY_LABEL)
    return [] if n == 0 else [f"Label9: {n} navy pixels, expected it hidden"]


def picture_shows(shot, fixture):
    """The picture area shows the fixture pixel for pixel: unscaled, at its top-left corner."""
    area = shot.region(*PICTURE)
    if area.rgb == fixture.rgb():
        return []
    out = []
    for (px, py), colour in fixture.probes():
        got = area.pixel(px, py)
        if got != colour:
            out.append(f"Image1 pixel ({px}, {py}) is {fmt(got)}, expected {fmt(colour)}")
    wrong = sum(1 for a, b in zip(area.pixels(), Shot(fixture.W, fixture.H,
                                                      fixture.rgb()).pixels()) if a != b)
    return out + [f"Image1: {wrong} of {fixture.W * fixture.H} pixels differ from the picture"]


def swatches_are(shot, rows):
    out = []
    for name, rect, colour in rows:
        out += uniform(shot, name, rect, colour)
    return out


def frame_of(s, window):
    """(x, y, width, height) of a window's outer frame, title bar included, on the screen."""
    x, y, w, h = s.x.geometry(window)
    extents = s.x.window_property(window, "_NET_FRAME_EXTENTS")
    assert extents and len(extents) == 4, f"no frame extents on window {window}: {extents}"
    left, right, top, bottom = extents
    return (x - left, y - top, w + left + right, h + top + bottom)


def centred_in(frame, area):
    """Complaints unless frame stands centred on area (to the pixel that an odd difference of
    sizes leaves over)."""
    want = (area[0] + (area[2] - frame[2]) // 2, area[1] + (area[3] - frame[3]) // 2)
    if abs(frame[0] - want[0]) <= 1 and abs(frame[1] - want[1]) <= 1:
        return []
    return [f"the frame {frame} stands at {frame[:2]}, not centred at {want}"]


def start_screen(shot):
    """The first screen: swatch colours and frames, the sample photograph, no carry label."""
    out = swatches_are(shot, START_SWATCHES)
    for name, rect, _ in START_SWATCHES:
        out += framed(shot, name, rect)
    # The built-in photograph fills the picture area: many colours, not a blank.
    colours = len(set(shot.region(*PICTURE).pixels()))
    if colours < 500:
        out.append(f"Image1 shows only {colours} colours, not the sample photograph")
    return out + carry_label_hidden(shot)


# --- driving the dialogs, drops and saved files ----------------------------------------------

def type_file_name(app, path):
    """Types a path into the open dialog's file-name box and waits for the dialog's completion
    list of matching files, which appears over the dialog as one types."""
    app.wait_dialog()
    app.s.type_text(path)
    return wait_until(lambda: app.s.popups(app.proc.pid), app.s.t(10),
                      "the file-name completion list")


def open_typed_name(app):
    """Escape closes only the open dialog's completion list; Enter then opens the typed name."""
    app.s.key("Escape")
    wait_until(lambda: not app.s.popups(app.proc.pid), app.s.t(10), "the completion list to close")
    app.s.key("Return")


def open_picture(app, path, open_button=None):
    """Opens path through the open dialog: presses ОТКРЫТЬ (open_button: where app.click
    finds it, by default its centre), types the path and confirms it."""
    app.click(open_button or centre(OPEN_BUTTON))
    type_file_name(app, path)
    open_typed_name(app)


class DragSource:
    """The helper program that drags a file into another window through XDND."""

    def __init__(self, session, binary, path):
        self.s = session
        self.proc = session.spawn([binary, path], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        self.lines = []

    def expect(self, prefix, timeout):
        while True:
            line = read_line(self.proc.stdout, timeout)
            if line is None:
                raise AssertionError(f"drag source: no '{prefix}' line; got {self.lines}")
            self.lines.append(line)
            if line.startswith(prefix):
                return line

    def drag_to(self, screen_point):
        self.expect("ready", self.s.t(20))
        window = wait_until(lambda: (self.s.visible_windows(self.proc.pid) or [None])[0],
                            self.s.t(20), "the drag source's window")
        x, y, w, h = wait_until(lambda: self.s.x.geometry(window), self.s.t(5),
                                "the drag source's place")
        self.s.move_to(x + w // 2, y + h // 2)
        self.s.button(True)
        self.expect("dragging", self.s.t(10))
        # The pointer travels in steps; the target answers each position with a status, and the
        # button is let go only once it has accepted the drop.
        tx, ty = screen_point
        sx, sy = x + w // 2, y + h // 2
        for i in range(1, 9):
            self.s.move_to(sx + (tx - sx) * i // 8, sy + (ty - sy) * i // 8)
            time.sleep(0.03)
        deadline = time.monotonic() + self.s.t(10)
        nudge = 0
        while True:
            line = read_line(self.proc.stdout, 0.3)
            if line is not None:
                self.lines.append(line)
                if line.startswith("accepted"):
                    break
            if time.monotonic() > deadline:
                self.s.button(False)
                raise AssertionError(f"the drop target never accepted; source said {self.lines}")
            nudge = 1 - nudge
            self.s.move_to(tx + nudge, ty)
        self.s.button(False)
        result = self.expect("result", self.s.t(20))
        try:
            status = self.proc.wait(self.s.t(20))
        except subprocess.TimeoutExpired:
            raise AssertionError("drag source did not end after the drop") from None
        self.s.forget(self.proc)
        assert status == 0, f"drag source ended with {status}: {self.lines}"
        return result


def decode_jpeg(path):
    """(width, height, rgb bytes) of a JPEG file, through djpeg."""
    res = subprocess.run(["djpeg", "-pnm", path], capture_output=True, timeout=30)
    assert res.returncode == 0, f"djpeg failed on {path}: {res.stderr.decode(errors='replace')}"
    data = res.stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", f"djpeg gave {fields[0]!r}, not a colour picture"
    return int(fields[1]), int(fields[2]), data[pos + 1:]


# --- running journeys --------------------------------------------------------------------------

def journeys_in(names):
    """The journey_* functions of a module's globals(), by name without the prefix: the journeys
    its command line offers."""
    return {name[len("journey_"):]: fn for name, fn in names.items()
            if name.startswith("journey_")}


def main(journeys, make_session=None):
    """Runs the journeys named on the command line, each in a fresh session: by default an X
    display with openbox (make_session(args) gives another kind). journeys: name -> journey, as
    journeys_in gives them; the running script's docstring describes its command line."""
    usage = sys.modules["__main__"].__doc__ or ""
    parser = argparse.ArgumentParser(description=usage.strip().splitlines()[0] if usage else None)
    parser.add_argument("--app", required=True, help="the mirvane executable")
    parser.add_argument("--drag-source", help="the e2e_drag_source executable")
    parser.add_argument("--wait-for-wm", required=True, help="the e2e_wait_for_wm executable")
    parser.add_argument("--write-metafile", help="the e2e_write_metafile executable")
    parser.add_argument("--timeout-scale", type=float,
                        default=float(os.environ.get("MIRVANE_E2E_TIMEOUT_SCALE", "1")))
    parser.add_argument("journeys", nargs="+", choices=sorted(journeys))
    args = parser.parse_args()
    # A terminated run still takes its X server and temporary files down with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    args.app = os.path.abspath(args.app)
    if args.drag_source:
        args.drag_source = os.path.abspath(args.drag_source)
    args.wait_for_wm = os.path.abspath(args.wait_for_wm)
    if args.write_metafile:
        args.write_metafile = os.path.abspath(args.write_metafile)

    failed = skipped = 0
    for name in args.journeys:
        began = time.monotonic()
        try:
            # A journey may want the first key of the session to be its own.
            session = (make_session(args) if make_session
                       else Session(args.wait_for_wm, args.timeout_scale,
                                    first_key_first=getattr(journeys[name], "first_key_first",
                                                            True)))
            with session as s:
                try:
                    journeys[name](s, args)
                except (AssertionError, Exception):
                    shot_path = os.path.abspath(f"e2e-{name}-failure.ppm")
                    try:
                        if s.x is not None:
                            s.x.grab(0, 0, *xsession.SCREEN_SIZE).save_ppm(shot_path)
                        else:
                            s.screenshot().save_ppm(shot_path)
                        print(f"screen saved to {shot_path}", file=sys.stderr)
                    except Exception:
                        pass
                    raise
        except Skip as e:
            print(f"SKIP {name}: {e}")
            skipped += 1
            continue
        except Exception:
            print(f"FAIL {name} ({time.monotonic() - began:.1f} s)", flush=True)
            traceback.print_exc()
            failed += 1
            continue
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
    if failed:
        return 1
    return xsession.SKIP if skipped == len(args.journeys) else 0
