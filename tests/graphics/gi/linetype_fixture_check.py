#!/usr/bin/env python3
"""Linetyped circles, arcs and lightweight polylines through qedump.

The corpus draws its linetypes on lines only; this writes a small drawing
of other curves with a dashed linetype (and one of dots only) and checks
that `qedump --draw --linetypes` lays the dashes their lengths give: a
circle fitted with a whole number of repetitions, an arc and every piece of
a lightweight polyline laid open, each from its own start; a pattern of
dots that does not fit leaves dots at the ends."""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "corpus"))
from linetypes import drawn, entities, lay  # noqa: E402

DASHED = [(0.5, 0), (-0.25, 0)]
DOTS = [(0.0, 0), (-40.0, 0)]

# (kind, linetype, geometry); lengths kept away from whole multiples of the
# pattern, so that the sampled curve lays what the exact one does.
CASES = [
    ("CIRCLE", "DASHED", {"center": (0, 0), "radius": 2.0}),
    ("CIRCLE", "DASHED", {"center": (10, 0), "radius": 0.35}),
    ("ARC", "DASHED", {"center": (0, 10), "radius": 3.0, "start": 0.0, "end": 90.0}),
    ("ARC", "DASHED", {"center": (10, 10), "radius": 1.2, "start": 30.0, "end": 300.0}),
    ("LWPOLYLINE", "DASHED", {"points": [(0, 20, 0), (4.1, 20, 0), (4.1, 23.3, 0)], "closed": False}),
    ("LWPOLYLINE", "DASHED", {"points": [(10, 20, 0), (13.1, 20, 1), (13.1, 22.2, 0)], "closed": True}),
    ("LINE", "DOTS", {"from": (0, 30), "to": (7.3, 30)}),
]


def pairs(*items):
    return "".join(f"{code:>3}\n{value}\n" for code, value in items)


def entity(handle, kind, ltype, g):
    head = [(0, kind), (5, f"{handle:X}"), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (6, ltype)]
    if kind == "CIRCLE":
        x, y = g["center"]
        return pairs(*head, (100, "AcDbCircle"), (10, x), (20, y), (30, 0.0), (40, g["radius"]))
    if kind == "ARC":
        x, y = g["center"]
        return pairs(*head, (100, "AcDbCircle"), (10, x), (20, y), (30, 0.0), (40, g["radius"]),
                     (100, "AcDbArc"), (50, g["start"]), (51, g["end"]))
    if kind == "LINE":
        (x1, y1), (x2, y2) = g["from"], g["to"]
        return pairs(*head, (100, "AcDbLine"), (10, x1), (20, y1), (30, 0.0), (11, x2), (21, y2), (31, 0.0))
    items = head + [(100, "AcDbPolyline"), (90, len(g["points"])), (70, 1 if g["closed"] else 0)]
    for x, y, bulge in g["points"]:
        items += [(10, x), (20, y)] + ([(42, bulge)] if bulge else [])
    return pairs(*items)


def ltype(handle, name, dashes):
    items = [(0, "LTYPE"), (5, f"{handle:X}"), (330, "5"), (100, "AcDbSymbolTableRecord"),
             (100, "AcDbLinetypeTableRecord"), (2, name), (70, 0), (3, ""), (72, 65), (73, len(dashes)),
             (40, sum(abs(d) for d, _ in dashes))]
    for length, flags in dashes:
        items += [(49, length), (74, flags)]
    return pairs(*items)


def drawing():
    out = pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (9, "$HANDSEED"), (5, "FFFF"),
                (9, "$LTSCALE"), (40, 1.0), (0, "ENDSEC"))
    out += pairs((0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LTYPE"), (5, "5"), (330, "0"),
                 (100, "AcDbSymbolTable"), (70, 5))
    out += ltype(0x14, "ByBlock", []) + ltype(0x15, "ByLayer", []) + ltype(0x16, "Continuous", [])
    out += ltype(0x17, "DASHED", DASHED) + ltype(0x18, "DOTS", DOTS)
    out += pairs((0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (5, "2"), (330, "0"), (100, "AcDbSymbolTable"),
                 (70, 1), (0, "LAYER"), (5, "10"), (330, "2"), (100, "AcDbSymbolTableRecord"),
                 (100, "AcDbLayerTableRecord"), (2, "0"), (70, 0), (62, 7), (6, "Continuous"), (0, "ENDTAB"))
    out += pairs((0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"), (100, "AcDbSymbolTable"), (70, 2))
    for handle, name in (("1F", "*Model_Space"), ("1B", "*Paper_Space")):
        out += pairs((0, "BLOCK_RECORD"), (5, handle), (330, "1"), (100, "AcDbSymbolTableRecord"),
                     (100, "AcDbBlockTableRecord"), (2, name))
    out += pairs((0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "BLOCKS"))
    for begin, end, owner, name in (("20", "21", "1F", "*Model_Space"), ("1C", "1D", "1B", "*Paper_Space")):
        out += pairs((0, "BLOCK"), (5, begin), (330, owner), (100, "AcDbEntity"), (8, "0"),
                     (100, "AcDbBlockBegin"), (2, name), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0), (3, name),
                     (1, ""), (0, "ENDBLK"), (5, end), (330, owner), (100, "AcDbEntity"), (8, "0"),
                     (100, "AcDbBlockEnd"))
    out += pairs((0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"))
    for i, (kind, name, g) in enumerate(CASES):
        out += entity(0x100 + i, kind, name, g)
    return out + pairs((0, "ENDSEC"), (0, "EOF"))


def pieces(kind, g):
    """The open pieces an entity is linetyped as (lengths), or a circle's
    circumference as ('fit', length)."""
    if kind == "CIRCLE":
        return [("fit", 2 * math.pi * g["radius"])]
    if kind == "ARC":
        sweep = (g["end"] - g["start"]) % 360.0
        return [("open", math.radians(sweep) * g["radius"])]
    if kind == "LINE":
        return [("open", math.dist(g["from"], g["to"]))]
    points = g["points"]
    count = len(points) if g["closed"] else len(points) - 1
    out = []
    for i in range(count):
        (x1, y1, bulge), (x2, y2, _) = points[i], points[(i + 1) % len(points)]
        chord = math.dist((x1, y1), (x2, y2))
        if bulge:
            sweep = 4 * math.atan(abs(bulge))
            out.append(("open", chord / 2 / math.sin(sweep / 2) * sweep))
        else:
            out.append(("open", chord))
    return out


def arcs_off_their_segments(kind, g, lines):
    """Dashes drawn as arcs that lie on no bulged segment of the polyline."""
    if kind != "LWPOLYLINE":
        return []
    points = g["points"]
    circles = []
    for i, (x1, y1, bulge) in enumerate(points):
        if not bulge:
            continue
        x2, y2, _ = points[(i + 1) % len(points)]
        chord = math.dist((x1, y1), (x2, y2))
        sweep = 4 * math.atan(bulge)
        radius = chord / 2 / abs(math.sin(sweep / 2))
        # The centre lies off the chord's middle, to the left for a positive bulge.
        d = radius * math.cos(sweep / 2) * (1 if bulge > 0 else -1)
        mx, my = (x1 + x2) / 2, (y1 + y2) / 2
        nx, ny = -(y2 - y1) / chord, (x2 - x1) / chord
        circles.append(((mx + nx * d, my + ny * d), radius))
    bad = []
    for line in lines:
        if not line.startswith("arc "):
            continue
        centre = re.search(r"center=\(([-0-9.e+]+),([-0-9.e+]+),", line)
        radius = float(re.search(r"radius=([-0-9.e+]+)", line).group(1))
        c = (float(centre.group(1)), float(centre.group(2)))
        if not any(math.dist(c, cc) < 1e-4 and abs(radius - r) < 1e-4 for cc, r in circles):
            bad.append(line)
    return bad


def expected(name, kind, g):
    dashes = DASHED if name == "DASHED" else DOTS
    total = {"dash": 0, "dot": 0, "text": 0, "shape": 0}
    g_len = sum(abs(d) for d, _ in dashes)
    for mode, length in pieces(kind, g):
        if mode == "fit":
            total["dash"] += round(length / g_len) * sum(1 for d, _ in dashes if d > 0)
            continue
        got = lay(dashes, length, 1.0)
        if not any(got.values()):
            # A pattern of dots that does not fit: a dot at either end.
            got["dot"] = 2
        for key in total:
            total[key] += got[key]
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qedump", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "linetyped_curves.dxf")
        with open(path, "w") as f:
            f.write(drawing())
        p = subprocess.run([args.qedump, path, "--draw", "--linetypes"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=300)
        if p.returncode != 0:
            sys.exit("qedump failed: " + p.stderr.decode(errors="replace"))
        found = entities(p.stdout.decode().splitlines())
    if len(found) != len(CASES):
        sys.exit(f"{len(found)} entities drawn, {len(CASES)} written")
    failures = []
    for (header, lines), (kind, name, g) in zip(found, CASES):
        want, got = expected(name, kind, g), drawn(lines)
        if want != got:
            failures.append(f"{kind} {name} {g}: pattern gives {want}, drawn {got}")
        for line in arcs_off_their_segments(kind, g, lines):
            failures.append(f"{kind} {name} {g}: a dash off its arc: {line}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
