#!/usr/bin/env python3
"""Runs a Qt Test program and tells CTest that it was skipped (exit status 77, the tests'
SKIP_RETURN_CODE) when it passed but skipped cases because this machine lacks what they need:
Qt Test exits 0 then, which CTest would count as passed. The skipped cases and their reasons are
printed last. Failures and crashes pass on unchanged.

    qtest_skips.py [--data FOLDER] PROGRAM [ARGUMENTS...]

With --data, the program reads test data from FOLDER where it exists: when it does not, the
skips are put down to the missing data ("SKIP (no test data)"), which the end-of-run report lets
pass even where every test must run.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys

SKIP = 77
PR_SET_PDEATHSIG = 1


def die_with_parent():
    # CTest ends this wrapper on a timeout; the test program must not outlive it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    argv = sys.argv[1:]
    data = None
    if argv[:1] == ["--data"]:
        data, argv = argv[1], argv[2:]
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            preexec_fn=die_with_parent)
    skipped = []
    for raw in proc.stdout:
        sys.stdout.buffer.write(raw)
        sys.stdout.flush()
        m = re.match(r"SKIP\s+:\s+(\S+?\(.*?\))\s+(.*)", raw.decode(errors="replace").rstrip())
        if m:
            skipped.append((m.group(1), m.group(2)))
    status = proc.wait()
    if status < 0:
        # Killed by a signal: die of the same one, so that CTest names it.
        sys.stdout.flush()
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
    if status != 0 or not skipped:
        return status
    reasons = sorted({why for _, why in skipped})
    kind = "SKIP (no test data)" if data is not None and not os.path.isdir(data) else "SKIP"
    print(f"{kind}: {len(skipped)} case(s) could not run here: " + "; ".join(reasons))
    return SKIP


if __name__ == "__main__":
    sys.exit(main())
