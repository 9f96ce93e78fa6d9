#!/usr/bin/env python3
"""qedump --spatial over the corpus: what the spatial index finds for a box
is what a scan of every model-space entity's extents finds (boxes: all of
model space, its lower-left quarter, a small box about an entity, one
beyond everything); qedump --zoom-extents gives a view whose extents are
the union of those extents and whose field takes them in."""
import os
import re

from corpus_runner import Check, manifest

ENTITY = re.compile(r"^ENTITY (\S+) (?:min=(\S+) max=(\S+)|none)$")
HIT = re.compile(r"^HIT (\S+)$")
ZOOM = re.compile(r"^ZOOM model (?:position=(\S+) target=(\S+) field=(\S+)|empty)$")
VIEW = re.compile(r"^VIEW EXTENTS min=(\S+) max=(\S+)$")


def units(corpus):
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def numbers(text):
    return [float(v) for v in text.split(",")]


def box_text(lo, hi):
    return ",".join(repr(v) for v in lo + hi)


def separation(a, b):
    """How far apart two boxes are (negative: by how much they overlap)."""
    return max(max(a[0][k] - b[1][k], b[0][k] - a[1][k]) for k in range(3))


def run(session, corpus, unit, paths):
    listed = session.qedump(paths[0], ["--spatial"])
    if listed.code is None:
        return [f"{unit}: {listed.err[-2000:]}"]
    if listed.code != 0:
        return []  # a drawing the engine refuses: the clean-load check speaks of it
    boxes = {}
    for line in listed.out.splitlines():
        m = ENTITY.match(line)
        if m and m.group(2):
            boxes[m.group(1)] = (numbers(m.group(2)), numbers(m.group(3)))
    failures = []
    if boxes:
        lo = [min(b[0][k] for b in boxes.values()) for k in range(3)]
        hi = [max(b[1][k] for b in boxes.values()) for k in range(3)]
        mid = [(lo[k] + hi[k]) / 2 for k in range(3)]
        first = next(iter(boxes.values()))
        centre = [(first[0][k] + first[1][k]) / 2 for k in range(3)]
        size = max(max(hi[k] - lo[k] for k in range(3)), 1.0)
        probes = [(lo, hi), (lo, mid), ([c - size / 100 for c in centre], [c + size / 100 for c in centre]),
                  ([v + 2 * size for v in hi], [v + 3 * size for v in hi])]
        for probe in probes:
            found = session.qedump(paths[0], ["--spatial", "--query-box", box_text(*probe)])
            if found.code != 0:
                failures.append(f"{unit}: --query-box failed: {found.err[-500:]}")
                continue
            hits = {m.group(1) for m in map(HIT.match, found.out.splitlines()) if m}
            slack = 1e-9 * max([1.0] + [abs(v) for v in probe[0] + probe[1]])
            # Boxes that only touch the probe within the tolerance may go
            # either way.
            missed = [h for h, b in boxes.items() if separation(b, probe) < -slack and h not in hits]
            extra = [h for h in hits if h not in boxes or separation(boxes[h], probe) > slack]
            if missed or extra:
                failures.append(f"{unit}: box {box_text(*probe)}: missed {missed[:5]} extra {extra[:5]}")
    zoomed = session.qedump(paths[0], ["--zoom-extents"])
    if zoomed.code != 0:
        return failures + [f"{unit}: --zoom-extents failed: {zoomed.err[-500:]}"]
    zoom = view = None
    for line in zoomed.out.splitlines():
        zoom = ZOOM.match(line) or zoom
        view = VIEW.match(line) or view
    if not boxes:
        if not zoom or zoom.group(1):
            failures.append(f"{unit}: nothing to zoom to, but {zoomed.out[:200]}")
        return failures
    if not zoom or not zoom.group(1) or not view:
        return failures + [f"{unit}: no zoom printed"]
    shown = numbers(view.group(1)) + numbers(view.group(2))
    union = lo + hi
    tolerance = 1e-9 * max([1.0] + [abs(v) for v in union])
    if any(abs(a - b) > tolerance for a, b in zip(shown, union)):
        failures.append(f"{unit}: view extents {shown} / union {union}")
    width, height = numbers(zoom.group(3))
    target = numbers(zoom.group(2))
    if width < (hi[0] - lo[0]) - tolerance or height < (hi[1] - lo[1]) - tolerance or any(
            abs(target[k] - mid[k]) > tolerance for k in range(3)):
        failures.append(f"{unit}: field {width},{height} about {target} misses the union {union}")
    return failures


CHECKS = [Check("corpus_spatial", units, run)]
