#!/usr/bin/env python3
"""acisdump over every damaged solid-model input the fuzz entry keeps: each
is read or refused with a message, never the end of the process. The fuzz
entry replays them in-process, where an abort reads as the entry's crash;
here a plain build shows what a user of the tool sees."""

import argparse
import os
import signal
import subprocess
import sys

# Listing the tokens, the boundary walk, and the export read back.
MODES = (["--tokens"], ["--brep"], ["--roundtrip"])
# Shells and some runners report a signal as 128 + its number.
SIGNAL_CODES = {128 + s for s in (signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL)}


def verdict(code, err):
    """What is wrong with one run's exit, or None."""
    if code < 0:
        return "ended by %s" % signal.Signals(-code).name
    if code in SIGNAL_CODES:
        return "exit %d (a signal)" % code
    if code not in (0, 1):
        return "exit %d" % code
    if code == 1 and not err.strip():
        return "refused without a message on stderr"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--acisdump", required=True)
    ap.add_argument("--inputs", required=True, help="folder of damaged inputs")
    ap.add_argument("--seconds", type=float, default=60.0, help="bound on each run")
    args = ap.parse_args()

    names = sorted(os.listdir(args.inputs))
    if not names:
        sys.exit("no inputs in %s" % args.inputs)
    failures = []
    for name in names:
        path = os.path.join(args.inputs, name)
        for mode in MODES:
            cmd = [args.acisdump] + mode + [path]
            try:
                p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=args.seconds)
            except subprocess.TimeoutExpired:
                failures.append("%s %s: still running after %g s" % (name, " ".join(mode), args.seconds))
                continue
            wrong = verdict(p.returncode, p.stderr)
            if wrong:
                failures.append("%s %s: %s: %s" % (name, " ".join(mode), wrong,
                                                   p.stderr.decode(errors="replace")[-500:].strip()))
    for f in failures:
        print(f)
    print("%d inputs, %d runs, %d failed" % (len(names), len(names) * len(MODES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
