#!/usr/bin/env python3
"""qedump --annotative over the corpus: every entity with per-scale data
holds it as objects of its data classes (no stand-in among the stored
objects); a deep clone of the entity and an undone edit of it keep that
data group for group; the two saves of one document list the same
entities with the same data."""
import os

from corpus_runner import Check, twin_dumps
from twins import find_pairs


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))]


def problems(drawing, lines):
    found = []
    for line in lines:
        if line.endswith(" stand-in"):
            found.append(f"{drawing}: per-scale data held by a stand-in: {line.strip()}")
        elif " clone=" in line and not line.endswith(" clone=same undo=same"):
            found.append(f"{drawing}: {line.strip()}")
    return found


def run(session, corpus, unit, paths):
    dumps, early = twin_dumps(session, paths, ["--annotative"])
    if early is not None:
        return early
    outputs = [[l for l in lines if l.startswith("  ")] for lines in dumps]
    failures = []
    for drawing, lines in zip(paths, outputs):
        failures += problems(os.path.relpath(drawing, corpus), lines)
    if outputs[0] != outputs[1]:
        failures.append(f"{unit}: the twins hold different per-scale data")
    return failures, sum(1 for l in outputs[0] if " clone=" in l)


def summary(counted):
    return [] if any(counted) else ["no entity with per-scale data"]


CHECKS = [Check("corpus_annotative", units, run, summary)]
