#!/usr/bin/env python3
"""Installs the build into a temporary DESTDIR and checks the installed tree as a desktop sees
it: the expected files and nothing else, icons of the sizes their folders promise, and the menu
entry and the AppStream metadata passing desktop-file-validate and appstreamcli, and the
metadata's description read back through appstreamcli in English and, with LANGUAGE=ru, in
Russian: each paragraph and list item in its own language only.

    check_install.py --build BUILD_DIR --version X.Y.Z

Exit status 0: passed, 1: failed, 77: a validator is not installed, or no private mount
namespace can be had here for the read-back (skipped).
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
        "usr/share/doc/mirvane/copyright",
        "usr/share/doc/mirvane/changelog.gz",
        "usr/share/doc/mirvane/changelog.Debian.gz",
        "usr/share/man/man1/mirvane.1.gz",
        "usr/share/lintian/overrides/mirvane",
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
    # A language tag on a list would put its items into every language's description: each
    # paragraph and item carries its own, and each English one has its Russian one.
    for e in description.iter():
        if e.tag not in ("p", "li") and e.get(lang) is not None:
            problems.append(f"<{e.tag}> has xml:lang={e.get(lang)!r}: only <p> and <li> may")
    for tag in ("p", "li"):
        langs = [e.get(lang) for e in description.iter(tag)]
        if langs.count(None) != langs.count("ru") or set(langs) - {None, "ru"}:
            problems.append(f"the description's <{tag}> languages are {langs}, expected each "
                            "English one and one in ru")
    if component.find("content_rating") is None:
        problems.append("no content rating")
    if not component.findtext("project_license"):
        problems.append("no project licence")
    if not component.findtext("screenshots/screenshot/image", "").startswith("https://"):
        problems.append("the screenshot has no web address")
    return problems


def description_texts(path):
    """The description's paragraphs and items of each language: {None: [...], "ru": [...]}."""
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    out = {}
    for e in ET.parse(path).getroot().find("description").iter():
        if e.tag in ("p", "li"):
            out.setdefault(e.get(lang), []).append(" ".join(e.text.split()))
    return out


def read_back(root, language, cache):
    """What `appstreamcli get --details` says of the installed component with LANGUAGE set, or
    None when no private mount namespace with the folder bound in it can be had. AppStream reads metainfo only from
    /usr/share/metainfo, so the installed folder is bound there, in a mount namespace of its
    own that nothing else sees."""
    unshare = shutil.which("unshare")
    if not unshare:
        return None
    ns = [unshare, "-m"] if os.geteuid() == 0 else [unshare, "-r", "-m"]
    if run([*ns, "true"]).returncode != 0:
        return None
    script = ('mount --bind "$1" /usr/share/metainfo 2>/dev/null || exit 99; '
              'exec appstreamcli get --details --no-cache --cachepath "$2" "$3"')
    env = dict(os.environ, LANGUAGE=language, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    res = run([*ns, "sh", "-c", script, "sh", os.path.join(root, "usr/share/metainfo"),
               cache, APP_ID], env=env)
    if res.returncode == 99:
        return None
    if res.returncode != 0:
        raise AssertionError(f"appstreamcli get with LANGUAGE={language} failed:\n"
                             f"{res.stdout}{res.stderr}")
    return " ".join(res.stdout.split())


def check_read_back(root):
    """Each language's description as AppStream shows it: all of its own paragraphs and items,
    none of the other language's. None when it cannot be checked here."""
    texts = description_texts(os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirvane-appstream-") as cache:
        for language, own, other in (("C", None, "ru"), ("ru", "ru", None)):
            shown = read_back(root, language, os.path.join(cache, language))
            if shown is None:
                return None
            problems += [f"LANGUAGE={language}: the description lacks {t!r}"
                         for t in texts[own] if t not in shown]
            problems += [f"LANGUAGE={language}: the description shows {t!r}"
                         for t in texts[other] if t in shown]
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
            read_back = check_read_back(root)
            if read_back is None and not problems:
                print("SKIP: no private mount namespace here for appstreamcli to read the "
                      "installed metadata from /usr/share/metainfo")
                return SKIP
            problems += read_back or []
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    print("PASS: the installed tree validates, and AppStream shows each language's description")
    return 0


if __name__ == "__main__":
    sys.exit(main())
