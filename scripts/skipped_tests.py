#!/usr/bin/env python3
"""Prints the tests that CTest skipped in the given runs and why (the last line of each one's
output that starts with "SKIP"). Under CI=true as root, where every package is installed and
every test can run, a skip fails (exit status 1), unless it was for want of the shared test data
("SKIP (no test data)"), which the machine may lack.

    skipped_tests.py NAME=JUNIT_XML...
"""

import os
import sys
import xml.etree.ElementTree as ET


def skipped(path):
    out = []
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.get("status") == "run" or case.find("skipped") is None:
            continue
        lines = (case.findtext("system-out") or "").splitlines()
        why = [line.strip() for line in lines if line.lstrip().startswith("SKIP")]
        reason = why[-1] if why else case.find("skipped").get("message", "")
        out.append((case.get("name"), reason))
    return out


def main():
    found = []
    for arg in sys.argv[1:]:
        name, _, path = arg.partition("=")
        if os.path.exists(path):
            found += [(name, test, why) for test, why in skipped(path)]
    if not found:
        print("no test was skipped")
        return 0
    print(f"{len(found)} test(s) skipped:")
    for run, test, why in found:
        print(f"  {run}: {test}: {why}")
    must_run = [t for t in found if not t[2].startswith("SKIP (no test data)")]
    if must_run and os.environ.get("CI") == "true" and os.geteuid() == 0:
        print("CI runs as root with every package installed, where every test must run: "
              "the skips above fail the run", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
