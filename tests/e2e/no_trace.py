#!/usr/bin/env python3
"""The program leaves no trace between runs: started with a fresh HOME and fresh XDG folders,
it goes through every dialog (the open dialog, the error report, the colour dialog with a
custom colour added, the save dialog, the help window) and ends; afterwards nothing under HOME,
the XDG folders or the temporary folder was created, changed or removed, apart from the one
file that the save wrote.

    no_trace.py --app MIRVANE --wait-for-wm E2E_WAIT_FOR_WM (no_trace_close | no_trace_sigterm)

no_trace_close: the program is ended by its window's close button; no_trace_sigterm: by SIGTERM.
Exit status as for harness.main.
"""

import os
import signal
import stat
import subprocess
import sys

import harness
from harness import (BLOCKS, HELP_BUTTON, PALETTE_BUTTON, SAVE_STRIP_BUTTON, STRIP, Mirvane,
                      centre, fmt, open_picture, picture_shows, report_title, swatches_are)
from xsession import wait_until


# The colour dialog's own layout (Qt's, in Russian, Fusion style, the program's fonts), in the
# dialog's client pixels. A change of it shows as a custom colour that did not arrive.
COLOUR_HTML_FIELD = (395, 346)
COLOUR_ADD_CUSTOM = (122, 348)
COLOUR_FIRST_CUSTOM_CELL = (25, 297)
COLOUR_OK = (378, 381)

CUSTOM = (26, 43, 60)


def harness_file(top, path):
    """The harness's own logs at the top of the session folder: no business of the program."""
    return os.path.dirname(path) == top and path.endswith((".log", ".err"))


def snapshot(top):
    """Every file, folder and link under top, with what a change would alter. Folders are
    listed without their times: a private folder made and removed again inside one changes
    its time, and leaves nothing."""
    out = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if harness_file(top, path):
                continue
            st = os.lstat(path)
            rel = os.path.relpath(path, top)
            if stat.S_ISDIR(st.st_mode):
                out[rel] = ("folder", stat.S_IMODE(st.st_mode))
            elif stat.S_ISLNK(st.st_mode):
                out[rel] = ("link", os.readlink(path))
            else:
                out[rel] = ("file", st.st_size, st.st_mtime_ns, stat.S_IMODE(st.st_mode))
    return out


def differences(before, after):
    out = [f"created: {p}" for p in sorted(set(after) - set(before))]
    out += [f"removed: {p}" for p in sorted(set(before) - set(after))]
    out += [f"changed: {p}" for p in sorted(set(before) & set(after)) if before[p] != after[p]]
    return out


def press(app, window, point):
    """A click at a point of another of the program's windows (a dialog)."""
    x, y, _, _ = app.s.x.geometry(window)
    app.s.click_at(x + point[0], y + point[1])


def use_every_dialog(s, app, app_path, pictures):
    # The open dialog, with a good picture...
    open_picture(app, pictures["good"])
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: picture_shows(shot, BLOCKS), "the opened picture")
    # ...and with a damaged one, which the error report answers.
    open_picture(app, pictures["damaged"])
    # The report, captioned with the application title (made from the executable's name),
    # follows the open dialog as soon as that closes.
    title = report_title(app_path)
    wait_until(lambda: [s.window_name(w) for w in app.dialogs()] == [title], s.t(20),
               "the error report alone")
    app.wait_dialog()
    s.key("Return")
    app.wait_dialog_closed()

    # The colour dialog: a colour typed, added to the custom colours, then confirmed.
    app.click(centre(PALETTE_BUTTON))
    dialog = app.wait_dialog()
    press(app, dialog, COLOUR_HTML_FIELD)
    s.key("ctrl+a")
    s.type_text("#%02x%02x%02x" % CUSTOM)
    s.key("Tab")
    press(app, dialog, COLOUR_ADD_CUSTOM)

    def custom_cell():
        x, y, _, _ = s.x.geometry(dialog)
        cx, cy = COLOUR_FIRST_CUSTOM_CELL
        return s.x.grab(x + cx, y + cy, 1, 1).pixel(0, 0) == CUSTOM
    wait_until(custom_cell, s.t(10), f"the custom colour {fmt(CUSTOM)} in the colour dialog")
    press(app, dialog, COLOUR_OK)
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: swatches_are(shot, [("Image2 (strip)", STRIP, CUSTOM)]),
                    "the strip to take the chosen colour")

    # The save dialog, accepting the proposed name in the working folder.
    app.click(centre(SAVE_STRIP_BUTTON))
    app.wait_dialog()
    s.key("Return")
    app.wait_dialog_closed()

    # The help window, closed from its title bar.
    app.click(centre(HELP_BUTTON))
    help_window = app.wait_dialog()
    s.x.close_window(help_window)
    app.wait_dialog_closed()


def run(s, args):
    pictures_dir = os.path.join(s.tmp, "pictures")
    work = os.path.join(s.tmp, "work")
    for d in (pictures_dir, work):
        os.mkdir(d)
    pictures = {"good": BLOCKS.write(os.path.join(pictures_dir, "blocks.png")),
                "damaged": os.path.join(pictures_dir, "notes.jpg")}
    with open(pictures["damaged"], "w") as f:
        f.write("not a picture\n")
    saved_name = "%d.jpg" % (CUSTOM[0] | CUSTOM[1] << 8 | CUSTOM[2] << 16)

    # The save dialog proposes the colour's number in the folder it shows, which may be the
    # working folder or the one a picture was last opened from.
    def saved_file():
        for folder in (work, pictures_dir):
            if os.path.exists(os.path.join(folder, saved_name)):
                return os.path.join(folder, saved_name)
        return None

    # The display, the window manager and the session folders are up: this is the baseline.
    before = snapshot(s.tmp)
    app = Mirvane(s, args.app, cwd=work)
    app.wait_ready()
    use_every_dialog(s, app, args.app, pictures)
    saved = wait_until(saved_file, s.t(10), f"{saved_name} to be written")

    if args.ending == "close":
        app.close()
    else:
        app.proc.send_signal(signal.SIGTERM)
        try:
            status = app.proc.wait(s.t(20))
        except subprocess.TimeoutExpired:
            raise AssertionError("mirvane did not end on SIGTERM") from None
        s.forget(app.proc)
        assert status == 0, f"mirvane ended with status {status} on SIGTERM"
    after = snapshot(s.tmp)
    expected = os.path.relpath(saved, s.tmp)
    assert expected in after and expected not in before, f"the save did not write {expected}"
    del after[expected]
    left = differences(before, after)
    assert not left, "the run left traces:\n  " + "\n  ".join(left)


def journey_no_trace_close(s, args):
    """Ended by its window's close button."""
    args.ending = "close"
    run(s, args)


def journey_no_trace_sigterm(s, args):
    """Ended by SIGTERM."""
    args.ending = "sigterm"
    run(s, args)



if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals())))
