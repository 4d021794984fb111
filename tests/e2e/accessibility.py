#!/usr/bin/env python3
"""Reads the running Mirvane window the way a screen reader does: through AT-SPI, on a private
D-Bus session bus with its own accessibility bus, on a private X display.

    accessibility.py --app .../mirvane --wait-for-wm .../e2e_wait_for_wm accessibility_tree

Checks the names, roles, descriptions and values of the controls, then a few actions: pressing
a swatch through its accessible action, a real click that puts the carried colour down, and
keyboard focus moves, which must be announced. Exit status as for harness.main; skipped (77)
when the D-Bus, AT-SPI or pyatspi pieces are not installed.
"""

import os
import shutil
import subprocess
import sys
import time

import harness
from harness import Mirvane, centre, shelf_swatch
from xsession import Skip, read_line, wait_until

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

PUSH_BUTTON, SLIDER, PROGRESS_BAR, IMAGE, LABEL = (
    "push button", "slider", "progress bar", "image", "label")


def start_private_bus(s):
    """A session bus of the test's own, with the accessibility bus switched on the way a screen
    reader switches it on (org.a11y.Status IsEnabled); returns its address."""
    if shutil.which("dbus-daemon") is None or shutil.which("dbus-send") is None \
            or not os.path.exists(BUS_LAUNCHER):
        raise Skip("not installed: dbus-daemon, dbus-send or at-spi2-core")
    socket = os.path.join(s.env["XDG_RUNTIME_DIR"], "session-bus")
    bus = s.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   "--address=unix:path=" + socket], stdout=subprocess.PIPE)
    address = read_line(bus.stdout, s.t(20))
    if not address:
        raise RuntimeError("the private session bus did not start")
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address.strip()
    # This process reads the tree through the same buses.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = s.env["DBUS_SESSION_BUS_ADDRESS"]
    if s.display:
        os.environ["DISPLAY"] = s.display
    os.environ["XDG_RUNTIME_DIR"] = s.env["XDG_RUNTIME_DIR"]
    enable = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
         "variant:boolean:true"], env=s.env, capture_output=True, timeout=s.t(20))
    if enable.returncode != 0:
        raise RuntimeError("cannot switch the accessibility bus on: "
                           + enable.stderr.decode(errors="replace"))
    return address


class Tree:
    """The accessible objects of one application, read through pyatspi."""

    def __init__(self, pyatspi, app_name, timeout):
        self.pyatspi = pyatspi
        self.app = wait_until(lambda: self._find_app(app_name), timeout,
                              f"the application {app_name!r} on the accessibility bus",
                              interval=0.2)

    def _find_app(self, name):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == name and a.childCount > 0:
                return a
        return None

    def window(self, name):
        for i in range(self.app.childCount):
            w = self.app.getChildAtIndex(i)
            if w is not None and w.name == name:
                return w
        return None

    def walk(self, node):
        yield node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.walk(child)

    def by_name(self, root):
        """name -> list of objects of that name under root."""
        out = {}
        for node in self.walk(root):
            out.setdefault(node.name, []).append(node)
        return out


def value_of(node):
    return node.queryValue().currentValue


def pump(seconds):
    from gi.repository import GLib
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def connect(s):
    """Starts the session's private buses and returns pyatspi, connected to them."""
    start_private_bus(s)
    try:
        import pyatspi
    except ImportError:
        raise Skip("not installed: python3-pyatspi") from None
    return pyatspi


def journey_accessibility_tree(s, args):
    pyatspi = connect(s)

    app = Mirvane(s, args.app)
    app.wait_ready()
    tree = Tree(pyatspi, "mirvane", s.t(30))
    window = wait_until(lambda: tree.window("Mirvane"), s.t(20), "the main window's object")
    assert window.getRoleName() in ("frame", "window"), \
        f"the main window is a {window.getRoleName()}"

    def controls():
        return tree.by_name(window)

    def one(name):
        found = controls().get(name, [])
        assert len(found) == 1, f"{len(found)} objects are named {name!r}"
        return found[0]

    def expect(name, role, description=None, value=None):
        node = one(name)
        assert node.getRoleName() == role, f"{name!r} is a {node.getRoleName()}, not a {role}"
        if description is not None:
            assert node.description == description, \
                f"{name!r} describes itself as {node.description!r}, not {description!r}"
        if value is not None:
            got = value_of(node)
            assert got == value, f"{name!r} has the value {got}, expected {value}"
        return node

    for caption in ("ОТКРЫТЬ", "ПАЛИТРА", "СПРАВКА"):
        expect(caption, PUSH_BUTTON)
    saves = controls().get("СОХРАНИТЬ", [])
    assert len(saves) == 2 and all(n.getRoleName() == PUSH_BUTTON for n in saves), \
        f"expected two save buttons, found {[n.getRoleName() for n in saves]}"
    # The same caption, told apart by what each saves.
    said = sorted(n.description for n in saves)
    assert said == ["Сохранить цвет большого образца в файл JPEG",
                    "Сохранить цвет полосы в файл JPEG"], f"the save buttons say {said}"
    for caption in ("СОСТАВЛЯЮЩИЕ ЦВЕТА", "СМЕШИВАНИЕ КРАСОК"):
        expect(caption, LABEL)
    picture = expect("Фотография", IMAGE)
    assert "цвет" in picture.description, f"the picture says {picture.description!r}"
    expect("Большой образец", PUSH_BUTTON, "R 234, G 49, B 183")
    expect("Цвет из составляющих", PUSH_BUTTON, "R 127, G 127, B 127")
    expect("Смешанный цвет", PUSH_BUTTON, "R 207, G 158, B 143")
    expect("Полоса цвета", PUSH_BUTTON, "R 255, G 255, B 255")
    for k in range(1, 22):
        expect(f"Образец {k}", PUSH_BUTTON)
    expect("Образец 1", PUSH_BUTTON, "R 0, G 153, B 125")
    expect("Образец 16", PUSH_BUTTON, "R 255, G 255, B 255")
    for c in ("красный", "зелёный", "синий"):
        # A slider reads as the number beside it, not as its position.
        expect(f"Ползунок: {c}", SLIDER, value=127.0)
        expect(f"Уровень: {c}", PROGRESS_BAR, value=127.0)
    for n in range(1, 5):
        expect(f"Ползунок: краска {n}", SLIDER, value=50.0)
        expect(f"Доля: краска {n}", PROGRESS_BAR, value=50.0)
        expect(f"Цвет: краска {n}", PUSH_BUTTON)
    def carry_label_showing():
        return one("ДОБАВИТЬ ЦВЕТ").getState().contains(pyatspi.STATE_SHOWING)
    expect("ДОБАВИТЬ ЦВЕТ", LABEL)
    assert not carry_label_showing(), "the hidden carry label is showing"

    # Shelf 1 pressed through its accessible action: the colour is carried, the label shows.
    shelf1 = one("Образец 1")
    action = shelf1.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert "Press" in names, f"shelf 1 offers {names}"
    action.doAction(names.index("Press"))
    wait_until(carry_label_showing, s.t(10), "the carry label to show")
    # A real click puts it down on shelf 16, whose description follows.
    app.click(centre(shelf_swatch(16)))
    wait_until(lambda: one("Образец 16").description == "R 0, G 153, B 125", s.t(10),
               "shelf 16 to report the carried colour")
    wait_until(lambda: not carry_label_showing(), s.t(10), "the carry label to hide")

    # Focus moves are announced.
    focused = []
    pyatspi.Registry.registerEventListener(
        lambda e: focused.append(e.source.name) if e.detail1 else None,
        "object:state-changed:focused")
    pump(0.3)
    for _ in range(3):  # ОТКРЫТЬ -> ПАЛИТРА -> СОХРАНИТЬ -> red slider
        s.key("Tab")
        pump(0.3)
    wait_until(lambda: pump(0.1) or focused[-1:] == ["Ползунок: красный"], s.t(10),
               f"the red slider's focus to be announced (heard {focused})")
    assert focused[:2] == ["ПАЛИТРА", "СОХРАНИТЬ"], f"focus moves announced: {focused}"
    # A step up on the focused slider: its value and its gauge's follow.
    s.key("Up")
    wait_until(lambda: value_of(one("Уровень: красный")) == 129.0, s.t(10),
               "the red gauge to report 129")
    assert value_of(one("Ползунок: красный")) == 129.0, "the red slider did not report 129"
    expect("Цвет из составляющих", PUSH_BUTTON, "R 129, G 127, B 127")
    app.close()



if __name__ == "__main__":
    sys.exit(harness.main(harness.journeys_in(globals())))
