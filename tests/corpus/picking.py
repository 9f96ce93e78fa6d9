#!/usr/bin/env python3
"""Picking over the corpus.

corpus_pick: `qedump --pick --window`, `--crossing` and `--fence` over the
model space of sample_AC1015 ... AC1027, with the middle of each drawing as
the pick area, name exactly the entities a brute-force test over the same
primitives (`qedump --draw --simple`, paired with the handles of
`--draworder`) selects: a window those whose every point lies inside, a
crossing window those that touch it, a fence those it crosses. Entities
within the printer's rounding of the border are left out of the comparison.
A block reference stands for everything it holds. Construction lines and
rays (which the simplifier does not print) never lie inside a window. With
`--paths` every crossing entity is on a path and the paths come nearest
first. The DWG file and its DXF twin pick the same."""
import os
import re

from clipping import middle_box, model_lines, points
from corpus_runner import Check
from draws import units as draw_units

DRAWINGS = ("sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027")
INFINITE = ("AcDbXline", "AcDbRay")


def pick_units(corpus):
    return [u for u in draw_units(corpus)
            if os.path.basename(u[1][0]).split(".")[0] in DRAWINGS and u[1][0].endswith(".dwg")]


def entities(simple_lines, order_lines):
    """[(class, handle, [(points, closed)])] of model space, or None when the
    two listings do not pair up."""
    handles = []
    in_model = False
    for line in order_lines:
        if line.startswith("  BLOCK "):
            in_model = line.split()[1].lower() == "*model_space"
        elif in_model and line.startswith("    "):
            name, handle = line.split()[:2]
            handles.append((name, handle.lstrip("#")))
    found, model = [], False
    for line in simple_lines:
        if line.startswith("LAYOUT "):
            model = line == "LAYOUT Model"
        elif not model or line.startswith("    ! "):
            continue
        elif line.startswith("    "):
            if found:
                found[-1][2].append(([p[:2] for p in points(line)], line.split()[0] == "polygon"))
        elif line.startswith("  "):
            found.append([line.strip(), None, []])
    if len(found) != len(handles) or any(f[0] != h[0] for f, h in zip(found, handles)):
        return None
    for f, h in zip(found, handles):
        f[1] = h[1]
    return found


def segments(primitives):
    for pts, closed in primitives:
        for a, b in zip(pts, pts[1:]):
            yield a, b
        if closed and len(pts) > 2:
            yield pts[-1], pts[0]


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def seg_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    n = dx * dx + dy * dy
    t = 0.0 if n == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / n))
    return ((p[0] - a[0] - t * dx) ** 2 + (p[1] - a[1] - t * dy) ** 2) ** 0.5


def segs_meet(a, b, c, d, m):
    """1 they cross clearly, 0 they are apart by more than m, None close."""
    d1, d2, d3, d4 = cross(c, d, a), cross(c, d, b), cross(a, b, c), cross(a, b, d)
    gap = min(seg_distance(a, c, d), seg_distance(b, c, d), seg_distance(c, a, b), seg_distance(d, a, b))
    if d1 * d2 < 0 and d3 * d4 < 0 and gap > m:
        return 1
    if gap > m and not (d1 * d2 <= 0 and d3 * d4 <= 0):
        return 0
    return None


def rect_poly(box, grow):
    x0, y0, x1, y1 = box
    return [(x0 - grow, y0 - grow), (x0 - grow, y1 + grow), (x1 + grow, y1 + grow), (x1 + grow, y0 - grow)]


def inside(p, box, grow):
    return box[0] - grow <= p[0] <= box[2] + grow and box[1] - grow <= p[1] <= box[3] + grow


def touches(primitives, box, grow):
    poly = rect_poly(box, grow)
    edges = list(zip(poly, poly[1:] + poly[:1]))
    for a, b in segments(primitives):
        if inside(a, box, grow) or inside(b, box, grow):
            return True
        for c, d in edges:
            if cross(c, d, a) * cross(c, d, b) <= 0 and cross(a, b, c) * cross(a, b, d) <= 0:
                return True
    return any(pts and inside(pts[0], box, grow) for pts, _ in primitives)


def verdict(mode, primitives, area, m):
    """True, False, or None when the entity lies too near the border."""
    if not primitives:
        return False
    if mode == "window":
        all_points = [p for pts, _ in primitives for p in pts]
        if all(inside(p, area, -m) for p in all_points):
            return True
        if not all(inside(p, area, m) for p in all_points):
            return False
        return None
    if mode == "crossing":
        outer, inner = touches(primitives, area, m), touches(primitives, area, -m)
        return inner if outer == inner else None
    answers = [segs_meet(a, b, c, d, m) for a, b in segments(primitives) for c, d in zip(area, area[1:])]
    if 1 in answers:
        return True
    return False if all(x == 0 for x in answers) else None


def picked(session, drawing, args):
    found = session.qedump(drawing, ["--pick"] + args)
    if found.code != 0:
        return None, found
    return [line.strip() for line in found.lines if line.startswith("  ")], found


def run_pick(session, corpus, unit, paths):
    failures, counted = [], 0
    name = os.path.relpath(paths[0], corpus)
    simple = session.qedump(paths[0], ["--draw", "--simple"])
    order = session.qedump(paths[0], ["--draworder"])
    if simple.code != 0 or order.code != 0:
        return [f"{name}: cannot list the primitives"], 0
    box = middle_box(simple.lines)
    if not box:
        return [], 0
    listed = entities(simple.lines, order.lines)
    if listed is None:
        return [f"{name}: --draw and --draworder list different entities"], 0
    size = max(abs(v) for v in box) or 1.0
    m = 2e-5 * size + 1e-9
    x0, y0, x1, y1 = box
    areas = {"window": box, "crossing": box, "fence": [(x0, y0), (x1, y1), (x0, y1)]}
    for mode, area in areas.items():
        text = ",".join("%g" % v for v in (area if mode != "fence" else [c for p in area for c in p]))
        got, found = picked(session, paths[0], [f"--{mode}", text])
        if got is None:
            failures.append(f"{name} --{mode} {text}: {found.err[-500:]}")
            continue
        got = set(got)
        for cls, handle, primitives in listed:
            if cls in INFINITE:
                if mode == "window" and handle in got:
                    failures.append(f"{name} --window {text}: {cls} {handle} selected")
                continue
            want = verdict(mode, primitives, area, m)
            if want is None:
                continue
            counted += 1
            if want != (handle in got):
                failures.append(f"{name} --{mode} {text}: {cls} {handle} " +
                                ("missing" if want else "selected, but the brute force does not"))
        for other in paths[1:]:
            twin, _ = picked(session, other, [f"--{mode}", text])
            if twin is not None and set(twin) != got:
                failures.append(f"{os.path.relpath(other, corpus)} --{mode} {text}: picks "
                                f"{sorted(set(twin) ^ got)[:10]} unlike its twin")
        if mode == "crossing":
            lines, found = picked(session, paths[0], [f"--{mode}", text, "--paths"])
            if lines is None:
                failures.append(f"{name} --paths: {found.err[-500:]}")
                continue
            tops = {line.split("/")[0].split()[0] for line in lines}
            if not got <= tops:
                failures.append(f"{name} --paths: {sorted(got - tops)[:10]} crossing but on no path")
            depths = [float(re.search(r"depth=(\S+)", line).group(1)) for line in lines]
            if any(a < b for a, b in zip(depths, depths[1:])):
                failures.append(f"{name} --paths: not nearest first")
    return failures, counted


def summary(counted):
    return [] if any(counted) else ["nothing compared"]


CHECKS = [Check("corpus_pick", pick_units, run_pick, summary)]
