#!/usr/bin/env python3
"""qedump --draw over the corpus: the two saves of one document (a DWG file
and its DXF twin, an ASCII DXF file and its binary twin) send the same
primitives with the same traits to the end of the conveyor, model space and
layout by layout, apart from the lines twins_known.txt explains. A drawing
the engine refuses has nothing to compare; its twin must load.
corpus_draws_simple does the same with --draw --simple (only polylines and
polygons reach the printer), and checks that every circle closes exactly
and that automatic markers run 1, 2, 3 over the entities of each layout."""
import fnmatch
import os
import re

from corpus_runner import Check
from twins import KNOWN, find_pairs, load_known, unexplained


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))]


def run(session, corpus, unit, paths, args=("--draw",)):
    outputs = []
    for drawing in paths:
        found = session.qedump(drawing, list(args))
        if found.code is None:
            return [f"{os.path.relpath(drawing, corpus)}: {found.err[-2000:]}"], 0
        outputs.append(found.lines if found.code == 0 else None)
    if outputs[0] is None:
        return ([] if outputs[1] is not None else [f"{unit}: neither loads"]), 0
    if outputs[1] is None:
        return [f"{unit}: the twin does not load"], 0
    failures = []
    for drawing, lines in zip(paths, outputs):
        failures += [f"{os.path.relpath(drawing, corpus)}: {line}" for line in lines if line.startswith("    ! ")]
    name = os.path.basename(paths[0])
    rules = [r for g, r in load_known(KNOWN) if fnmatch.fnmatch(name, g)]
    a, b = outputs
    bad = unexplained(rules, a, b, set())
    # An entity heading both sides hold, flagged only because the lines
    # around it were paired off differently.
    bad = [line for line in bad if not (line[1:3] == "  " and line[3] != " " and
                                        ("-" + line[1:]) in bad and ("+" + line[1:]) in bad)]
    if bad:
        failures.append(f"{unit}: {len(bad)} draw lines differ\n    " + "\n    ".join(bad[:25]))
    return failures, sum(1 for line in a if line.startswith("    "))


SIMPLE_KINDS = ("polyline", "polygon")


# Entities that draw no nested drawable: all they send carries their own
# automatic marker.
PLAIN = {"AcDbLine", "AcDbCircle", "AcDbArc", "AcDbPolyline", "AcDbText", "AcDbEllipse", "AcDbSpline"}


def simple_invariants(drawing, lines):
    """Only polylines and polygons; circles close on their first point; the
    k-th entity drawn gets marker k (what it draws inside, k + 1 on)."""
    failures = []
    entity = None
    drawn = 0
    for line in lines:
        if line.startswith("  ") and not line.startswith("    "):
            entity = line.strip()
            drawn += 1
            continue
        if not line.startswith("    ") or line.startswith("    ! "):
            continue
        kind = line.split()[0]
        if kind not in ("polyline", "polygon"):
            failures.append(f"{drawing}: {entity} sends {kind} through the simplifier")
            continue
        marker = int(re.search(r" marker=(-?[0-9]+)", line).group(1))
        if marker < drawn or (entity in PLAIN and marker != drawn):
            failures.append(f"{drawing}: {entity}, entity {drawn}, has marker {marker}")
        if entity == "AcDbCircle" and kind == "polyline":
            points = re.findall(r"\([^)]*\)", line)
            if len(points) > 2 and points[0] != points[-1]:
                failures.append(f"{drawing}: a circle does not close: {points[0]} .. {points[-1]}")
    return failures[:25]


def run_simple(session, corpus, unit, paths):
    failures, counted = run(session, corpus, unit, paths, ("--draw", "--simple"))
    for drawing in paths:
        found = session.qedump(drawing, ["--draw", "--simple"])
        if found.code == 0:
            failures += simple_invariants(os.path.relpath(drawing, corpus), found.lines)
    return failures, counted


def summary(counted):
    return [] if any(counted) else ["nothing drawn"]


CHECKS = [Check("corpus_draws", units, run, summary), Check("corpus_draws_simple", units, run_simple, summary)]
