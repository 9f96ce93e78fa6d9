#!/usr/bin/env python3
"""qedump --dimensions over the corpus: for every dimension measuring again
gives its stored measurement, the text that formatMeasurement gives for it
equals the text its stored "*D" block shows, and the block rebuilt in
memory matches the stored one; a load runs no recompute. Mismatches with a
known reason are listed in dimensions_known.txt (drawing pattern, block,
reason); any other fails the check."""
import fnmatch
import os

from corpus_runner import Check, manifest

HERE = os.path.dirname(os.path.abspath(__file__))


def known():
    entries = []
    with open(os.path.join(HERE, "dimensions_known.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                pattern, block, reason = line.rstrip("\n").split("\t", 2)
                entries.append((pattern, block, reason))
    return entries


def units(corpus):
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def parse(out):
    """[(block, type, measured, text line, recompute line)] and the recompute count."""
    dims, count = [], None
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("  DIMENSION "):
            block = line.split(' block="', 1)[1].split('"', 1)[0]
            kind = int(line.split(" type=", 1)[1].split(" ", 1)[0])
            measured = line.split(" measured=", 1)[1]
            dims.append((block, kind, measured, lines[i + 1].strip(), lines[i + 2].strip()))
        elif line.startswith("recomputes run: "):
            count = int(line.split(": ", 1)[1])
    return dims, count


NINE = ["AcDbAlignedDimension", "AcDbRotatedDimension", "AcDb2LineAngularDimension", "AcDb3PointAngularDimension",
        "AcDbRadialDimension", "AcDbDiametricDimension", "AcDbOrdinateDimension", "AcDbArcDimension",
        "AcDbRadialDimensionLarge"]


def protocol_failures(session, drawing):
    """After a load, qedump --classes shows the recompute protocol on the nine dimension classes."""
    found = session.qedump(drawing, ["--classes"])
    if found.code != 0:
        return [f"{drawing}: --classes exit {found.code}"]
    shown = {l.split()[0] for l in found.out.splitlines() if "QeDbDimensionRecomputePE" in l}
    return [f"{name}: no recompute protocol after a load" for name in NINE if name not in shown]


def run(session, corpus, unit, paths):
    drawing = paths[0]
    found = session.qedump(drawing, ["--dimensions"])
    if found.code not in (0, 1):
        return [f"{unit}: exit {found.code}: {found.err[-2000:]}"], None
    if found.code != 0:
        return [], None
    dims, count = parse(found.out)
    failures = []
    if unit == "drawings/sample_AC1015.dwg":
        failures += protocol_failures(session, drawing)
    if count != 0:
        failures.append(f"{unit}: {count} recomputes ran while loading")
    excused = known()
    texts = 0
    rebuilt = []
    for block, dimension_type, measured, text, recompute in dims:
        for kind, line in (("measurement", measured), ("text", text), ("recompute", recompute)):
            if "mismatch" not in line:
                texts += kind == "text"
                if kind == "recompute" and line.startswith("recompute match"):
                    rebuilt.append(dimension_type)
                continue
            reasons = [r for p, b, r in excused if fnmatch.fnmatch(unit, p) and b in (block, "*")]
            if not reasons:
                failures.append(f"{unit} {block}: {line}")
    return failures, (len(dims), texts, rebuilt)


def summary(counted):
    counted = [c for c in counted if c]
    failures = []
    if sum(c[1] for c in counted) < 8:
        failures.append("fewer than 8 dimension texts matched in the whole corpus")
    matched = {t for c in counted for t in c[2]}
    for dimension_type, name in ((0, "rotated"), (1, "aligned"), (2, "two-line angular"), (3, "diametric"),
                                 (4, "radial"), (5, "three-point angular"), (6, "ordinate")):
        if dimension_type not in matched:
            failures.append(f"no {name} dimension rebuilt to match its stored block")
    return failures


CHECKS = [Check("corpus_dimensions", units, run, summary)]
