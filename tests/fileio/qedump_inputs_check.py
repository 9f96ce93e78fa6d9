#!/usr/bin/env python3
"""qedump on inputs of the kind users give it: a release 12 DXF file of many
inserts recovers in time of the file's order (the audit that ends a recover
puts every reference back into its block's list: once per reference, not
once per pair of them), and a file whose name is no UTF-8 opens and dumps as
it does under a plain name."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "minsert_fixture.dxf")


def group(code, value):
    return "%3d\n%s\n" % (code, value)


def inserts_drawing(count):
    """A release 12 drawing: one block of a line, `count` inserts of it."""
    out = [group(0, "SECTION"), group(2, "HEADER"), group(9, "$ACADVER"), group(1, "AC1009"), group(0, "ENDSEC"),
           group(0, "SECTION"), group(2, "BLOCKS"),
           group(0, "BLOCK"), group(8, "0"), group(2, "B"), group(70, 0), group(10, 0), group(20, 0), group(30, 0),
           group(0, "LINE"), group(8, "0"), group(10, 0), group(20, 0), group(30, 0), group(11, 1), group(21, 1),
           group(31, 0),
           group(0, "ENDBLK"), group(8, "0"), group(0, "ENDSEC"),
           group(0, "SECTION"), group(2, "ENTITIES")]
    for i in range(count):
        out += [group(0, "INSERT"), group(8, "0"), group(2, "B"), group(10, i), group(20, 0), group(30, 0)]
    out += [group(0, "ENDSEC"), group(0, "EOF")]
    return "".join(out)


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout, p.stderr


def best_time(cmd, tries=2):
    """The shortest of a few runs: other work on the machine only adds."""
    best = None
    for _ in range(tries):
        start = time.monotonic()
        code, _, err = run(cmd)
        took = time.monotonic() - start
        if code != 0:
            sys.exit("%s failed (%d): %s" % (" ".join(cmd), code, err.decode(errors="replace")[-2000:]))
        best = took if best is None else min(best, took)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--inserts", type=int, default=30000)
    args = ap.parse_args()
    failures = []

    with tempfile.TemporaryDirectory() as work:
        drawing = os.path.join(work, "inserts.dxf")
        with open(drawing, "w") as f:
            f.write(inserts_drawing(args.inserts))
        # A recover reads as a load does, then audits: linear work of the
        # same order. Searching each block's list for every reference put
        # back made it grow with the square of the inserts (30,000: four
        # times the load and more).
        # Timed in turns, so a burst of other work on the machine falls on
        # both and the best of each is taken in like conditions.
        load = recover = None
        for _ in range(3):
            took = best_time([args.qedump, drawing, "--header"], tries=1)
            load = took if load is None else min(load, took)
            took = best_time([args.qedump, drawing, "--recover", "--header"], tries=1)
            recover = took if recover is None else min(recover, took)
        if recover > 2.0 * load + 1.0:
            failures.append("recovering %d inserts takes %.2f s, loading them %.2f s" % (args.inserts, recover, load))

        # The same bytes under a name that is no UTF-8.
        plain = os.path.join(work, "plain.dxf")
        odd = os.path.join(os.fsencode(work), b"caf\xe9 \xff.dxf")
        shutil.copyfile(FIXTURE, plain)
        shutil.copyfile(FIXTURE, odd)
        for mode in ([], ["--recover"]):
            want = run([args.qedump, plain, "--blocks"] + mode)
            got = run([os.fsencode(args.qedump), odd, b"--blocks"] + [m.encode() for m in mode])
            if got[0] != 0:
                failures.append("qedump %s on a name that is no UTF-8 fails (%d): %s"
                                % (" ".join(mode), got[0], got[2].decode(errors="replace")))
            elif want[0] != 0 or got[1] != want[1]:
                failures.append("qedump %s dumps the file under a name that is no UTF-8 otherwise" % " ".join(mode))

    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("qedump inputs: ok")


if __name__ == "__main__":
    main()
