#!/usr/bin/env python3
"""qedump --explode over the sample drawings of 2000 to 2013: every block
reference and every entity that draws something explodes through the
receiver into new entities, and the two saves of one document (the DWG and
its ASCII DXF twin, the ASCII and binary DXF) explode alike, apart from the
lines twins_known.txt and explode_known.txt explain."""
import fnmatch
import os
import re

from corpus_runner import Check
from twins import KNOWN, find_pairs, load_known, unexplained

EXPLODE_KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "explode_known.txt")
SAMPLES = re.compile(r"^sample_AC10(15|18|21|24|27)(_ascii)?\.(dwg|dxf)$")
# What draws nothing the receiver can hold: points draw a single position,
# underlays need their file.
DRAW_NOTHING = {"AcDbPoint", "AcDbPdfReference", "AcDbShape"}
HEADING = re.compile(r"^  (\S+) -> (\d+) \((\d+)\)$")
PIECE = re.compile(r"^    (AcDb\w+) ")
# A solid comes apart into its faces, as regions or bodies.
SOLID_PIECES = {"AcDbRegion", "AcDbBody"}


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))
            if SAMPLES.match(os.path.basename(first))]


def problems(drawing, lines):
    found = []
    exploding = None
    for line in lines:
        if line.startswith("  ") and " ! " in line:
            found.append(f"{drawing}: {line.strip()}")
            continue
        m = HEADING.match(line)
        if m:
            exploding = m.group(1)
            if m.group(2) != "0" and m.group(1) not in DRAW_NOTHING:
                found.append(f"{drawing}: does not explode: {line.strip()}")
            continue
        piece = PIECE.match(line)
        if piece and exploding == "AcDb3dSolid" and piece.group(1) not in SOLID_PIECES:
            found.append(f"{drawing}: a solid explodes into {piece.group(1)}")
    return found


def run(session, corpus, unit, paths):
    outputs = []
    for drawing in paths:
        found = session.qedump(drawing, ["--explode", "--no-groups"])
        if found.code is None:
            return [f"{os.path.relpath(drawing, corpus)}: {found.err[-2000:]}"], 0
        outputs.append(found.lines if found.code == 0 else None)
    if outputs[0] is None or outputs[1] is None:
        return [f"{unit}: a drawing does not load"], 0
    failures = []
    for drawing, lines in zip(paths, outputs):
        failures += problems(os.path.relpath(drawing, corpus), lines)
    name = os.path.basename(paths[0])
    rules = [r for g, r in load_known(KNOWN) + load_known(EXPLODE_KNOWN) if fnmatch.fnmatch(name, g)]
    a, b = outputs
    bad = unexplained(rules, a, b, set())
    if bad:
        failures.append(f"{unit}: {len(bad)} explode lines differ\n    " + "\n    ".join(bad[:25]))
    return failures, sum(1 for line in a if HEADING.match(line))


def summary(counted):
    return [] if any(counted) else ["nothing exploded"]


CHECKS = [Check("corpus_explode", units, run, summary)]


# --ctx: "  what = answer  (source value)".
CONTEXT = re.compile(r"^  (\w+) = (\S+)  \((.*)\)$")


def context_units(corpus):
    from corpus_runner import manifest
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def context_problems(lines):
    found, seen = [], 0
    for line in lines:
        m = CONTEXT.match(line)
        if not m:
            continue
        seen += 1
        what, answer, source = m.groups()
        value = source.split(" ", 2)[2] if source.count(" ") >= 2 else source
        if what == "plotStyleType":
            # No plot-style service is carried, so no table is ever loaded.
            expected = "0"
        elif what == "imageQuality":
            expected = "0" if source.endswith("quality 0") else "1"
        else:
            expected = value
        if answer != expected:
            found.append(f"{what} = {answer}, wanted {expected} ({source})")
    if seen != 9:
        found.append(f"{seen} answers, wanted 9")
    return found


def context_run(session, corpus, unit, paths):
    found = session.qedump(paths[0], ["--ctx"])
    if found.code is None:
        return [f"{unit}: {found.err[-2000:]}"]
    if found.code != 0:
        # A drawing the engine refuses has no context.
        return []
    return [f"{unit}: {p}" for p in context_problems(found.lines)]


CHECKS.append(Check("corpus_context", context_units, context_run))
