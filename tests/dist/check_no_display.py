#!/usr/bin/env python3
"""Starts the program where it has no display to open its window on, as a user or a packager's
build machine would: it must end at once with exit status 1 and one line on standard error that
says so, not with Qt's abort and a core dump.

    check_no_display.py PROGRAM
"""

import os
import subprocess
import sys
import tempfile


def unused_x_display():
    n = 917
    while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    return f":{n}"


def main():
    program = sys.argv[1]
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS")}
    with tempfile.TemporaryDirectory(prefix="mirvane-no-display-") as runtime:
        os.chmod(runtime, 0o700)
        base["XDG_RUNTIME_DIR"] = runtime
        x = unused_x_display()
        # (environment, what the line must name)
        cases = [
            ({}, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
            ({"DISPLAY": x}, f"DISPLAY={x}"),
            ({"WAYLAND_DISPLAY": "wayland-none", "DISPLAY": x},
             f"WAYLAND_DISPLAY=wayland-none, DISPLAY={x}"),
            ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-none"},
             '"wayland" platform'),
        ]
        problems = []
        for extra, named in cases:
            res = subprocess.run([program], env=dict(base, **extra), capture_output=True,
                                 text=True, timeout=60, stdin=subprocess.DEVNULL)
            lines = res.stderr.splitlines()
            shown = f"{extra or 'no display variables'}"
            if res.returncode != 1:
                problems.append(f"{shown}: exit status {res.returncode}, expected 1; stderr:\n"
                                f"{res.stderr}")
            elif len(lines) != 1 or not lines[0].startswith("mirvane: ") or named not in lines[0]:
                problems.append(f"{shown}: expected one line naming {named!r}, got:\n"
                                f"{res.stderr}")
            else:
                print(f"{shown}: {lines[0]}")
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print("PASS: with no display the program says so in one line and exits with status 1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
