#!/usr/bin/env python3
"""qedump --dimensions over the corpus: for every dimension measuring again
gives its stored measurement, the text that formatMeasurement gives for it
equals the text its stored "*D" block shows, and the block rebuilt in
memory matches the stored one; a load runs no recompute. Mismatches with a
known reason are listed in dimensions_known.txt (drawing pattern, block,
reason); any other fails the check."""
import fnmatch
import os
import re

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


# ---------------------------------------------------------------------------
# corpus_frames: the three feature control frames of sample_AC1015.dwg. The
# file keeps only their text, place and style; the grid is laid out from the
# text measured in the style's font. Drawn with --draw --simple, each text
# reaches the printer as the box of its ink: every cell's vertical lines
# must stand one margin (half of DIMTXT x DIMSCALE; the frames follow
# "Standard": DIMTXT 0.18, DIMSCALE 1) from the ink of its text on both
# sides, so the cell is as wide as its measured text and the two margins.

FRAMES_DRAWING = "drawings/sample_AC1015.dwg"
FRAME_TEXT_HEIGHT = 0.18
FRAME_MARGIN = 0.5 * FRAME_TEXT_HEIGHT
# Coordinates print with six significant digits: near x = 215 a thousandth.
FRAME_RESOLUTION = 0.001
# A glyph that reaches left of its own origin ("j") is not moved right: its
# ink may enter the left margin by that overhang, a small part of the height.
FRAME_OVERHANG = 0.05 * FRAME_TEXT_HEIGHT
POINT = re.compile(r"\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\)")


def frame_units(corpus):
    return [(FRAMES_DRAWING + " frames", [os.path.join(corpus, FRAMES_DRAWING)])]


def frame_primitives(lines):
    """[[point lists of one frame]] in drawing order."""
    frames, current = [], None
    for line in lines:
        if line.startswith("  ") and not line.startswith("    "):
            current = [] if line.strip() == "AcDbFcf" else None
            if current is not None:
                frames.append(current)
        elif current is not None and line.startswith(("    polyline ", "    polygon ")):
            current.append([tuple(float(v) for v in m) for m in POINT.findall(line)])
    return frames


def frame_cells(points):
    """[(row top, row bottom, [boundaries], [(x, y) of ink points])]: the
    frame's lines are its vertical strokes a whole row high and the
    horizontal ones joining them; everything else is the ink of its text."""
    row = 2.0 * FRAME_TEXT_HEIGHT
    rows = {}
    frame_lines = []
    for p in points:
        if len(p) == 2 and abs(p[0][0] - p[1][0]) < 1e-9 and abs(abs(p[0][1] - p[1][1]) - row) < 1e-6:
            top = round(max(p[0][1], p[1][1]), 6)
            rows.setdefault(top, set()).add(round(p[0][0], 9))
            frame_lines.append(p)
    ink = []
    for p in points:
        if p in frame_lines:
            continue
        level = len(p) == 2 and abs(p[0][1] - p[1][1]) < 1e-9
        if level and (round(p[0][1], 6) in rows or round(p[0][1] + row, 6) in rows):
            continue
        ink += [(x, y) for x, y, _ in p]
    out = []
    for top in sorted(rows, reverse=True):
        out.append((top, top - row, sorted(rows[top]), [(x, y) for x, y in ink if top - row < y < top]))
    return out


def frame_run(session, corpus, unit, paths):
    found = session.qedump(paths[0], ["--draw", "--simple"])
    if found.code != 0:
        return [f"{unit}: exit {found.code}: {found.err[-2000:]}"], None
    frames = frame_primitives(found.lines)
    failures = []
    if len(frames) != 3:
        failures.append(f"{unit}: {len(frames)} frames drawn, 3 expected")
    cells = 0
    for f, points in enumerate(frames):
        for top, bottom, bounds, ink in frame_cells(points):
            for left, right in zip(bounds, bounds[1:]):
                inside = [x for x, y in ink if left < x < right]
                if not inside:
                    failures.append(f"{unit}: frame {f} row at {top:g}: no text between {left:g} and {right:g}")
                    continue
                cells += 1
                gaps = (("left", min(inside) - left, FRAME_OVERHANG), ("right", right - max(inside), 0.0))
                for side, gap, overhang in gaps:
                    if not FRAME_MARGIN - overhang - FRAME_RESOLUTION <= gap <= FRAME_MARGIN + FRAME_RESOLUTION:
                        failures.append(f"{unit}: frame {f} row at {top:g} cell {left:g}..{right:g}: {side} "
                                        f"margin {gap:.5f}, expected {FRAME_MARGIN:g}")
    if cells != 8:
        failures.append(f"{unit}: {cells} cells with text, 8 expected (2 + 1 + 1 + 1, 1 + 1, 1)")
    return failures, cells


CHECKS.append(Check("corpus_frames", frame_units, frame_run))
