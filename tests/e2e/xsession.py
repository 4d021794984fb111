"""A private X display for driving a real program: Xvfb with openbox, pixel reads through Xlib,
pointer and keyboard input through xdotool (XTest).

Standard library only. Every process started here is killed when the session ends, and also
when this Python process dies for any reason (each child gets PR_SET_PDEATHSIG).
"""

import contextlib
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

SKIP = 77  # CTest SKIP_RETURN_CODE

REQUIRED_TOOLS = ("Xvfb", "openbox", "xdotool")

SCREEN_SIZE = (1280, 1024)

# Two presses closer than Qt's double-click interval (400 ms) at one place become a double
# click; every click waits at least this long after the previous one.
CLICK_SPACING = 0.45


class Skip(Exception):
    pass


def missing_tools():
    return [t for t in REQUIRED_TOOLS if shutil.which(t) is None]


# --- child processes -------------------------------------------------------------------------

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child between fork and exec: the child is terminated when its parent goes,
    # so a harness killed by a CTest timeout leaves no Xvfb or program behind. (SIGTERM lets
    # Xvfb remove its lock file and socket.)
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def spawn(argv, env, **kwargs):
    return subprocess.Popen(argv, env=env, preexec_fn=_die_with_parent, **kwargs)


def stop(proc, grace=3.0):
    """Terminates a child (politely first) and reaps it; returns its exit status."""
    if proc is None:
        return None
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


# --- Xlib through ctypes ----------------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class _XKeyboardControl(ctypes.Structure):
    _fields_ = [
        ("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
        ("bell_pitch", ctypes.c_int), ("bell_duration", ctypes.c_int), ("led", ctypes.c_int),
        ("led_mode", ctypes.c_int), ("key", ctypes.c_int), ("auto_repeat_mode", ctypes.c_int),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _load_xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    sig = {
        "XOpenDisplay": (ctypes.c_void_p, [ctypes.c_char_p]),
        "XCloseDisplay": (ctypes.c_int, [ctypes.c_void_p]),
        "XDefaultRootWindow": (ctypes.c_ulong, [ctypes.c_void_p]),
        "XGetImage": (ctypes.POINTER(_XImage),
                      [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]),
        "XDestroyImage": (ctypes.c_int, [ctypes.POINTER(_XImage)]),
        "XTranslateCoordinates": (ctypes.c_int,
                                  [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]),
        "XGetWindowAttributes": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong,
                                                ctypes.POINTER(_XWindowAttributes)]),
        "XInternAtom": (ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
        "XGetWindowProperty": (ctypes.c_int,
                               [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]),
        "XFree": (ctypes.c_int, [ctypes.c_void_p]),
        "XQueryTree": (ctypes.c_int,
                       [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                        ctypes.POINTER(ctypes.c_ulong),
                        ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                        ctypes.POINTER(ctypes.c_uint)]),
        "XSendEvent": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.POINTER(_XEvent)]),
        "XFlush": (ctypes.c_int, [ctypes.c_void_p]),
        "XSync": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
        "XSetErrorHandler": (ctypes.c_void_p, [_X_ERROR_HANDLER]),
        "XGetAtomName": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_ulong]),
        "XChangeKeyboardControl": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong,
                                                  ctypes.POINTER(_XKeyboardControl)]),
    }
    for name, (res, args) in sig.items():
        fn = getattr(lib, name)
        fn.restype = res
        fn.argtypes = args
    return lib


class Shot:
    """An RGB snapshot of a screen rectangle; pixel coordinates are relative to its origin."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width} x {self.height}")
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h):
        rows = [self.rgb[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + w)]
                for r in range(h)]
        return Shot(w, h, b"".join(rows))

    def pixels(self):
        v = self.rgb
        return (tuple(v[i:i + 3]) for i in range(0, len(v), 3))

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)


class XConnection:
    def __init__(self, display):
        self._x = _load_xlib()
        # The default handler exits the process on any error (a window that went away, say).
        self._errors = []
        self._handler = _X_ERROR_HANDLER(lambda d, e: self._errors.append(e) or 0)
        self._x.XSetErrorHandler(self._handler)
        self._dpy = self._x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {display}")
        self.root = self._x.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def atom(self, name):
        return self._x.XInternAtom(self._dpy, name.encode(), 0)

    def window_property(self, window, name):
        """Returns the property's items as a list of integers (format 32) or bytes, or None."""
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = self._x.XGetWindowProperty(
            self._dpy, window, self.atom(name), 0, 1024, 0, 0, ctypes.byref(actual_type),
            ctypes.byref(actual_format), ctypes.byref(nitems), ctypes.byref(after),
            ctypes.byref(data))
        if status != 0 or not data:
            return None
        try:
            if actual_type.value == 0:
                return None
            if actual_format.value == 32:
                longs = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
                return [longs[i] for i in range(nitems.value)]
            return ctypes.string_at(data, nitems.value * actual_format.value // 8)
        finally:
            self._x.XFree(data)

    def geometry(self, window):
        """(x, y, width, height) of a window's inside, x and y on the screen; None if gone."""
        attrs = _XWindowAttributes()
        self._x.XSync(self._dpy, 0)
        before = len(self._errors)
        if not self._x.XGetWindowAttributes(self._dpy, window, ctypes.byref(attrs)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self._x.XTranslateCoordinates(self._dpy, window, self.root, 0, 0, ctypes.byref(x),
                                      ctypes.byref(y), ctypes.byref(child))
        self._x.XSync(self._dpy, 0)
        if len(self._errors) != before:
            return None
        return (x.value, y.value, attrs.width, attrs.height)

    def _attributes(self, window):
        attrs = _XWindowAttributes()
        self._x.XSync(self._dpy, 0)
        before = len(self._errors)
        ok = self._x.XGetWindowAttributes(self._dpy, window, ctypes.byref(attrs))
        self._x.XSync(self._dpy, 0)
        return attrs if ok and len(self._errors) == before else None

    def viewable(self, window):
        attrs = self._attributes(window)
        return attrs is not None and attrs.map_state == 2  # IsViewable

    def override_redirect_windows(self):
        """Mapped children of the root that the window manager does not manage: popups,
        menus, tool tips, drag icons."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x.XQueryTree(self._dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(count)):
            return []
        try:
            windows = [children[i] for i in range(count.value)]
        finally:
            if children:
                self._x.XFree(children)
        out = []
        for w in windows:
            attrs = self._attributes(w)
            if attrs is not None and attrs.map_state == 2 and attrs.override_redirect:
                out.append(w)
        return out

    def grab(self, x, y, w, h):
        """What the screen shows in a rectangle, as seen by the user (overlaps included)."""
        img = self._x.XGetImage(self._dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            raise RuntimeError(f"XGetImage failed for {w} x {h} at {x}, {y}")
        try:
            im = img.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000 \
                    or im.green_mask != 0xFF00 or im.blue_mask != 0xFF:
                raise RuntimeError("unexpected X image layout: need 32-bit BGRX")
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        finally:
            self._x.XDestroyImage(img)
        stride = w * 4
        if len(raw) != stride * h:
            raw = b"".join(raw[r * (len(raw) // h):r * (len(raw) // h) + stride]
                           for r in range(h))
        rgb = bytearray(w * h * 3)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return Shot(w, h, bytes(rgb))

    def atom_name(self, atom):
        raw = self._x.XGetAtomName(self._dpy, atom)
        if not raw:
            return None
        try:
            return ctypes.string_at(raw).decode()
        finally:
            self._x.XFree(raw)

    def atom_names(self, window, name):
        """The atoms of a window's ATOM-list property by name (e.g. _NET_WM_ALLOWED_ACTIONS)."""
        return [self.atom_name(a) for a in self.window_property(window, name) or []]

    def tree(self, window):
        """(parent, children bottom to top) of a window; (None, []) when it has gone."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self._x.XSync(self._dpy, 0)
        before = len(self._errors)
        ok = self._x.XQueryTree(self._dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count))
        self._x.XSync(self._dpy, 0)
        if not ok or len(self._errors) != before:
            return None, []
        try:
            return parent.value, [children[i] for i in range(count.value)]
        finally:
            if children:
                self._x.XFree(children)

    def send_to_root(self, window, message_type, *data):
        """A client message about window to the window manager, as pagers, task bars and
        keyboard shortcuts send them (EWMH: _NET_WM_STATE, _NET_ACTIVE_WINDOW, WM_CHANGE_STATE)."""
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.atom(message_type)
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.l[i] = value
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        self._x.XSendEvent(self._dpy, self.root, 0, mask, ctypes.byref(ev))
        self._x.XFlush(self._dpy)

    def set_key_repeat(self, on):
        """Turns the server's repeating of held keys on or off, so that a key can be held for
        as long as a check takes."""
        control = _XKeyboardControl()
        control.auto_repeat_mode = 1 if on else 0  # AutoRepeatModeOn, AutoRepeatModeOff
        self._x.XChangeKeyboardControl(self._dpy, 1 << 7, ctypes.byref(control))  # KBAutoRepeatMode
        self._x.XSync(self._dpy, 0)

    def close_window(self, window):
        """Asks a window to close the way a window manager's close button does."""
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.atom("WM_PROTOCOLS")
        ev.xclient.format = 32
        ev.xclient.l[0] = self.atom("WM_DELETE_WINDOW")
        ev.xclient.l[1] = 0  # CurrentTime
        self._x.XSendEvent(self._dpy, window, 0, 0, ctypes.byref(ev))
        self._x.XFlush(self._dpy)


# --- waiting ------------------------------------------------------------------------------------

class Timeout(AssertionError):
    pass


def wait_until(probe, timeout, what, interval=0.05):
    """Calls probe() until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def read_line(stream, timeout):
    """One line from a child's pipe, or None when nothing came within timeout."""
    deadline = time.monotonic() + timeout
    buf = b""
    fd = stream.fileno()
    while not buf.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return None
        chunk = os.read(fd, 1)
        if not chunk:
            return buf.decode(errors="replace") or None
        buf += chunk
    return buf.decode(errors="replace").rstrip("\n")


def private_environment(tmp):
    """The environment of a session's programs: a private HOME, runtime and temporary folder
    under tmp (made here), nothing of the caller's desktop, no session bus."""
    home = os.path.join(tmp, "home")
    runtime = os.path.join(tmp, "runtime")
    scratch = os.path.join(tmp, "scratch")
    for d in (home, runtime, scratch):
        os.makedirs(d, mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "QT_", "WAYLAND_", "DBUS_", "DISPLAY",
                                "XAUTHORITY", "SESSION_MANAGER"))}
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": runtime,
        # Whatever a program leaves in its temporary folder goes with the session.
        "TMPDIR": scratch,
        # No session bus: nothing may reach (or autostart) the desktop's D-Bus services.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    return env


# --- the session --------------------------------------------------------------------------------

class Session(contextlib.AbstractContextManager):
    """Xvfb + openbox on a free display, with a private HOME; torn down on every exit path."""

    def __init__(self, wait_for_wm, scale_timeouts=1.0, screen_size=SCREEN_SIZE,
                 first_key_first=True):
        """wait_for_wm: the e2e_wait_for_wm program, which proves that the window manager
        manages windows before anything is started on the display. first_key_first: the
        session sends its first key before anything runs (see _start); without it, the first
        key that a journey sends is the first of the session."""
        self.wait_for_wm = wait_for_wm
        self.first_key_first = first_key_first
        self.screen_size = screen_size
        self.procs = []
        self.tmp = None
        self.display = None
        self.x = None
        self.timeout_scale = scale_timeouts
        self._last_click = 0.0

    # Timeouts are generous: a sanitizer build on a loaded machine starts several times slower.
    def t(self, seconds):
        return seconds * self.timeout_scale

    def missing_tools(self):
        return missing_tools()

    def __enter__(self):
        missing = self.missing_tools()
        if missing:
            raise Skip("not installed: " + ", ".join(missing))
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="mirvane-e2e-")
        env = private_environment(self.tmp)
        env["QT_QPA_PLATFORM"] = "xcb"
        home = env["HOME"]
        self.log_path = os.path.join(self.tmp, "x.log")
        log = open(self.log_path, "wb")
        read_fd, write_fd = os.pipe()
        xvfb = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                      "%dx%dx24" % self.screen_size, "-nolisten", "tcp", "-noreset", "-br"],
                     os.environ.copy(), pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                     stdout=log, stderr=log)
        self.procs.append(xvfb)
        os.close(write_fd)
        number = read_line(os.fdopen(read_fd, "rb", buffering=0), self.t(20))
        if not number or not number.strip().isdigit():
            raise RuntimeError("Xvfb did not start: " + self._log_tail())
        self.display = ":" + number.strip()
        env["DISPLAY"] = self.display
        self.env = env
        self.x = XConnection(self.display)
        self.procs.append(spawn(["openbox", "--sm-disable"], env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, cwd=home))
        # The first key that xdotool sends switches the core keyboard over to the XTEST
        # keyboard, and the server tells every client that the keyboard mapping changed.
        # openbox answers that by dropping and taking again every key grab it has: a key
        # pressed in between (the F4 of the first Alt+F4) goes past it to the focused window.
        # So a key goes first, before anything runs on the display; the probe below then
        # proves that openbox has handled the change too, as it handles events in order.
        # (xdotool changes the mapping again to type a character that no key has: the
        # journeys type only what the keyboard has.)
        if self.first_key_first:
            self.xdotool("key", "shift")
        # openbox announces itself on the root window before it handles map requests; a window
        # mapped in between may never be shown. Only a managed probe window proves it ready.
        ready = subprocess.run([self.wait_for_wm, str(self.t(30))], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True)
        if ready.returncode != 0:
            raise RuntimeError("openbox did not start: "
                               + ready.stderr.decode(errors="replace").strip() + "\n"
                               + self._log_tail())

    def _log_tail(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def __exit__(self, *exc):
        # The X connection goes first: Xlib ends the process when its server vanishes.
        if self.x is not None:
            self.x.close()
            self.x = None
        for proc in reversed(self.procs):
            stop(proc)
        self.procs.clear()
        if self.tmp is not None:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None
        return False

    def spawn(self, argv, cwd=None, extra_env=None, **kwargs):
        env = dict(self.env)
        env.update(extra_env or {})
        proc = spawn(argv, env, cwd=cwd or self.env["HOME"], stdin=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def forget(self, proc):
        if proc in self.procs:
            self.procs.remove(proc)

    # --- xdotool ---

    def xdotool(self, *args, timeout=None):
        res = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                             timeout=timeout or self.t(20))
        if res.returncode != 0 and args[0] != "search":
            raise RuntimeError(f"xdotool {' '.join(map(str, args))} failed: "
                               f"{res.stderr.decode(errors='replace').strip()}")
        return res.stdout.decode(errors="replace")

    def visible_windows(self, pid):
        """The mapped top-level windows of a process: the window manager's clients whose
        _NET_WM_PID is pid, in the order they were mapped."""
        clients = self.x.window_property(self.x.root, "_NET_CLIENT_LIST") or []
        return [w for w in clients
                if self.x.window_property(w, "_NET_WM_PID") == [pid] and self.x.viewable(w)]

    def popups(self, pid):
        """The mapped popup windows (override-redirect) of a process."""
        return [w for w in self.x.override_redirect_windows()
                if self.x.window_property(w, "_NET_WM_PID") == [pid]]

    def window_name(self, window):
        name = self.x.window_property(window, "_NET_WM_NAME")
        if name is None:
            name = self.x.window_property(window, "WM_NAME")
        return name.decode("utf-8", errors="replace") if isinstance(name, bytes) else None

    def focused_window(self):
        out = self.xdotool("getwindowfocus", "-f")
        return int(out.strip())

    def _space_clicks(self):
        wait = self._last_click + CLICK_SPACING - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def click_at(self, x, y, button=1):
        """One press and release at a screen point."""
        self._space_clicks()
        self.xdotool("mousemove", "--sync", x, y, "click", button)
        self._last_click = time.monotonic()

    def move_to(self, x, y):
        self.xdotool("mousemove", "--sync", x, y)

    def button(self, down, button=1):
        self._space_clicks()
        self.xdotool("mousedown" if down else "mouseup", button)
        if not down:
            self._last_click = time.monotonic()

    def type_text(self, text):
        self.xdotool("type", "--delay", 20, text)

    def key(self, *keys):
        self.xdotool("key", *keys)
