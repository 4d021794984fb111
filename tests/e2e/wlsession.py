"""A private Wayland compositor for driving a real program: Weston's headless backend on its own
runtime folder and socket, with screenshots through weston-screenshooter (Weston's --debug
lets that client take the screen).

Standard library only. Every process started here goes when the session ends, and also when
this Python process dies (PR_SET_PDEATHSIG, as in xsession).
"""

import glob
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

from xsession import Session, Shot, private_environment, spawn, wait_until

REQUIRED_TOOLS = ("weston", "weston-screenshooter")

SCREEN_SIZE = (1280, 1024)


def decode_png(data):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as a Shot (alpha dropped)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + (left + prev[i]) // 2) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if bpp == 4:
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
        pixels = bytes(rgb)
    return Shot(width, height, pixels)


class WestonSession(Session):
    """Weston (headless, pixman) on a socket of its own, with a private HOME and runtime
    folder; scale is the output's scale factor. There is no X display: self.x is None."""

    def __init__(self, scale_timeouts=1.0, scale=1):
        super().__init__(None, scale_timeouts)
        self.scale = scale

    def missing_tools(self):
        return [t for t in REQUIRED_TOOLS if shutil.which(t) is None]

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="mirvane-wl-")
        self.shots = os.path.join(self.tmp, "shots")
        os.makedirs(self.shots, mode=0o700)
        env = private_environment(self.tmp)
        socket = "mirvane-wayland"
        env.update({
            "WAYLAND_DISPLAY": socket,
            "QT_QPA_PLATFORM": "wayland",
            # The headless backend has no seat, and Qt 6.4's Wayland input method then crashes
            # at the first text cursor it draws (QWaylandInputDevice::textInput() on a null
            # device). A desktop session always has a seat; here, no input method is loaded.
            "QT_IM_MODULE": "none",
        })
        # libwayland-client has no frame pointers: LeakSanitizer's fast unwinder stops in it and
        # cannot see the Qt frames above, which the suppressions name.
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self.env = env
        self.log_path = os.path.join(self.tmp, "weston.log")
        log = open(self.log_path, "wb")
        self.procs.append(spawn(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
             "--socket=" + socket, "--width=%d" % SCREEN_SIZE[0],
             "--height=%d" % SCREEN_SIZE[1], "--scale=%d" % self.scale, "--idle-time=0"],
            env, cwd=env["HOME"], stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        # Up once it hands out a screenshot: the shell and the output are then in place.
        try:
            wait_until(lambda: self._weston_alive() and self.screenshot(quiet=True),
                       self.t(30), "weston to start", interval=0.2)
        except AssertionError:
            raise RuntimeError("weston did not start: " + self._log_tail()) from None

    def _weston_alive(self):
        if self.procs[0].poll() is not None:
            raise RuntimeError("weston ended: " + self._log_tail())
        return True

    def screenshot(self, quiet=False):
        """The whole output as the compositor shows it, or None (quiet) when none came."""
        for old in glob.glob(os.path.join(self.shots, "*.png")):
            os.remove(old)
        res = subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.shots,
                             capture_output=True, timeout=self.t(20))
        found = glob.glob(os.path.join(self.shots, "*.png"))
        if res.returncode != 0 or not found:
            if quiet:
                return None
            raise RuntimeError("weston-screenshooter failed: "
                               + res.stderr.decode(errors="replace"))
        with open(found[0], "rb") as f:
            return decode_png(f.read())
