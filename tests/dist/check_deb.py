#!/usr/bin/env python3
"""Builds the Debian package and checks it as a distribution and a fresh system would take it:
lintian (pedantic) finds no error or warning, the same build packaged twice, seconds apart,
gives the same bytes, the program passes hardening-check (when the build is the hardened one),
its dependencies resolve (apt-get install --simulate, nothing is installed), and the program
unpacked from it starts on a private X display and shows its start state. While it runs, every
file it opens is recorded; each one must come from a package that the dependencies bring in, so
that nothing the program loads behind the linker's back (plugins, fonts, translations) is left
undeclared.

    check_deb.py --build BUILD_DIR [--hardened] --e2e E2E_FOLDER --wait-for-wm E2E_WAIT_FOR_WM
    check_deb.py --source SOURCE_DIR --preset release ...

With --preset the package is made from that configure preset's build, which is configured and
built first (the release build, which is what is shipped).

Exit status 0: passed, 1: failed, 77: a needed tool is not installed (skipped).
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "apt-get", "apt-cache", "strace", "lintian",
         "hardening-check")
# lintian's tags that are shown but answered rather than fixed; an error or a warning fails.
LINTIAN_FAILS = ("E", "W")

# What the program needs beyond the libraries it links, named by package.
EXPECTED_DEPENDS = {
    "libqt6core6", "libqt6gui6", "libqt6widgets6", "libjpeg62-turbo",  # found by shlibdeps
    "qt6-image-formats-plugins", "qt6-translations-l10n", "fonts-wine", "fonts-dejavu-core",
    "fonts-liberation2", "fonts-crosextra-carlito", "fonts-crosextra-caladea", "fonts-urw-base35",
    "fonts-opensymbol", "fonts-symbola", "libxcursor1",
}

# Qt loads every plugin it finds in a folder it searches, needed or not. Only these are needed:
# the X11 platform and the readers of the picture formats that the open dialog offers (PNG and
# BMP are built into Qt). A plugin of another package that happens to be installed is no need.
NEEDED_PLUGINS = {
    "platforms/libqxcb.so",
    "imageformats/libqgif.so", "imageformats/libqjpeg.so", "imageformats/libqico.so",
    "imageformats/libqtiff.so",
}
PLUGIN_DIR = re.compile(r"/qt6/plugins/(\w+/[^/]+)$")
# Read when present, chosen by the system rather than the program: every fontconfig snippet that
# any font package installed, the desktop's cursor and icon themes, and libc's table of locale
# aliases (from the locales package).
INCIDENTAL = (re.compile(r"^/usr/share/fontconfig/"), re.compile(r"^/usr/share/icons/"),
              re.compile(r"^/usr/share/locale/locale\.alias$"))


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def build_package(build, out):
    res = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
               "-B", out])
    if res.returncode != 0:
        raise AssertionError(f"cpack failed:\n{res.stdout}{res.stderr}")
    debs = glob.glob(os.path.join(out, "mirvane_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"cpack made {debs}, expected one mirvane_*.deb")
    return debs[0]


def build_preset(source, preset):
    """Configures and builds a preset of the source folder; returns its build folder."""
    jobs = str(max(2, len(os.sched_getaffinity(0))))
    for argv in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset,
                                                  "-j", jobs]):
        res = subprocess.run(argv, cwd=source, capture_output=True, text=True, timeout=900)
        if res.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed:\n{res.stdout}{res.stderr}")
    return os.path.join(source, "build", preset)


def cached(build, name):
    """A variable of the build folder's CMake cache ("" if unset)."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"{re.escape(name)}:\w+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    return ""


def lint(deb):
    """lintian's errors and warnings, and its other tags, of the package."""
    res = run(["lintian", "--pedantic", "--info", "--display-experimental", deb])
    tags = [line for line in res.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    failing = [t for t in tags if t[0] in LINTIAN_FAILS]
    if res.returncode not in (0, 1) or (res.returncode == 1 and not failing):
        failing.append(f"lintian failed (exit {res.returncode}): {res.stderr.strip()}")
    return failing, [t for t in tags if t[0] not in LINTIAN_FAILS]


def check_same_bytes(build, deb, out):
    """The same build packaged again, a second later, must give the same bytes."""
    time.sleep(1.1)
    again = build_package(build, out)
    with open(deb, "rb") as a, open(again, "rb") as b:
        if a.read() == b.read():
            return []
    res = run(["cmp", deb, again])
    return [f"packaging the same build twice gave different bytes: {res.stdout.strip()}"]


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.strip()


def package_names(relation):
    """The package names of a Depends field, alternatives included, versions dropped."""
    return {re.split(r"[\s(:]", alt.strip())[0]
            for part in relation.split(",") for alt in part.split("|") if alt.strip()}


def closure(packages):
    """The packages that installing `packages` brings in, over the installed ones, plus every
    essential package (which nothing needs to declare)."""
    res = run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
               "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
               "--no-enhances", *sorted(packages)])
    names = set(packages)
    for line in res.stdout.splitlines():
        m = re.match(r"\s*(?:\|?(?:Pre)?Depends:\s*)?<?([a-z0-9][a-z0-9+.:-]*)>?\s*$", line)
        if m:
            names.add(m.group(1).split(":")[0])
    res = run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"])
    names |= {line.split()[0] for line in res.stdout.splitlines() if line.endswith(" yes")}
    return names


def owners(paths):
    """Which installed package holds each path (None if none does)."""
    # /lib and /usr/lib are one folder on Debian 12; dpkg knows a file under one of its names.
    def other_name(path):
        return path[len("/usr"):] if path.startswith("/usr/lib/") else "/usr" + path
    names = sorted(set(paths) | {other_name(p) for p in paths})
    res = run(["dpkg", "-S", *names])
    held = {}
    for line in res.stdout.splitlines():
        pkgs, _, owned = line.partition(": ")
        held[owned] = pkgs.split(",")[0].strip().split(":")[0]
    return {p: held.get(p) or held.get(other_name(p)) for p in paths}


def libraries_of(plugins):
    """The shared libraries that the given plugins link, as ldd resolves them."""
    out = set()
    for plugin in plugins:
        for line in run(["ldd", plugin]).stdout.splitlines():
            m = re.search(r"=> (/\S+)", line)
            if m:
                out.add(os.path.realpath(m.group(1)))
    return out


def opened_files(trace_path, unpacked):
    """Regular files outside the unpacked package that the traced program opened."""
    files = set()
    with open(trace_path, errors="replace") as f:
        for line in f:
            m = re.search(r'open(?:at)?\((?:[^,]+, )?"([^"]+)".*\) = \d+', line)
            if not m:
                continue
            path = os.path.normpath(m.group(1))
            if path.startswith(unpacked) or not path.startswith(("/usr/", "/lib")):
                continue
            if os.path.isfile(path):
                files.add(os.path.realpath(path) if path.startswith("/lib") else path)
    return files


def check_opened(files, deps):
    needed = closure(deps)
    unneeded_plugins = {f for f in files
                        if PLUGIN_DIR.search(f) and PLUGIN_DIR.search(f).group(1)
                        not in NEEDED_PLUGINS}
    # What only an unneeded plugin links came in with that plugin.
    came_with_plugins = libraries_of(unneeded_plugins) - libraries_of(
        f for f in files if f not in unneeded_plugins and PLUGIN_DIR.search(f))
    problems = []
    for path, owner in sorted(owners(files).items()):
        if any(p.search(path) for p in INCIDENTAL) or path in unneeded_plugins \
                or os.path.realpath(path) in came_with_plugins:
            continue
        if owner is None:
            problems.append(f"the program opened {path}, which no package holds")
        elif owner not in needed:
            problems.append(f"the program opened {path} of {owner}, which the package does "
                            "not depend on")
    return problems


class Traced:
    """The traced program, seen through strace: its pid is the program's, its status
    strace's (which is the program's own)."""

    def __init__(self, tracer):
        self.tracer = tracer
        self.pid = None

    def poll(self):
        return self.tracer.poll()

    def wait(self, timeout=None):
        return self.tracer.wait(timeout)

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    @property
    def returncode(self):
        return self.tracer.returncode


def start_traced(harness, s, binary, trace_path):
    # LeakSanitizer cannot run under ptrace; leaks are the other tests' business.
    asan = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    app = harness.Mirvane(s, shutil.which("strace"), arguments=[
        "-f", "-qq", "-e", "trace=open,openat", "-o", trace_path, "-E", f"ASAN_OPTIONS={asan}",
        binary])
    tracer = app.proc
    app.proc = Traced(tracer)

    # strace may fork helpers of its own first: the program is the child that maps the window.
    def parent_of(pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                return int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return None

    def program():
        if tracer.poll() is not None:
            raise AssertionError(f"strace ended with status {tracer.returncode}")
        for w in s.x.window_property(s.x.root, "_NET_CLIENT_LIST") or []:
            pid = s.x.window_property(w, "_NET_WM_PID")
            if pid and parent_of(pid[0]) == tracer.pid:
                return pid[0]
        return None
    app.proc.pid = harness.wait_until(program, s.t(30), "the traced program's window")
    return app


def check_running(harness, xsession, args, unpacked, trace_path):
    binary = os.path.join(unpacked, "usr/bin/mirvane")
    problems = []
    with xsession.Session(os.path.abspath(args.wait_for_wm), args.timeout_scale) as s:
        app = start_traced(harness, s, binary, trace_path)
        app.wait_ready()

        def start_state(shot):
            out = harness.swatches_are(shot, harness.START_SWATCHES)
            return out + harness.carry_label_hidden(shot)
        app.wait_screen(start_state, "the start state of the unpacked program")
        wm_class = s.x.window_property(app.window, "WM_CLASS") or b""
        wanted = desktop_key(unpacked, "StartupWMClass")
        if wanted not in wm_class.split(b"\0"):
            problems.append(f"the menu entry's StartupWMClass {wanted!r} is not the window's "
                            f"class {wm_class!r}")
        app.close()
    return problems


def desktop_key(unpacked, key):
    path = os.path.join(unpacked, "usr/share/applications/org.mirvane.Mirvane.desktop")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.strip().split("=", 1)[1].encode()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="the build folder to package")
    parser.add_argument("--source", help="with --preset: the source folder")
    parser.add_argument("--preset", help="package this configure preset's build instead")
    parser.add_argument("--e2e", required=True, help="the folder of xsession.py and harness.py")
    parser.add_argument("--wait-for-wm", required=True, help="the e2e_wait_for_wm program")
    parser.add_argument("--timeout-scale", type=float,
                        default=float(os.environ.get("MIRVANE_E2E_TIMEOUT_SCALE", "1")))
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.e2e))
    import harness
    import xsession

    missing = [t for t in TOOLS + xsession.REQUIRED_TOOLS if not shutil.which(t)]
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return SKIP
    began = time.monotonic()
    if args.preset:
        build = build_preset(os.path.abspath(args.source), args.preset)
    else:
        build = os.path.abspath(args.build)
    hardened = cached(build, "MIRVANE_HARDEN") == "ON"
    with tempfile.TemporaryDirectory(prefix="mirvane-deb-") as tmp:
        deb = build_package(build, os.path.join(tmp, "out"))
        problems, infos = lint(deb)
        problems += check_same_bytes(build, deb, os.path.join(tmp, "again"))
        deps = package_names(field(deb, "Depends"))
        problems += [f"Depends lacks {p}" for p in sorted(EXPECTED_DEPENDS - deps)]

        res = run(["apt-get", "install", "--simulate", "--no-install-recommends", deb])
        if res.returncode != 0 or not re.search(r"^Inst mirvane ", res.stdout, re.M):
            problems.append(f"apt-get install --simulate does not resolve:\n"
                            f"{res.stdout}{res.stderr}")

        unpacked = os.path.join(tmp, "root")
        res = run(["dpkg-deb", "-x", deb, unpacked])
        if res.returncode != 0:
            raise AssertionError(f"dpkg-deb -x failed: {res.stderr}")
        if hardened:
            # Debian 12's start files carry no control-flow marking, so no program linked
            # with them has it (see cmake/Hardening.cmake); the rest must all be there.
            res = run(["hardening-check", "--nocfprotection",
                       os.path.join(unpacked, "usr/bin/mirvane")])
            if res.returncode != 0:
                problems.append(f"hardening-check fails:\n{res.stdout}{res.stderr}")
        else:
            print(f"not hardened, so hardening-check is left out: {build} "
                  "(the release build is hardened)")
        trace_path = os.path.join(tmp, "open.trace")
        problems += check_running(harness, xsession, args, unpacked, trace_path)
        files = opened_files(trace_path, unpacked)
        if not any(PLUGIN_DIR.search(f) for f in files):
            problems.append("the trace shows no Qt plugin opened: the trace is not working")
        problems += check_opened(files, deps)
    if problems:
        print("FAIL:\n  " + "\n  ".join(problems))
        return 1
    for tag in infos:
        print(f"lintian: {tag}")
    print(f"PASS: {os.path.basename(deb)} is lintian clean, "
          f"{'hardened, ' if hardened else ''}the same bytes when packaged again, resolves, "
          f"runs and declares what it opens ({len(files)} files, "
          f"{time.monotonic() - began:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
