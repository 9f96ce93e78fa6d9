#!/usr/bin/env python3
"""qedump --mleaders over the corpus: every multileader explodes without an
error into its content (one multiline text or block reference, when it has
content) and at least one piece per leader line; its layout update runs
without an error on a copy of its record; the two saves of one document
(DWG and its DXF twin) give the same lines, landings moved by the update
included. (The update does not give back every stored landing exactly: the
text metrics it measures with are this program's.) No landing moves by more
than LANDING_BOUND text heights: a landing stands at the edge of the text box
and below the first line's ascent, and the stand-in faces keep the named
faces' advances sized by their capital, so texts laid across move at most a
fifth of a text height; a TrueType text laid downwards runs each line across
with the lines side by side, whose box the saving program's differs from by
under a text height (0.83)."""
import os
import re

from corpus_runner import Check, twin_dumps
from twins import find_pairs


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))]


LANDING_BOUND = 1.0
MOVED = re.compile(r"leader(\d+):([0-9.eE+-]+)")


def problems(drawing, lines):
    found = []
    for line in lines:
        for leader, distance in MOVED.findall(line):
            if float(distance) > LANDING_BOUND:
                found.append(f"{drawing}: leader {leader} lands {distance} text heights away: {line.strip()}")
        fields = line.split()
        values = dict(f.split("=", 1) for f in fields if "=" in f)
        if "!" in fields:
            found.append(f"{drawing}: {line.strip()}")
            continue
        if "layout=failed" in line:
            found.append(f"{drawing}: layout update failed: {line.strip()}")
        content = int(values.get("content", "0"))
        whole = int(values.get("AcDbMText", "0")) + int(values.get("AcDbBlockReference", "0"))
        if content and whole != 1:
            found.append(f"{drawing}: content not exploded whole: {line.strip()}")
        pieces = sum(int(v) for k, v in values.items() if k.startswith("AcDb")) - whole
        if pieces < int(values.get("lines", "0")):
            found.append(f"{drawing}: fewer pieces than leader lines: {line.strip()}")
    return found


def run(session, corpus, unit, paths):
    dumps, early = twin_dumps(session, paths, ["--mleaders"])
    if early is not None:
        return early
    outputs = [[l for l in lines if l.startswith("  ")] for lines in dumps]
    failures = []
    for drawing, lines in zip(paths, outputs):
        failures += problems(os.path.relpath(drawing, corpus), lines)
    if outputs[0] != outputs[1]:
        failures.append(f"{unit}: the twins explode differently")
    return failures, sum(len(lines) for lines in outputs)


def summary(counted):
    return [] if any(counted) else ["no multileader exploded"]


CHECKS = [Check("corpus_mleaders", units, run, summary)]
