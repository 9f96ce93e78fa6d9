#!/usr/bin/env python3
"""The plot generator over the corpus.

corpus_plot: sample_AC1015 (the DWG file and its DXF twin) drawn through
`qedump --draw --through plot:lt=3,lw=0.5,fill=66,dpi=300` (drawing units
plotted as inches, so coordinates are dots): every line becomes filled
dashes of plot-style pattern 3 (7, -6, 0, -6, 7 hundredths of an inch),
each 0.5 / 25.4 * 300 dots wide, its dots and its two ends round; no dash
polygon is drawn twice; filled areas become lines of fill style 66, on a
grid 30 dots apart. With the default plot style every line and polyline
reaches the end thin, as the plain draw gives it (scaled to 48 dpi; arcs
sampled); a lightweight polyline with widths fills their areas."""
import math
import os
import re

from corpus_runner import Check
from draws import units as draw_units

DRAWINGS = ("sample_AC1015",)
POINT = re.compile(r"\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\)")
DPI = 300.0
WIDTH = 0.5 / 25.4 * DPI
PATTERN = 26 * DPI / 100
GRID = 30.0


def units(corpus):
    return [u for u in draw_units(corpus) if os.path.basename(u[1][0]).split(".")[0] in DRAWINGS]


def entities(lines):
    """[(class, [(kind, [points], line)])] of a --draw dump."""
    found = []
    for line in lines:
        if line.startswith("  ") and not line.startswith("   "):
            found.append((line.strip(), []))
        elif line.startswith("    ") and found and not line.startswith("    !"):
            kind = line.split()[0]
            points = [tuple(float(v) for v in m) for m in POINT.findall(line)]
            found[-1][1].append((kind, points, line))
    return found


# A width other than 0 in a lightweight polyline's vertex list.
WIDE = re.compile(r" w=(?!0,0(?: |$))")


def pline_points(points, line):
    """The run a thin lightweight polyline draws: its vertices, back to the
    first when closed."""
    return points + points[:1] if " closed " in line and points else points


def near(a, b, tol):
    return abs(a - b) <= tol


def printed(*points):
    """How far apart two printed values may be: --draw prints six digits."""
    return 1e-5 * max([1.0] + [abs(v) for p in points for v in p[:2]])


def centre(points):
    ring = points[:-1] if len(points) > 1 and points[0] == points[-1] else points
    return (sum(p[0] for p in ring) / len(ring), sum(p[1] for p in ring) / len(ring))


def check_line(name, plain, plotted):
    """One LINE: its plain polyline and its plotted primitives."""
    failures = []
    if len(plain) != 1 or plain[0][0] != "polyline" or len(plain[0][1]) != 2:
        return failures, 0
    a, b = [(p[0] * DPI, p[1] * DPI) for p in plain[0][1]]
    length = math.dist(a, b)
    if length < 2 * PATTERN:
        return failures, 0
    tol = printed(a, b) + 1e-9
    quads = [p for k, p, _ in plotted if k == "polygon" and len(p) == 4]
    rounds = [p for k, p, _ in plotted if k == "polygon" and len(p) > 4]
    others = [line for k, p, line in plotted if k != "polygon"]
    if others:
        failures.append(f"{name}: not a filled outline: {others[0].strip()[:120]}")
    dashes = []
    for q in quads:
        width = math.dist(q[0][:2], q[3][:2])
        if not near(width, WIDTH, tol):
            failures.append(f"{name}: dash {width:.6g} wide, not {WIDTH:.6g}")
            break
        dashes.append(math.dist(q[0][:2], q[1][:2]))
    keys = [tuple(v for p in q for v in p[:2]) for q in quads]
    if len(set(keys)) != len(keys):
        failures.append(f"{name}: {len(keys) - len(set(keys))} dash polygons drawn twice")
    # Fitted: a whole number of repetitions, each two dashes of 7 and a dot.
    reps = len([r for r in rounds if all(math.dist(centre(r), e) > tol for e in (a, b))])
    if reps < 1 or not near(length / reps, PATTERN, PATTERN / 2 + 1e-6):
        failures.append(f"{name}: {reps} dots on a line of {length:.6g} dots")
        return failures, 1
    fitted = 7 * DPI / 100 * length / (reps * PATTERN)
    # The two dashes of 7 that meet at a repetition's seam may come as one.
    bad = [d for d in dashes if not (near(d, fitted, tol) or near(d, 2 * fitted, tol))]
    if bad:
        failures.append(f"{name}: dash of {bad[0]:.6g} in pattern 3 fitted to {fitted:.6g}")
    if len(dashes) < 2 * reps - 1:
        failures.append(f"{name}: {len(dashes)} dashes for {reps} repetitions")
    for r in rounds:
        radius = max(math.dist(centre(r), p[:2]) for p in r)
        if not near(radius, WIDTH / 2, tol):
            failures.append(f"{name}: a round of radius {radius:.6g}, not {WIDTH / 2:.6g}")
            break
    for end in (a, b):
        if not any(math.dist(centre(r), end) <= tol for r in rounds):
            failures.append(f"{name}: no round cap at ({end[0]:.6g},{end[1]:.6g})")
    return failures, 1


def check_fill(name, plotted):
    """Fill lines: two points, along x or y, on the 30-dot grid."""
    failures, count = [], 0
    for kind, points, line in plotted:
        if kind != "polyline" or len(points) != 2 or "normal=<0,0,1>" not in line:
            continue
        (x0, y0, _), (x1, y1, _) = points
        # A line touching a corner of the area may be a single point.
        tol = printed(*points)
        offs = [off for off, same in ((y0, near(y0, y1, tol)), (x0, near(x0, x1, tol))) if same]
        if not offs:
            continue
        count += 1
        if not any(near(off, GRID * round(off / GRID), tol) for off in offs):
            failures.append(f"{name}: fill line off the {GRID:g}-dot grid: {line.strip()[:140]}")
            break
    return failures, count


def check_drawing(session, corpus, drawing):
    rel = os.path.relpath(drawing, corpus)
    plain = session.qedump(drawing, ["--draw"])
    plot = session.qedump(drawing, ["--draw", "--through", "plot:lt=3,lw=0.5,fill=66,dpi=300"])
    thin = session.qedump(drawing, ["--draw", "--through", "plot:"])
    if plain.code != 0 or plot.code != 0 or thin.code != 0:
        return [f"{rel}: qedump failed ({plain.code}, {plot.code}, {thin.code})"], 0
    failures = []
    a, b, c = entities(plain.lines), entities(plot.lines), entities(thin.lines)
    if [e[0] for e in a] != [e[0] for e in b] or [e[0] for e in a] != [e[0] for e in c]:
        return [f"{rel}: the plotted drawing lists other entities"], 0
    lines = fills = 0
    for i, ((cls, prims), (_, plotted), (_, thinned)) in enumerate(zip(a, b, c)):
        name = f"{rel}: {cls} #{i}"
        if cls == "AcDbLine":
            more, n = check_line(name, prims, plotted)
            failures += more
            lines += n
        more, n = check_fill(name, plotted)
        failures += more
        fills += n
        # A lightweight polyline with widths covers areas of its own.
        if cls in ("AcDbLine", "AcDbPolyline") and not any(k == "pline" and WIDE.search(t) for k, _, t in prims):
            want = [[(p[0] * 48, p[1] * 48) for p in (pline_points(pts, t) if k == "pline" else pts)]
                    for k, pts, t in prims if k in ("polyline", "pline")]
            got = [[(p[0], p[1]) for p in pts] for k, pts, _ in thinned]
            kinds = {k for k, _, _ in thinned}
            # Arcs come sampled: for them it is enough that all stays thin.
            curved = any(k not in ("polyline", "pline") or " b=" in t for k, _, t in prims)
            same = curved or len(want) == len(got) and all(
                len(w) == len(g) and all(math.dist(p, q) <= 48 * printed(p) for p, q in zip(w, g))
                for w, g in zip(want, got))
            if kinds - {"polyline"} or not same:
                failures.append(f"{name}: the default plot style changed it ({sorted(kinds)})")
    if lines == 0:
        failures.append(f"{rel}: no line checked")
    if fills == 0:
        failures.append(f"{rel}: no fill line drawn")
    return failures, lines


def run(session, corpus, unit, paths):
    failures, total = [], 0
    for drawing in paths:
        more, n = check_drawing(session, corpus, drawing)
        failures += more
        total += n
    return failures, total


def summary(counted):
    return [] if any(counted) else ["no plotted line compared"]


CHECKS = [Check("corpus_plot", units, run, summary)]
