#!/usr/bin/env python3
"""The mesh and multiple-insert fixtures through the programs: qedump lists
each polygon mesh with its vertices, and a release 12 DWG file written by
qer12write dumps its meshes alike; qedump shows the grid of the multiple
insert and lumetra extracts its attributes once, as of any reference."""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MESHES = os.path.join(HERE, "meshes_fixture.dxf")
MINSERT = os.path.join(HERE, "minsert_fixture.dxf")


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout.decode()


def meshes(dump):
    """Per polygon mesh of the dump: its own lines and those of its vertices."""
    found, current = [], None
    for line in dump.splitlines():
        indent = len(line) - len(line.lstrip(" "))
        if line.strip().startswith("AcDbPolygonMesh ") and indent == 4:
            current = {"mesh": [], "vertices": []}
            found.append(current)
            continue
        if current is None:
            continue
        if indent <= 4:
            current = None
            continue
        if line.strip().startswith("AcDbPolygonMeshVertex"):
            current["vertices"].append([])
        elif current["vertices"]:
            current["vertices"][-1].append(line.strip())
        else:
            current["mesh"].append(line.strip())
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--lumetra", required=True)
    ap.add_argument("--writer", required=True)
    args = ap.parse_args()
    failures = []

    from_dxf = meshes(run([args.qedump, MESHES, "--blocks"]))
    counts = [len(m["vertices"]) for m in from_dxf]
    if counts != [12, 12, 25]:
        failures.append("the meshes list %r vertices, not [12, 12, 25]" % counts)

    with tempfile.TemporaryDirectory() as work:
        dwg = os.path.join(work, "meshes.dwg")
        run([args.writer, MESHES, dwg])
        from_dwg = meshes(run([args.qedump, dwg, "--blocks"]))
        # The release 12 file has no paper-space flag of its own to give.
        strip = lambda ms: [{k: [l for l in v if not str(l).startswith("67=")] for k, v in m.items()} for m in ms]
        if strip(from_dwg) != strip(from_dxf):
            failures.append("the release 12 DWG dumps its meshes otherwise:\n%r\n%r" % (from_dwg, from_dxf))

        dump = run([args.qedump, MINSERT, "--blocks"]).splitlines()
        at = [i for i, l in enumerate(dump) if l.strip().startswith("AcDbMInsertBlock ")]
        grid = set(l.strip() for l in dump[at[0]:at[0] + 12]) if at else set()
        for want in ("70=3", "71=2", "44=10", "45=20"):
            if want not in grid:
                failures.append("the multiple insert does not show %s" % want)

        out = os.path.join(work, "minsert.csv")
        run([args.lumetra, "/F", MINSERT, "/O", out])
        with open(out, encoding="utf-8", errors="replace") as f:
            rows = [l.strip() for l in f.read().splitlines() if l.strip()]
        if rows[1:] != ["grid-1"]:
            failures.append("lumetra gives %r, not the attribute once" % rows)

    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
