#!/usr/bin/env python3
"""Points, 2D solids and 3D faces of the release 12 samples: in model space
they read as those of the same document saved as a release 2000 DWG file
(sample_AC1015.dwg), in order, with their layer (names compared without
case: release 12 keeps them in capitals), colour and geometry."""
import os
import re

from corpus_runner import Check

KINDS = ("AcDbPoint", "AcDbSolid", "AcDbFace")
REFERENCE = "drawings/sample_AC1015.dwg"
LEGACY = ["drawings/sample_AC1009_ascii.dxf", "drawings/sample_AC1009_binary.dxf",
          "drawings/sample_R12_ascii.dxf", "drawings/sample_R12_binary.dxf"]
ENTITY = re.compile(r"^    (AcDb\w+) layer=(\S+) color=(\S+)")
GEOMETRY = re.compile(r"^        (10|11|12|13|39|70|210)=")


def units(corpus):
    paths = [os.path.join(corpus, p) for p in [REFERENCE] + LEGACY]
    return [("release12_entities", paths)] if all(os.path.exists(p) for p in paths) else []


def entities(session, path):
    found = session.qedump(path, ["--blocks"])
    if found.code != 0:
        return None
    out, current, model = [], None, False
    for line in found.out.splitlines():
        if line.startswith("  BLOCK "):
            model = line.split()[1] in ("*Model_Space", "$MODEL_SPACE")
            current = None
            continue
        if not model:
            continue
        m = ENTITY.match(line)
        if m:
            current = None
            if m.group(1) in KINDS:
                current = [m.group(1), m.group(2).upper(), m.group(3)]
                out.append(current)
        elif current is not None and GEOMETRY.match(line):
            current.append(line.strip())
    return out


def run(session, corpus, unit, paths):
    reference = entities(session, paths[0])
    if not reference:
        return [f"{paths[0]}: no points, solids or faces read"]
    failures = []
    for path in paths[1:]:
        found = entities(session, path)
        if found is None:
            failures.append(f"{path}: does not load")
        elif found != reference:
            pairs = [(a, b) for a, b in zip(found, reference) if a != b][:3]
            failures.append(f"{path}: {len(found)} against {len(reference)} entities; {pairs}")
    return failures


CHECKS = [Check("corpus_legacy_entities", units, run)]
