#!/usr/bin/env python3
"""Edges of the corpus solids as the renderer draws them from their bodies
(qedump --solids --edges): one primitive per edge of each body (12 for the
cube, 15 for the prism, 7 for the region), markers 6, 10, 14 ... in the
body's edge order, the cube's edges of length 5; the same edges within 1e-9
from the DXF twins, whose bodies are read on another path (the 2013 DXF
bodies sit in a section the DXF reader does not take yet); each edge on the
wire the file caches for its marker, where it caches wires (the corpus
drawings cache none). Around the face loops (--face-edges) every edge of a
solid is drawn twice with its one marker. Every face gets a surface wrapper
(--faces), and the points of its loop edges mapped into the parameter plane
and back land within 1e-6 of the body's size of where they were; the loops
as a graph in the parameter plane hold together (each edge listed at both
ends, incident edges in angular order, no dead node) also with the grid
lines through them, every grid-line end tied to a loop edge, and the
triangles of each (planar) face cover its loop."""
import collections
import os
import re

from acis import has_bodies
from corpus_runner import Check, manifest

SAMPLE_EDGES = [7, 12, 15]
SAMPLE_FACES = [1, 6, 7]
POINT = re.compile(r"\(([^)]*)\)")


def units(corpus):
    found = []
    for row in manifest(corpus):
        path = os.path.join(corpus, row["drawing"])
        ascii_twin = path[:-4] + "_ascii.dxf"
        if path.endswith(".dwg") and row["in scope"].startswith("yes") and has_bodies(ascii_twin):
            twins = [p for p in (ascii_twin, path[:-4] + "_binary.dxf") if os.path.exists(p)]
            found.append((row["drawing"], [path] + twins))
    return found


def parse(out):
    """{handle: (kind, [(marker, kind, [points], cached)])} of a --solids run;
    entities without data are left out."""
    bodies, current = {}, None
    for line in out.splitlines():
        if line.startswith("  edge "):
            words = line.split()
            points = [tuple(float(v) for v in p.split()) for p in POINT.findall(line)]
            cached = [w for w in words if w.startswith("cached=")]
            bodies[current][1].append((int(words[1]), words[2], points, cached[0] if cached else None))
        elif line and not line.startswith(" "):
            words = line.split()
            current = words[1] if "edges drawn=" in line else None
            if current:
                bodies[current] = (words[3], [])
    return bodies


def close(a, b):
    return len(a) == len(b) and all(abs(x - y) <= 1e-9 for p, q in zip(a, b) for x, y in zip(p, q))


def run(session, corpus, unit, paths):
    failures = []
    result = session.qedump(paths[0], ["--solids", "--edges"])
    if result.code != 0:
        return ["%s: qedump --solids --edges: exit %s: %s" % (unit, result.code, result.err[-500:])]
    bodies = parse(result.out)
    if sorted(len(edges) for _, edges in bodies.values()) != SAMPLE_EDGES:
        failures.append("%s: edges per body %s, expected %s" % (unit, sorted(len(e) for _, e in bodies.values()), SAMPLE_EDGES))
    for handle, (kind, edges) in sorted(bodies.items()):
        markers = [e[0] for e in edges]
        if markers != [4 * n + 2 for n in range(1, len(edges) + 1)]:
            failures.append("%s %s: markers %s" % (unit, handle, markers))
        for marker, what, points, cached in edges:
            if what != "line" or len(points) != 2:
                failures.append("%s %s: edge %d drawn as %s" % (unit, handle, marker, what))
            elif len(edges) == 12 and abs(sum((p - q) ** 2 for p, q in zip(*points)) ** 0.5 - 5) > 1e-9:
                failures.append("%s %s: cube edge %d is not 5 long" % (unit, handle, marker))
            if cached not in (None, "cached=equal"):
                failures.append("%s %s: edge %d %s" % (unit, handle, marker, cached))
    for twin in paths[1:]:
        other = session.qedump(twin, ["--solids", "--edges"])
        if other.code != 0:
            failures.append("%s: qedump --solids --edges: exit %s" % (twin, other.code))
            continue
        theirs = parse(other.out)
        for handle, (kind, edges) in theirs.items():
            mine = bodies.get(handle)
            if not mine or mine[0] != kind or len(mine[1]) != len(edges) or not all(
                    m[0] == t[0] and close(m[2], t[2]) for m, t in zip(mine[1], edges)):
                failures.append("%s: %s's edges differ from the DWG's" % (os.path.basename(twin), handle))
    loops = session.qedump(paths[0], ["--solids", "--face-edges"])
    for handle, (kind, edges) in sorted(parse(loops.out).items()):
        if kind != "solid":
            continue
        uses = collections.Counter(e[0] for e in edges)
        if set(uses.values()) != {2} or sorted(uses) != sorted(e[0] for e in bodies.get(handle, ("", []))[1]):
            failures.append("%s %s: face-loop edges by marker %s" % (unit, handle, dict(uses)))
    mapped = session.qedump(paths[0], ["--solids", "--faces"])
    faces, current = collections.Counter(), None
    for line in mapped.out.splitlines():
        if line and not line.startswith(" "):
            current = line.split()[1]
        elif line.startswith("  face "):
            faces[current] += 1
            if ("mapped=ok" not in line or " lost=0 " not in line or "graph=sound" not in line or "unmapped" in line
                    or " grid=" not in line or "untied" in line or " then " in line
                    or " triangles=" not in line or not line.endswith(" covered")):
                failures.append("%s %s: %s" % (unit, current, line.strip()))
    if sorted(faces.values()) != SAMPLE_FACES:
        failures.append("%s: faces per body %s, expected %s" % (unit, sorted(faces.values()), SAMPLE_FACES))
    return failures


CHECKS = [Check("corpus_solids", units, run)]
