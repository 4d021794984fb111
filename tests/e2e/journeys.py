#!/usr/bin/env python3
"""End-to-end journeys through the real Mirvane window on a private X display.

    journeys.py --app build/.../mirvane [--drag-source .../e2e_drag_source]
                [--write-metafile .../e2e_write_metafile] JOURNEY...

Each journey starts a fresh program, drives it with real pointer and keyboard input and checks
what the screen shows. Exit status 0: passed, 1: failed, 77: the X tools are missing (skipped).
On a failure the screen is written to e2e-<journey>-failure.ppm in the working directory.
"""

import os
import shutil
import sys
import time

import harness
import xsession
from harness import (BLOCKS, BLOCKS_2, CARRY_LABEL, CLIENT_SIZE, COMPONENT_SWATCH, DragSource,
                     HELP_BUTTON, MIXED_SWATCH, Mirvane, OPEN_BUTTON, PALETTE_BUTTON, PICTURE,
                     SAVE_BIG_BUTTON, SAVE_STRIP_BUTTON, STRIP, WHITE, carry_label_hidden,
                     carry_label_shown, centre, centred_in, decode_jpeg, frame_of, lower_arrow,
                     metafile_shows, open_typed_name, paint_label_area, paint_slider,
                     picture_shows, quadrant_probes, report_title, shelf_swatch, start_screen,
                     swatches_are, type_file_name, uniform, upper_arrow, write_emf)
from xsession import Skip, Timeout, wait_until


def journey_start_state(s, args):
    """The first screen: swatch colours and frames, the hidden carry label, caption, size."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    app.wait_screen(start_screen, "the start screen")

    x, y, w, h = app.geometry()
    assert (w, h) == CLIENT_SIZE, f"client area is {w} x {h}, expected 851 x 481"
    # The outer frame, title bar included, stands centred on the screen (to the pixel that an
    # odd difference of sizes leaves over).
    extents = s.x.window_property(app.window, "_NET_FRAME_EXTENTS")
    assert extents and len(extents) == 4, f"no frame extents on the window: {extents}"
    left, right, top, bottom = extents
    frame = (x - left, y - top, w + left + right, h + top + bottom)
    sw, sh = xsession.SCREEN_SIZE
    centred = ((sw - frame[2]) // 2, (sh - frame[3]) // 2)
    assert abs(frame[0] - centred[0]) <= 1 and abs(frame[1] - centred[1]) <= 1, \
        f"the frame {frame} stands at {frame[:2]}, not centred at {centred}"
    caption = s.window_name(app.window)
    assert caption == "Mirvane", f"caption is {caption!r}"
    # Fixed size: the window manager is told that the smallest and largest size are the same.
    hints = s.x.window_property(app.window, "WM_NORMAL_HINTS")
    assert hints and len(hints) >= 9, "no WM_NORMAL_HINTS"
    flags, min_size, max_size = hints[0], tuple(hints[5:7]), tuple(hints[7:9])
    assert flags & 16 and flags & 32 and min_size == CLIENT_SIZE and max_size == CLIENT_SIZE, \
        f"size hints allow resizing: min {min_size}, max {max_size}, flags {flags:#x}"
    app.close()


def journey_command_line_ignored(s, args):
    """No command line is read: neither Qt's own options (a caption, a style sheet, a
    right-to-left layout) nor a picture's name change the first screen."""
    qss = os.path.join(s.tmp, "red.qss")
    with open(qss, "w") as f:
        f.write("QWidget { background: red; color: red; }\n")
    picture = BLOCKS.write(os.path.join(s.tmp, "blocks.png"))
    app = Mirvane(s, args.app, arguments=["-qwindowtitle", "Foo", "-stylesheet", qss, "-reverse",
                                          picture])
    app.wait_ready()
    app.wait_screen(start_screen, "the start screen")
    caption = s.window_name(app.window)
    assert caption == "Mirvane", f"caption is {caption!r}"
    app.close()


def journey_carry(s, args):
    """Shelf 1 is picked up (the carry label appears) and put down on shelf 16."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    shelf1 = ("Panel18 (shelf 1)", shelf_swatch(1), (0, 153, 125))
    start = app.wait_screen(lambda shot: swatches_are(shot, [shelf1]) + carry_label_hidden(shot),
                            "the start state")

    app.click(centre(shelf_swatch(1)))
    app.wait_screen(lambda shot: carry_label_shown(shot) + swatches_are(
        shot, [shelf1, ("Panel48 (shelf 16)", shelf_swatch(16), WHITE)]),
        "ДОБАВИТЬ ЦВЕТ after the pick-up")

    app.click(centre(shelf_swatch(16)))
    done = app.wait_screen(lambda shot: carry_label_hidden(shot) + swatches_are(
        shot, [shelf1, ("Panel48 (shelf 16)", shelf_swatch(16), (0, 153, 125))]),
        "shelf 16 to take the colour")
    # The label leaves nothing behind, and nothing else on the shelf changed.
    assert done.region(*CARRY_LABEL).rgb == start.region(*CARRY_LABEL).rgb, \
        "the carry label's area differs from the start"
    for k in list(range(2, 16)) + list(range(17, 22)):
        rect = shelf_swatch(k)
        assert done.region(*rect).rgb == start.region(*rect).rgb, f"shelf {k} changed"
    app.close()


def slider_journey(s, args, paint, after_down, after_up):
    """One click on the lower arrow of paint n's slider lowers its weight by one (the label
    changes and the mixed colour follows); one on the upper arrow brings the weight back."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    mixed = "Panel16 (mixed swatch)"
    start = app.wait_screen(lambda shot: uniform(shot, mixed, MIXED_SWATCH, (207, 158, 143)),
                            "the start mixed colour")
    label = paint_label_area(paint)
    slider = paint_slider(paint)

    app.click(lower_arrow(slider))
    app.wait_screen(lambda shot: uniform(shot, mixed, MIXED_SWATCH, after_down),
                    "the mixed colour after the lower arrow")
    # The weight label is redrawn at the release together with the colour.
    app.wait_screen(lambda shot: [] if shot.region(*label).rgb != start.region(*label).rgb
                    else ["the weight label still shows its start text"],
                    "the weight label to change", timeout=5)

    app.click(upper_arrow(slider))
    app.wait_screen(lambda shot: uniform(shot, mixed, MIXED_SWATCH, after_up)
                    + ([] if shot.region(*label).rgb == start.region(*label).rgb
                       else ["the weight label does not show its start text again"]),
                    "the weight back at 50")
    app.close()


def journey_slider_paint1(s, args):
    # Paint 1 becomes the active paint at the first press; its weight is 49 after the release.
    slider_journey(s, args, 1, after_down=(206, 157, 143), after_up=(206, 156, 143))


def journey_slider_paint4(s, args):
    slider_journey(s, args, 4, after_down=(207, 157, 143), after_up=(207, 158, 143))


def red_of_component_swatch(shot):
    return shot.pixel(*centre(COMPONENT_SWATCH))[0]


def first_key_journey(s, args, key, held, released, second):
    """The first keys of an X session: Tab three times to the red slider (openbox takes its key
    grabs again after the first, as the keyboard mapping changed), then one arrow key, held and
    released, and another. The slider steps once a key and notifies before each step is stored
    and once more at the release: the component trails the slider while the key is held and
    is 255 minus its position after. At start the slider stands at 127 while the component
    is 127, one below what its position gives, so the first key moves the component by two."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    grey = (127, 127, 127)
    app.wait_screen(lambda shot: uniform(shot, "Panel15 (component swatch)", COMPONENT_SWATCH,
                                         grey), "the start component colour")
    s.x.set_key_repeat(False)

    def red_is(value):
        def check(shot):
            red = red_of_component_swatch(shot)
            return [] if red == value else [f"the component swatch's red is {red}, not {value}"]
        return check
    for k in ("Tab", "Tab", "Tab"):
        s.key(k)
    s.xdotool("keydown", key)
    app.wait_screen(red_is(held), f"red {held} while {key} is held")
    # Nothing more comes while it stays held.
    time.sleep(0.3)
    app.wait_screen(red_is(held), f"red still {held} while {key} is held", timeout=1)
    s.xdotool("keyup", key)
    app.wait_screen(red_is(released), f"red {released} once {key} is released")
    s.key(key)
    app.wait_screen(red_is(second), f"red {second} after one more {key}")
    # Green and blue never moved.
    app.wait_screen(lambda shot: [] if shot.pixel(*centre(COMPONENT_SWATCH))[1:] == (127, 127)
                    else ["green or blue changed"], "green and blue at 127")
    app.close()


def journey_first_key_left(s, args):
    # Left steps up as Up does: positions 126, then 125.
    first_key_journey(s, args, "Left", held=128, released=129, second=130)


def journey_first_key_down(s, args):
    # Positions 128, then 129.
    first_key_journey(s, args, "Down", held=128, released=127, second=126)


# The first key of these journeys' sessions is the journey's own.
journey_first_key_left.first_key_first = False
journey_first_key_down.first_key_first = False


def start_typing_into_open_dialog(s, args):
    """Starts the program, presses ОТКРЫТЬ and types the path of a fresh BLOCKS picture."""
    path = BLOCKS.write(os.path.join(s.tmp, "blocks.png"))
    app = Mirvane(s, args.app)
    app.wait_ready()
    app.click(centre(OPEN_BUTTON))
    type_file_name(app, path)
    return app


def journey_open_picture(s, args):
    """A picture chosen in the open dialog is shown unscaled; presses on it pick its colours
    into the strip and the component swatch."""
    app = start_typing_into_open_dialog(s, args)
    open_typed_name(app)
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: picture_shows(shot, BLOCKS), "the opened picture")

    for (px, py) in [(300, 60), (40, 240)]:
        colour = BLOCKS.colour(px, py)
        app.click((PICTURE[0] + px, PICTURE[1] + py))
        app.wait_screen(lambda shot: swatches_are(shot, [
            ("Image2 (strip)", STRIP, colour),
            ("Panel15 (component swatch)", COMPONENT_SWATCH, colour)]),
            f"the colour picked at ({px}, {py})")
    app.close()


def journey_open_with_enter(s, args):
    """Enter pressed while the dialog's completion list is showing opens the file, and
    leaves nothing of the dialog behind: the next click on the window does its work."""
    app = start_typing_into_open_dialog(s, args)
    s.key("Return")
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: picture_shows(shot, BLOCKS), "the opened picture")
    try:
        wait_until(lambda: not s.popups(app.proc.pid), s.t(5), "the completion list to close")
    except Timeout as e:
        raise AssertionError(f"{e}: it stays over the main window after the dialog "
                             "closed") from None
    app.click(centre(shelf_swatch(1)))
    app.wait_screen(carry_label_shown, "the first click after the dialog to pick shelf 1 up")
    app.close()


def journey_drop_picture(s, args):
    """A picture file dropped on the window through XDND is opened without a dialog, whatever
    the bytes of its name; the drop may land on the picture or on any other control."""
    first = BLOCKS.write(os.path.join(s.tmp, "blocks.png"))
    second = BLOCKS_2.write(os.path.join(s.tmp, "other blocks.PNG"))
    # A name in Latin-1, not valid UTF-8: the bytes 0xE4 and 0xFF reach the file system as
    # they are (Python's surrogate escapes).
    third = BLOCKS.write(os.path.join(s.tmp, os.fsdecode(b"Bl\xe4tter \xff.png")))
    app = Mirvane(s, args.app)
    app.wait_ready()

    for path, fixture, target in [(first, BLOCKS, centre(PICTURE)),
                                  (second, BLOCKS_2, centre(paint_slider(1))),
                                  (third, BLOCKS, centre(PICTURE))]:
        DragSource(s, args.drag_source, path).drag_to(app.screen_point(target))
        app.wait_screen(lambda shot: picture_shows(shot, fixture),
                        f"the picture dropped on {target}")
        assert not app.dialogs(), "a dialog opened for a dropped file"
    app.close()


def journey_drop_folder(s, args):
    """A folder named like a picture, dropped on the window: the drop is finished with its
    source first (the source ends while the report is still up), then the failed open shows the
    error report; once it is closed the window goes on as before."""
    folder = os.path.join(s.tmp, "x.jpg")
    os.mkdir(folder)
    app = Mirvane(s, args.app)
    app.wait_ready()
    # Returns only once the source has been told that the drop is finished with.
    DragSource(s, args.drag_source, folder).drag_to(app.screen_point(centre(PICTURE)))
    report = app.wait_dialog()
    caption = s.window_name(report)
    assert caption == report_title(args.app), f"a window {caption!r} opened, not the error report"
    s.key("Return")
    app.wait_dialog_closed()
    app.wait_screen(start_screen, "the start screen after the report")
    app.click(centre(shelf_swatch(1)))
    app.wait_screen(carry_label_shown, "the first click after the report to pick shelf 1 up")
    app.close()


def pick_each_quadrant(app, fixture):
    for (px, py), colour in quadrant_probes(fixture)[1:3]:
        app.click((PICTURE[0] + px, PICTURE[1] + py))
        app.wait_screen(lambda shot: swatches_are(shot, [
            ("Image2 (strip)", STRIP, colour),
            ("Panel15 (component swatch)", COMPONENT_SWATCH, colour)]),
            f"the colour picked at ({px}, {py})")


def journey_metafile(s, args):
    """An EMF chosen in the open dialog and another dropped on the window are drawn filling
    the picture area, and their colours are picked like a photograph's."""
    chosen = write_emf(args.write_metafile, os.path.join(s.tmp, "chart.emf"), BLOCKS)
    dropped = write_emf(args.write_metafile, os.path.join(s.tmp, "diagram.EMF"), BLOCKS_2)
    app = Mirvane(s, args.app)
    app.wait_ready()
    app.click(centre(OPEN_BUTTON))
    type_file_name(app, chosen)
    s.key("Escape")
    wait_until(lambda: not s.popups(app.proc.pid), s.t(10), "the completion list to close")
    s.key("Return")
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: metafile_shows(shot, BLOCKS), "the opened metafile")
    pick_each_quadrant(app, BLOCKS)

    DragSource(s, args.drag_source, dropped).drag_to(app.screen_point(centre(PICTURE)))
    app.wait_screen(lambda shot: metafile_shows(shot, BLOCKS_2), "the dropped metafile")
    assert not app.dialogs(), "a dialog opened for a dropped file"
    pick_each_quadrant(app, BLOCKS_2)
    app.close()


def journey_save_big_swatch(s, args):
    """The save button under the big swatch proposes the colour's number; accepting it writes
    a 702 x 540 JPEG of that colour in the folder the dialog shows (the working folder)."""
    if shutil.which("djpeg") is None:
        raise Skip("djpeg is not installed")
    folder = os.path.join(s.tmp, "saves")
    os.mkdir(folder)
    app = Mirvane(s, args.app, cwd=folder)
    app.wait_ready()
    app.click(centre(SAVE_BIG_BUTTON))
    app.wait_dialog()
    s.key("Return")
    target = os.path.join(folder, "12005866.jpg")
    wait_until(lambda: os.path.exists(target), s.t(20), "12005866.jpg to be written")
    app.wait_dialog_closed()
    assert sorted(os.listdir(folder)) == ["12005866.jpg"], \
        f"the folder holds {sorted(os.listdir(folder))}"

    width, height, rgb = decode_jpeg(target)
    assert (width, height) == (702, 540), f"the picture is {width} x {height}"
    assert len(rgb) == width * height * 3, "the decoded picture is short"
    for name, channel, want in [("red", 0, 234), ("green", 1, 49), ("blue", 2, 183)]:
        values = rgb[channel::3]
        lo, hi = min(values), max(values)
        assert want - 3 <= lo and hi <= want + 3, \
            f"{name} ranges over {lo}..{hi}, expected {want} within 3"
    app.close()


def journey_dialogs_centred(s, args):
    """The colour, open and save dialogs stand centred over the main window by their frames, at
    the first opening as at the second; the help window is centred on the screen, both times."""
    app = Mirvane(s, args.app)
    app.wait_ready()
    main_frame = frame_of(s, app.window)
    screen = (0, 0) + xsession.SCREEN_SIZE
    complaints = []
    for name, button, area in [("colour dialog", PALETTE_BUTTON, main_frame),
                               ("open dialog", OPEN_BUTTON, main_frame),
                               ("save dialog", SAVE_STRIP_BUTTON, main_frame),
                               ("help window", HELP_BUTTON, screen)]:
        places = []
        for opening in ("first", "second"):
            app.click(centre(button))
            dialog = app.wait_dialog()
            # Placed before it was mapped; a move after that would show here.
            time.sleep(0.3)
            frame = frame_of(s, dialog)
            places.append(frame)
            complaints += [f"{name}, {opening} opening: {c}" for c in centred_in(frame, area)]
            s.x.close_window(dialog)
            app.wait_dialog_closed()
            # xdotool's synchronous move waits in vain for a pointer that is already there.
            s.move_to(*app.screen_point(app.background))
        if places[0] != places[1]:
            complaints.append(f"{name}: first opening at {places[0]}, second at {places[1]}")
    assert not complaints, "\n  ".join(complaints)
    app.close()


def journey_stop_signal(s, args):
    """Told to stop (SIGTERM, as a session logout does), the program ends with status 0 and
    leaves none of its private files behind, also while a colour is carried."""
    scratch = os.path.join(s.tmp, "scratch")  # the session's TMPDIR
    before = set(os.listdir(scratch))
    app = Mirvane(s, args.app)
    app.wait_ready()
    assert set(os.listdir(scratch)) - before, "the program made no private settings folder"
    app.click(centre(shelf_swatch(1)))
    app.wait_screen(carry_label_shown, "the carrying label after a click on shelf 1")
    app.terminate()
    left = sorted(n for n in set(os.listdir(scratch)) - before if n.startswith("mirvane"))
    assert not left, f"the program left {left} behind"


if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals())))
