#!/usr/bin/env python3
"""Installs the build into a temporary DESTDIR and checks the installed tree as a desktop sees
it: the expected files and nothing else, icons of the sizes their folders promise, and the menu
entry and the AppStream metadata passing desktop-file-validate and appstreamcli.

    check_install.py --build BUILD_DIR --version X.Y.Z

Exit status 0: passed, 1: failed, 77: a validator is not installed (skipped).
"""

import argparse
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
APP_ID = "org.mirvane.Mirvane"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

# appstreamcli's pedantic notes that are answered, not fixed: the freedesktop convention for
# reverse-DNS ids keeps the program's name capitalised (org.gnome.Calculator, org.kde.Okular).
EXPLAINED_APPSTREAM_TAGS = {"cid-contains-uppercase-letter"}


def expected_files():
    files = {
        "usr/bin/mirvane",
        f"usr/share/applications/{APP_ID}.desktop",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml",
        f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        "usr/share/doc/mirvane/LICENSE",
    }
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    return files


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kwargs)


def install(build, root):
    env = dict(os.environ, DESTDIR=root)
    res = run(["cmake", "--install", build, "--prefix", "/usr"], env=env)
    if res.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{res.stdout}{res.stderr}")


def installed_files(root):
    out = set()
    for folder, _, names in os.walk(root):
        for name in names:
            out.add(os.path.relpath(os.path.join(folder, name), root))
    return out


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def check_icons(root):
    problems = []
    for n in ICON_SIZES:
        path = os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png")
        if png_size(path) != (n, n):
            problems.append(f"{path} is {png_size(path)}, not {n} x {n}")
    svg = ET.parse(os.path.join(root, f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"))
    if not svg.getroot().tag.endswith("svg") or not svg.getroot().get("viewBox"):
        problems.append("the scalable icon is not an SVG picture with a view box")
    return problems


def check_desktop_entry(root):
    path = os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")
    problems = []
    res = run(["desktop-file-validate", path])
    if res.returncode != 0 or res.stdout.strip() or res.stderr.strip():
        problems.append(f"desktop-file-validate:\n{res.stdout}{res.stderr}")
    entry = configparser.RawConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    e = entry["Desktop Entry"]
    # The program reads no command line, so the entry offers it no file.
    if e.get("Exec") != "mirvane":
        problems.append(f"Exec is {e.get('Exec')!r}, expected 'mirvane' without arguments")
    if e.get("Icon") != APP_ID:
        problems.append(f"Icon is {e.get('Icon')!r}, expected {APP_ID!r}")
    for key in ("GenericName", "Comment"):
        if not e.get(key) or not e.get(f"{key}[ru]"):
            problems.append(f"{key} lacks its English or Russian text")
        elif not re.search("[а-яА-ЯёЁ]", e[f"{key}[ru]"]):
            problems.append(f"{key}[ru] is not Russian: {e[f'{key}[ru]']!r}")
    categories = e.get("Categories", "").rstrip(";").split(";")
    if categories[:1] != ["Graphics"] or len(categories) < 2:
        problems.append(f"Categories are {categories}, expected Graphics and one more")
    return problems


def appstream_problems(output):
    """The lines of appstreamcli's report that are neither explained nor its verdict."""
    out = []
    for line in output.splitlines():
        m = re.match(r"\s*([EWIP]):\s+\S+:\s*(\S+)", line)
        if m and m.group(2) not in EXPLAINED_APPSTREAM_TAGS:
            out.append(line.strip())
    return out


def check_metainfo(root, version):
    path = os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
    problems = []
    for argv in (["appstreamcli", "validate", "--no-net", "--pedantic", path],
                 ["appstreamcli", "validate-tree", "--no-net", "--pedantic", root]):
        res = run(argv)
        unexplained = appstream_problems(res.stdout + res.stderr)
        if res.returncode != 0 or unexplained:
            problems.append(f"{' '.join(argv[:2])} (exit {res.returncode}):\n"
                            + "\n".join(unexplained or [res.stdout + res.stderr]))
    component = ET.parse(path).getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    launch = component.findtext("launchable")
    if launch != f"{APP_ID}.desktop":
        problems.append(f"launchable is {launch!r}")
    releases = [r.get("version") for r in component.iter("release")]
    if releases[:1] != [version]:
        problems.append(f"the newest release is {releases[:1]}, the build's version {version}")
    description = component.find("description")
    langs = {p.get(lang) for p in description}
    if langs != {None, "ru"}:
        problems.append(f"the description's languages are {langs}, expected English and ru")
    if component.find("content_rating") is None:
        problems.append("no content rating")
    if not component.findtext("project_license"):
        problems.append("no project licence")
    if not component.findtext("screenshots/screenshot/image", "").startswith("https://"):
        problems.append("the screenshot has no web address")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    missing = [t for t in ("desktop-file-validate", "appstreamcli") if not shutil.which(t)]
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return SKIP
    with tempfile.TemporaryDirectory(prefix="mirvane-install-") as root:
        install(os.path.abspath(args.build), root)
        have, want = installed_files(root), expected_files()
        problems = [f"not installed: {p}" for p in sorted(want - have)]
        problems += [f"installed but not expected: {p}" for p in sorted(have - want)]
        if not problems:
            problems += check_icons(root)
            problems += check_desktop_entry(root)
            problems += check_metainfo(root, args.version)
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print("PASS: the installed tree validates")
    return 0


if __name__ == "__main__":
    sys.exit(main())
