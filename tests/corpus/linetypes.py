#!/usr/bin/env python3
"""Linetypes over the corpus.

corpus_linetypes: in sample_AC1015 ... AC1027 (DWG files and their DXF
twins) every straight line drawn with a linetype of dashes, texts or shapes
(`qedump --draw --linetypes`) gives the dashes, dots, texts and shapes that
its pattern (from the drawing's linetype table) and its length give at the
drawing's LTSCALE, worked out here again; the twins print the same; and
the "GAS" of GAS_LINE reads left to right also when the drawing is turned
half a turn, so that the line runs right to left. The shapes name numbers
of ltypeshp.shx, which the corpus does not hold: they are counted, not
drawn."""
import math
import os
import re

from corpus_runner import Check
from draws import run as run_draws
from draws import units as draw_units

DRAWINGS = ("sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027")
POINT = re.compile(r"\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\)")
DIR = re.compile(r"dir=<([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)>")
TOL = 1e-10


def units(corpus):
    return [u for u in draw_units(corpus) if os.path.basename(u[1][0]).split(".")[0] in DRAWINGS]


def patterns(lines):
    """{linetype name: [(length, complex flags)]} from a --tables dump."""
    found, name = {}, None
    for line in lines:
        m = re.match(r"^    (\S+) AcDbLinetypeTableRecord$", line)
        if m:
            name = m.group(1)
            found[name] = []
            continue
        if name is None:
            continue
        if not line.startswith("        "):
            name = None
            continue
        code, _, value = line.strip().partition("=")
        if code == "49":
            found[name].append([float(value), 0])
        elif code == "74" and found[name]:
            found[name][-1][1] = int(value)
    return found


def header_real(lines, name, default=1.0):
    for line in lines:
        if line.strip().startswith(name + " = "):
            return float(line.split("=")[1])
    return default


def lay(dashes, length, scale):
    """What the pattern lays on an open line: counts of dashes, dots, texts
    and shapes, by the applier's rules."""
    dashes = [list(d) for d in dashes]
    if len(dashes) <= 1 or all(d[0] < 0 or (d[1] & 4 and abs(d[0]) <= TOL) for d in dashes[:-1]):
        dashes.insert(0, [0.0, 0])
    counts = {"dash": 0, "dot": 0, "text": 0, "shape": 0}
    p = sum(abs(d[0]) for d in dashes)
    breaks = any(d[0] < 0 or d[1] & 6 for d in dashes)
    g = scale * p
    if not breaks or g <= TOL or g > length:
        if any(d[0] > TOL for d in dashes):
            counts["dash"] = 1
        return counts
    m = math.floor(length / g + TOL)
    if m > 10000:
        counts["dash"] = 1
        return counts
    t = scale * dashes[0][0]
    u = (length - (m * g - t)) / 2
    if t > 0:
        offset = u
    elif t == 0:
        offset = -(length - (m * g - 2 * abs(scale * dashes[1][0]))) / 2
    else:
        offset = t + u if u < 0 else u
    pos = last = 0.0
    n = len(dashes)
    clamp = lambda x: length if x > length + TOL else x
    for rep in range(m):
        for i, (dl, flags) in enumerate(dashes):
            first = rep == 0 and i == 0
            if first and offset > 0:
                pos = clamp(pos + offset)
                if pos > last:
                    counts["dash"] += 1
            elif first and dl < 0 and offset < 0:
                pos = clamp(pos - offset)
                offset = -offset
            elif rep == m - 1 and i == n - 1 and offset < 0:
                continue
            elif rep == 0 and i == 1 and offset < 0:
                pos = clamp(pos - offset)
            else:
                s = scale * dl
                if s > 0:
                    h, pos = pos, clamp(pos + s)
                    if pos > last:
                        counts["dash"] += 1
                elif s < 0:
                    pos = clamp(pos - s)
                else:
                    before = dashes[i - 1] if i > 0 else (dashes[-1] if rep > 0 else None)
                    if not (before and scale * before[0] > 0) and pos <= length + TOL:
                        counts["dot"] += 1
            if flags & 6 and pos <= length + TOL:
                counts["text" if flags & 2 else "shape"] += 1
            last = pos
        if pos >= length:
            break
    if offset > 0:
        pos = clamp(pos + offset * (2 if dashes[0][0] < 0 else 1))
        if pos > last:
            counts["dash"] += 1
    elif offset < 0:
        counts["dot"] += 1
    return counts


# A dash laid on an arc or another curve analytically comes out as that
# curve's piece, not as a polyline.
CURVE_DASHES = ("arc", "arc3pt", "circle", "circle3pt", "ellipse", "nurbs")


def drawn(lines):
    counts = {"dash": 0, "dot": 0, "text": 0, "shape": 0}
    for line in lines:
        kind = line.split()[0]
        if kind == "polyline":
            counts["dot" if " n=1 " in line else "dash"] += 1
        elif kind in CURVE_DASHES:
            counts["dash"] += 1
        elif kind in counts:
            counts[kind] += 1
    return counts


def entities(lines):
    out = []
    for line in lines:
        if line.startswith("  ") and not line.startswith("    "):
            out.append((line.strip(), []))
        elif line.startswith("    ") and out and not line.startswith("    ! "):
            out[-1][1].append(line.strip())
    return out


def check_drawing(session, corpus, drawing):
    name = os.path.relpath(drawing, corpus)
    tables = session.qedump(drawing, ["--tables"])
    header = session.qedump(drawing, ["--header"])
    plain = session.qedump(drawing, ["--draw"])
    typed = session.qedump(drawing, ["--draw", "--linetypes"])
    if any(r.code != 0 for r in (tables, header, plain, typed)):
        return [f"{name}: does not dump"], 0
    found = patterns(tables.lines)
    scale = header_real(header.lines, "$LTSCALE")
    failures, counted, shapes = [], 0, 0
    before, after = entities(plain.lines), entities(typed.lines)
    if [h for h, _ in before] != [h for h, _ in after]:
        return [f"{name}: the entities differ with linetypes"], 0
    for (header_line, a), (_, b) in zip(before, after):
        if len(a) != 1 or not a[0].startswith("polyline ") or " n=2 " not in a[0]:
            continue
        ltype = re.search(r" ltype=(\S+)", a[0]).group(1)
        if not found.get(ltype):
            continue
        p, q = [tuple(float(v) for v in m.groups()) for m in POINT.finditer(a[0])]
        want = lay(found[ltype], math.dist(p, q), scale)
        got = drawn(b)
        counted += 1
        shapes += got["shape"]
        if want != got:
            failures.append(f"{name}: {header_line} {ltype} length {math.dist(p, q):.6g}: "
                            f"pattern gives {want}, drawn {got}")
    return failures, counted


def run(session, corpus, unit, paths):
    failures, counted = run_draws(session, corpus, unit, paths, ("--draw", "--linetypes"))
    total = 0
    for drawing in paths:
        more, n = check_drawing(session, corpus, drawing)
        failures += more
        total += n
    turned = session.qedump(paths[0], ["--draw", "--linetypes", "--xform", "rotate 180"])
    gas = [line for line in turned.lines if line.strip().startswith("text ") and '"GAS"' in line]
    if turned.code == 0 and not gas:
        failures.append(f"{unit}: no GAS drawn")
    for line in gas:
        d = [float(v) for v in DIR.search(line).groups()]
        if d[0] <= 0:
            failures.append(f"{unit}: GAS reads right to left: {line.strip()[:160]}")
            break
    return failures, total


def summary(counted):
    return [] if any(counted) else ["no linetyped line compared"]


CHECKS = [Check("corpus_linetypes", units, run, summary)]
