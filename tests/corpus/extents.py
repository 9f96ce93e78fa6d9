#!/usr/bin/env python3
"""qedump --extents over the corpus: the box of what model space draws equals
the header's EXTMIN/EXTMAX within a millionth of its diagonal, where the
header is current. extents_known.txt lists, per drawing, the sides that
differ and why (a header the saving program did not update, geometry this
engine does not draw yet)."""
import fnmatch
import os
import re

from corpus_runner import Check, manifest

HERE = os.path.dirname(os.path.abspath(__file__))
KNOWN = os.path.join(HERE, "extents_known.txt")
SIDES = ["xmin", "ymin", "zmin", "xmax", "ymax", "zmax"]
LINE = re.compile(r"^EXTENTS model (?:min=(\S+) max=(\S+)|empty)$")
HEADER = re.compile(r"^HEADER EXTMIN=(\S+) EXTMAX=(\S+)$")


def load_known():
    rules = []
    with open(KNOWN) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            glob, sides = line.split("\t")[:2]
            rules.append((glob, set(sides.split(","))))
    return rules


def units(corpus):
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def numbers(text):
    return [float(v) for v in text.split(",")]


def run(session, corpus, unit, paths):
    found = session.qedump(paths[0], ["--extents"])
    if found.code is None:
        return [f"{unit}: {found.err[-2000:]}"]
    if found.code != 0:
        return []  # a drawing the engine refuses: the clean-load check speaks of it
    drawn = header = None
    for line in found.out.splitlines():
        m = LINE.match(line)
        if m:
            drawn = numbers(m.group(1)) + numbers(m.group(2)) if m.group(1) else []
        m = HEADER.match(line)
        if m:
            header = numbers(m.group(1)) + numbers(m.group(2))
    if drawn is None or header is None:
        return [f"{unit}: no extents printed"]
    allowed = set()
    for glob, sides in load_known():
        if fnmatch.fnmatch(os.path.basename(unit), glob):
            allowed |= sides
    current = header[0] <= header[3]
    if not current or not drawn:
        return [] if ("header" in allowed or (not current and not drawn)) else [
            f"{unit}: header {'not current' if not current else 'has extents'}, drawn {drawn or 'nothing'}"]
    diagonal = sum((header[i + 3] - header[i]) ** 2 for i in range(3)) ** 0.5
    tolerance = 1e-6 * max(diagonal, 1.0)
    bad = [f"{SIDES[i]} {drawn[i]!r} / {header[i]!r}" for i in range(6)
           if abs(drawn[i] - header[i]) > tolerance and SIDES[i] not in allowed]
    return [f"{unit}: drawn / header: " + "; ".join(bad)] if bad else []


CHECKS = [Check("corpus_extents", units, run)]
