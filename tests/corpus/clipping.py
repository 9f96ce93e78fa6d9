#!/usr/bin/env python3
"""Clipping over the corpus.

corpus_clip: `qedump --draw --through clip:X0,Y0,X1,Y1` for the rectangle
(0, 0)-(10, 10) and for the middle of each drawing's model space keeps only
what lies inside the rectangle (every printed point within it, allowing for
the printer's rounding); a circle wholly inside stays a circle; the DWG file
and its DXF twin print the same.
corpus_xclip: the xclipped block references of sample_AC1015 ... AC1027
draw only inside their clip frames (the outline drawn first, as XCLIPFRAME
asks), in the DWG files and their DXF twins alike.
corpus_recorder: every primitive of every drawing recorded and played back
(`--through recorder`) prints exactly as drawn directly."""
import os
import re

from corpus_runner import Check
from draws import run as run_draws
from draws import units as draw_units

POINT = re.compile(r"\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\)")
CENTER = re.compile(r"center=\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\) radius=([-0-9.e+]+)")


def points(line):
    return [tuple(float(v) for v in m.groups()) for m in POINT.finditer(line)]


def slack(value):
    # The printer keeps six significant digits.
    return 1e-9 + 5e-6 * max(1.0, abs(value))


def inside(p, box):
    x0, y0, x1, y1 = box
    return x0 - slack(x0) <= p[0] <= x1 + slack(x1) and y0 - slack(y0) <= p[1] <= y1 + slack(y1)


def model_lines(lines):
    """The primitive lines of the model layout."""
    out, model = [], False
    for line in lines:
        if line.startswith("LAYOUT "):
            model = line == "LAYOUT Model"
        elif model and line.startswith("    ") and not line.startswith("    ! "):
            out.append(line)
    return out


def middle_box(lines):
    xs, ys = [], []
    for line in model_lines(lines):
        for p in points(line):
            xs.append(p[0])
            ys.append(p[1])
    if not xs:
        return None
    xs.sort()
    ys.sort()
    # The middle half of what is drawn, whole units.
    lo, hi = len(xs) // 4, 3 * len(xs) // 4
    x0, x1, y0, y1 = round(xs[lo]), round(xs[hi]), round(ys[lo]), round(ys[hi])
    return (x0, y0, x1, y1) if x0 < x1 and y0 < y1 else None


def circles_inside(lines, box):
    count = 0
    for line in model_lines(lines):
        m = CENTER.search(line)
        if line.split()[0] != "circle" or not m:
            continue
        x, y, _, r = (float(v) for v in m.groups())
        if box[0] <= x - r and x + r <= box[2] and box[1] <= y - r and y + r <= box[3]:
            count += 1
    return count


NUMBER = re.compile(r"-?[0-9][0-9.]*(?:e[-+]?[0-9]+)?")


def nearly_same(a, b):
    """Lines alike but for the last printed digit of points computed on the
    boundary from the slightly different values of an ASCII twin."""
    if NUMBER.sub("#", a) != NUMBER.sub("#", b):
        return False
    for x, y in zip(NUMBER.findall(a), NUMBER.findall(b)):
        if abs(float(x) - float(y)) > 2e-5 * max(1.0, abs(float(x))):
            return False
    return True


def tolerant(failures):
    kept = []
    for failure in failures:
        if "draw lines differ" in failure:
            lines = failure.split("\n    ")[1:]
            minus = [line[1:] for line in lines if line.startswith("-")]
            plus = [line[1:] for line in lines if line.startswith("+")]
            if len(lines) < 25 and len(minus) == len(plus) and all(map(nearly_same, minus, plus)):
                continue
        kept.append(failure)
    return kept


def check_box(session, corpus, unit, paths, box):
    clip = "clip:%g,%g,%g,%g" % box
    failures, counted = run_draws(session, corpus, unit, paths, ("--draw", "--through", clip))
    failures = tolerant(failures)
    plain = session.qedump(paths[0], ["--draw"])
    clipped = session.qedump(paths[0], ["--draw", "--through", clip])
    if plain.code != 0 or clipped.code != 0:
        return failures, counted
    name = os.path.relpath(paths[0], corpus)
    for line in clipped.lines:
        if not line.startswith("    ") or line.startswith("    ! ") or line.split()[0] in ("text", "circle", "arc"):
            continue
        outside = [p for p in points(line) if not inside(p, box)]
        if outside:
            failures.append(f"{name} {clip}: {line.split()[0]} reaches {outside[0]}")
            break
    want = circles_inside(plain.lines, box)
    got = sum(1 for line in model_lines(clipped.lines) if line.split()[0] == "circle")
    if got < want:
        failures.append(f"{name} {clip}: {want} circles lie inside, {got} stay circles")
    return failures, counted


def run_clip(session, corpus, unit, paths):
    failures, counted = check_box(session, corpus, unit, paths, (0, 0, 10, 10))
    plain = session.qedump(paths[0], ["--draw"])
    box = middle_box(plain.lines) if plain.code == 0 else None
    if box:
        more, n = check_box(session, corpus, unit, paths, box)
        failures += more
        counted += n
    return failures, counted


XCLIP_DRAWINGS = ("sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027")


def xclip_units(corpus):
    return [u for u in draw_units(corpus) if os.path.basename(u[1][0]).split(".")[0] in XCLIP_DRAWINGS]


def point_in_polygon(p, polygon):
    """Inside or within the printer's rounding of the outline."""
    x, y = p[0], p[1]
    n = len(polygon)
    for i in range(n):
        (ax, ay), (bx, by) = polygon[i][:2], polygon[(i + 1) % n][:2]
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        fx, fy = ax + t * dx, ay + t * dy
        if ((x - fx) ** 2 + (y - fy) ** 2) ** 0.5 <= slack(max(abs(x), abs(y))) * 2:
            return True
    crossings = 0
    for i in range(n):
        (ax, ay), (bx, by) = polygon[i][:2], polygon[(i + 1) % n][:2]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            crossings += 1
    return crossings % 2 == 1


def run_xclip(session, corpus, unit, paths):
    failures, counted = [], 0
    for drawing in paths:
        found = session.qedump(drawing, ["--draw"])
        if found.code != 0:
            continue
        name = os.path.relpath(drawing, corpus)
        frames = 0
        block = None
        for line in found.lines + ["  end"]:
            if line.startswith("  ") and not line.startswith("    "):
                block = [] if line.strip() == "AcDbBlockReference" else None
                continue
            if block is None or not line.startswith("    ") or line.startswith("    ! "):
                continue
            block.append(line)
            if len(block) == 1:
                first = points(line)
                closed = line.split()[0] == "polyline" and len(first) >= 4 and first[0] == first[-1]
                # A frame: the closed outline, drawn without a normal.
                if not closed or "normal=" in line:
                    block = None
                    continue
                frames += 1
                frame = first[:-1]
                continue
            kind = line.split()[0]
            if kind == "arc":
                continue
            found_points = points(line)
            m = CENTER.search(line)
            if kind == "circle" and m:
                # A circle passes whole only when its box lies inside.
                x, y, z, r = (float(v) for v in m.groups())
                found_points = [(x - r, y - r, z), (x + r, y - r, z), (x + r, y + r, z), (x - r, y + r, z)]
            elif kind == "text":
                found_points = found_points[:1]
            for p in found_points:
                counted += 1
                if not point_in_polygon(p, frame):
                    failures.append(f"{name}: {kind} reaches {p}, outside the clip frame")
                    break
        if frames == 0:
            failures.append(f"{name}: no clipped block reference found")
    return failures[:25], counted


def run_recorder(session, corpus, unit, paths):
    failures, counted = [], 0
    for drawing in paths:
        plain = session.qedump(drawing, ["--draw"])
        replayed = session.qedump(drawing, ["--draw", "--through", "recorder"])
        if plain.code != replayed.code:
            failures.append(f"{os.path.relpath(drawing, corpus)}: exit {plain.code} drawn, {replayed.code} replayed")
            continue
        if plain.code != 0:
            continue
        counted += sum(1 for line in plain.lines if line.startswith("    "))
        for i, (a, b) in enumerate(zip(plain.lines, replayed.lines)):
            if a != b:
                failures.append(f"{os.path.relpath(drawing, corpus)}: line {i + 1} drawn {a[:160]!r}, "
                                f"replayed {b[:160]!r}")
                break
        else:
            if len(plain.lines) != len(replayed.lines):
                failures.append(f"{os.path.relpath(drawing, corpus)}: {len(plain.lines)} lines drawn, "
                                f"{len(replayed.lines)} replayed")
    return failures, counted


def summary(counted):
    return [] if any(counted) else ["nothing drawn"]


CHECKS = [
    Check("corpus_clip", draw_units, run_clip, summary),
    Check("corpus_xclip", xclip_units, run_xclip, summary),
    Check("corpus_recorder", draw_units, run_recorder, summary),
]
