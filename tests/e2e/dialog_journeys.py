#!/usr/bin/env python3
"""End-to-end journeys through the open dialog's own parts: a file dragged into its name field,
and a place picked in its places pane.

    dialog_journeys.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm
                       [--drag-source .../e2e_drag_source] JOURNEY...

Exit status as for harness.main.
"""

import os
import sys

import harness
from harness import (BLOCKS, OPEN_BUTTON, DragSource, Mirvane, Skip, centre, open_typed_name,
                      picture_shows)
from xsession import wait_until

# Places in the dialog's client area, in pixels at scale 1: the name field's centre lies this
# far above the bottom edge and halfway across; the places pane's rows start this far below
# the top, one row every PLACE_ROW pixels, and are clicked this far from the left edge.
NAME_FIELD_ABOVE_BOTTOM = 52
FIRST_PLACE_BELOW_TOP = 50
PLACE_ROW = 18
PLACE_X = 45


def open_dialog(app):
    app.click(centre(OPEN_BUTTON))
    dialog = app.wait_dialog()
    geometry = app.s.x.geometry(dialog)
    assert geometry is not None, "the dialog has gone"
    return geometry


def name_field(geometry):
    x, y, w, h = geometry
    return (x + w // 2, y + h - NAME_FIELD_ABOVE_BOTTOM)


def journey_drag_into_dialog(s, args):
    """A file dragged from elsewhere into the open dialog's name field takes the dialog to its
    folder with it chosen, whatever the bytes of its name; Enter opens it."""
    if not args.drag_source:
        raise Skip("no drag source given")
    elsewhere = os.path.join(s.tmp, "elsewhere")
    os.mkdir(elsewhere)
    path = BLOCKS.write(os.path.join(elsewhere, os.fsdecode(b"caf\xe9 blocks.png")))
    app = Mirvane(s, args.app)
    app.wait_ready()
    geometry = open_dialog(app)
    DragSource(s, args.drag_source, path).drag_to(name_field(geometry))
    # The drop ends in the field; the keys go to it once the dialog is active again.
    app.wait_dialog()
    s.key("Return")
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: picture_shows(shot, BLOCKS), "the dragged picture")
    app.close()


def journey_pick_place(s, args):
    """The user's Pictures folder, named in the XDG user folders, is the second place after the
    home folder; a click on it shows it, and a bare name typed then opens a picture there."""
    home = s.env["HOME"]
    pictures = os.path.join(home, "Pictures")
    os.makedirs(pictures, exist_ok=True)
    BLOCKS.write(os.path.join(pictures, "blocks.png"))
    config = s.env.get("XDG_CONFIG_HOME") or os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
    app = Mirvane(s, args.app)
    app.wait_ready()
    x, y, w, h = open_dialog(app)
    s.click_at(x + PLACE_X, y + FIRST_PLACE_BELOW_TOP + PLACE_ROW)
    s.click_at(*name_field((x, y, w, h)))
    s.key("ctrl+a")
    s.type_text("blocks.png")
    wait_until(lambda: s.popups(app.proc.pid), s.t(10), "the file-name completion list")
    open_typed_name(app)
    app.wait_dialog_closed()
    app.wait_screen(lambda shot: picture_shows(shot, BLOCKS), "the picture in the place picked")
    app.close()


if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals())))
