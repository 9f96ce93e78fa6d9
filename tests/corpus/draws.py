#!/usr/bin/env python3
"""qedump --draw over the corpus: the two saves of one document (a DWG file
and its DXF twin, an ASCII DXF file and its binary twin) send the same
primitives with the same traits to the end of the conveyor, model space and
layout by layout, apart from the lines twins_known.txt explains. A drawing
the engine refuses has nothing to compare; its twin must load."""
import fnmatch
import os

from corpus_runner import Check
from twins import KNOWN, changed_lines, find_pairs, is_known, load_known


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))]


def run(session, corpus, unit, paths):
    outputs = []
    for drawing in paths:
        found = session.qedump(drawing, ["--draw"])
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
    bad = [sign + lines[i] for sign, lines, i in changed_lines(a, b) if not is_known(rules, lines, i)]
    # An entity heading both sides hold, flagged only because the lines
    # around it were paired off differently.
    bad = [line for line in bad if not (line[1:3] == "  " and line[3] != " " and
                                        ("-" + line[1:]) in bad and ("+" + line[1:]) in bad)]
    if bad:
        failures.append(f"{unit}: {len(bad)} draw lines differ\n    " + "\n    ".join(bad[:25]))
    return failures, sum(1 for line in a if line.startswith("    "))


def summary(counted):
    return [] if any(counted) else ["nothing drawn"]


CHECKS = [Check("corpus_draws", units, run, summary)]
