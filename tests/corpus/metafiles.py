#!/usr/bin/env python3
"""Geometry metafiles over the corpus.

corpus_metafile: every entity of every drawing recorded into a metafile
and replayed (`qedump --draw --through metafile`) with the traits its
records set. Reduced to polylines and polygons (`--simple`) the replay
prints exactly what is drawn directly, traits and markers included. Drawn
whole, an entity whose primitives a metafile keeps as they are (polylines,
polygons, circles, arcs, ellipses, meshes, shells) prints exactly the same;
text, shapes, NURBS curves and lightweight polylines are broken up by the
metafiler and infinite lines are not recorded, so those entities are
compared in the reduced form only. The runs of polylines and shells merge:
patterns/hatch_pattern.dxf needs fewer records than it draws primitives."""
import os
import re

from corpus_runner import Check, manifest

KEPT = {"polyline", "polygon", "circle", "circle3pt", "arc", "arc3pt", "ellipse", "mesh", "shell"}
COUNTS = re.compile(r"metafile: records=(\d+) primitives=(\d+)")


def units(corpus):
    found = []
    for row in manifest(corpus):
        path = os.path.join(corpus, row["drawing"])
        if os.path.exists(path):
            found.append((row["drawing"], [path]))
    return found


def entities(lines):
    """(entity header, its lines) in order."""
    out = []
    for line in lines:
        if line.startswith("  ") and not line.startswith("    "):
            out.append((line, []))
        elif line.startswith("    ") and out:
            out[-1][1].append(line)
    return out


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i, x, y
    if len(a) != len(b):
        i = min(len(a), len(b))
        return i, (a[i] if i < len(a) else "<end>"), (b[i] if i < len(b) else "<end>")
    return None


def run(session, corpus, unit, paths):
    failures, counted = [], 0
    drawing = paths[0]
    name = os.path.relpath(drawing, corpus)
    simple = session.qedump(drawing, ["--draw", "--simple"])
    simple_mf = session.qedump(drawing, ["--draw", "--simple", "--through", "metafile"])
    plain = session.qedump(drawing, ["--draw"])
    plain_mf = session.qedump(drawing, ["--draw", "--through", "metafile"])
    for result in (simple, simple_mf, plain, plain_mf):
        if result.code is None:
            return [f"{name}: {result.err[-2000:]}"], 0
    if len({r.code for r in (simple, simple_mf, plain, plain_mf)}) != 1:
        return [f"{name}: exit {plain.code} drawn, {plain_mf.code} replayed"], 0
    if plain.code != 0:
        return [], 0
    diff = first_difference(simple.lines, simple_mf.lines)
    if diff:
        i, a, b = diff
        failures.append(f"{name} --simple: line {i + 1} drawn {a[:160]!r}, replayed {b[:160]!r}")
    drawn, replayed = entities(plain.lines), entities(plain_mf.lines)
    if [h for h, _ in drawn] != [h for h, _ in replayed]:
        failures.append(f"{name}: the entities differ")
    else:
        for (header, a), (_, b) in zip(drawn, replayed):
            if any(line.split()[0] not in KEPT for line in a if not line.startswith("    ! ")):
                continue
            counted += len(a)
            diff = first_difference(a, b)
            if diff:
                i, x, y = diff
                failures.append(f"{name}:{header.strip()} line {i + 1} drawn {x[:160]!r}, replayed {y[:160]!r}")
                break
    if name.endswith("patterns/hatch_pattern.dxf"):
        m = COUNTS.search(plain_mf.err)
        if not m:
            failures.append(f"{name}: no record count")
        elif int(m.group(1)) >= int(m.group(2)):
            failures.append(f"{name}: {m.group(1)} records for {m.group(2)} primitives")
    return failures, counted


def summary(counted):
    return [] if any(counted) else ["nothing compared"]


CHECKS = [Check("corpus_metafile", units, run, summary)]
