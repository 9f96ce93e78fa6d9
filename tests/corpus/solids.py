#!/usr/bin/env python3
"""Edges of the corpus solids as the renderer draws them from their bodies
(qedump --solids --edges): one primitive per edge of each body (12 for the
cube, 15 for the prism, 7 for the region), markers 6, 10, 14 ... in the
body's edge order, the cube's edges of length 5; the same edges within 1e-9
from the DXF twins, whose bodies are read on another path (those of the 2013
DXF files from their data section); each edge on the
wire the file caches for its marker, where it caches wires (the corpus
drawings cache none). Around the face loops (--face-edges) every edge of a
solid is drawn twice with its one marker. Every face gets a surface wrapper
(--faces), and the points of its loop edges mapped into the parameter plane
and back land within 1e-6 of the body's size of where they were; the loops
as a graph in the parameter plane hold together (each edge listed at both
ends, incident edges in angular order, no dead node) also with the grid
lines through them, every grid-line end tied to a loop edge, and the
triangles of each (planar) face cover its loop. Shaded (--shaded DIR),
every body is meshed face by face into DIR/<handle>.obj with no face
skipped: each solid's mesh is closed (every edge, its vertices merged by
position, in exactly two triangles), each face's triangles cover the area
its boundary encloses, the cube's area is 150 and the prism's the sum of
its faces'. The surfaces drawings shade every face of every body, alike in
both releases."""
import collections
import os
import re
import shutil
import tempfile

from acis import has_bodies, is_surfaces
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
        elif path.endswith(".dwg") and is_surfaces(row["drawing"]) and os.path.exists(path):
            found.append((row["drawing"], [path]))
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
    if is_surfaces(unit):
        return shaded_surfaces(session, unit, paths[0])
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
    failures += shaded(session, unit, paths[0], bodies)
    return failures


def read_obj(path):
    """[(group, [points], [(i, j, k)])] of an OBJ file, indices 0-based per group."""
    groups, points = [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "g":
                groups.append((words[1], [], []))
            elif words[0] == "v":
                points.append(tuple(float(w) for w in words[1:4]))
                groups[-1][1].append(points[-1])
            elif words[0] == "f":
                base = len(points) - len(groups[-1][1])
                groups[-1][2].append(tuple(int(w) - 1 - base for w in words[1:4]))
    return groups


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    return sum(x * x for x in a) ** 0.5


def mesh_area(points, triangles):
    return sum(norm(cross(sub(points[j], points[i]), sub(points[k], points[i]))) / 2 for i, j, k in triangles)


def boundary_area(points, triangles):
    """The area a planar face's boundary encloses: its directed boundary
    edges (those of one triangle only) summed as a vector area."""
    directed = collections.Counter()
    for t in triangles:
        for a, b in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
            directed[(points[a], points[b])] += 1
    total = [0.0, 0.0, 0.0]
    for (p, q), n in directed.items():
        if directed.get((q, p)):
            continue
        c = cross(p, q)
        total = [x + n * y / 2 for x, y in zip(total, c)]
    return norm(total)


def open_edges(groups, scale):
    key = lambda p: tuple(round(x / scale * 1e7) for x in p)
    uses = collections.Counter()
    for _, points, triangles in groups:
        for t in triangles:
            ids = [key(points[i]) for i in t]
            if len(set(ids)) < 3:
                continue
            for a, b in ((ids[0], ids[1]), (ids[1], ids[2]), (ids[2], ids[0])):
                uses[tuple(sorted((a, b)))] += 1
    return sum(1 for n in uses.values() if n != 2)


def shaded(session, unit, path, bodies):
    failures = []
    where = tempfile.mkdtemp(prefix="solids_shaded_")
    try:
        result = session.qedump(path, ["--solids", "--shaded", where])
        if result.code != 0:
            return ["%s: qedump --solids --shaded: exit %s: %s" % (unit, result.code, result.err[-500:])]
        current, seen = None, 0
        for line in result.out.splitlines():
            if line and not line.startswith(" "):
                current = line.split()
            if not line.startswith("  shaded"):
                continue
            seen += 1
            handle, kind = current[1], current[3]
            if " skipped=0 " not in line or " sampled=yes " not in line:
                failures.append("%s %s: %s" % (unit, handle, line.strip()))
            groups = read_obj(os.path.join(where, handle + ".obj"))
            area = sum(mesh_area(p, t) for _, p, t in groups)
            enclosed = sum(boundary_area(p, t) for _, p, t in groups)
            if abs(area - enclosed) > 1e-6 * max(area, 1.0):
                failures.append("%s %s: mesh area %r, its faces enclose %r" % (unit, handle, area, enclosed))
            scale = max([max(abs(x) for x in p) for _, ps, _ in groups for p in ps] + [1.0])
            if kind == "solid" and open_edges(groups, scale):
                failures.append("%s %s: shaded mesh not closed (%d open edges)" % (unit, handle, open_edges(groups, scale)))
            faces = len(groups)
            if faces == 6 and abs(area - 150) > 1e-9 * 150:
                failures.append("%s %s: cube area %r" % (unit, handle, area))
        if seen != len(SAMPLE_FACES):
            failures.append("%s: %d bodies shaded, expected %d" % (unit, seen, len(SAMPLE_FACES)))
    finally:
        shutil.rmtree(where, ignore_errors=True)
    return failures


def shaded_surfaces(session, unit, path):
    """The surfaces drawings shaded (--solids --shaded DIR): every body meshed
    with no face skipped; its triangle count and area go to the summary."""
    failures, bodies = [], {}
    where = tempfile.mkdtemp(prefix="solids_surfaces_")
    try:
        result = session.qedump(path, ["--solids", "--shaded", where])
        if result.code != 0:
            return ["%s: qedump --solids --shaded: exit %s: %s" % (unit, result.code, result.err[-500:])]
        current = None
        for line in result.out.splitlines():
            if line and not line.startswith(" "):
                current = line.split()
            if not line.startswith("  shaded"):
                continue
            handle = current[1]
            if " skipped=0 " not in line or " sampled=yes " not in line:
                failures.append("%s %s: %s" % (unit, handle, line.strip()))
            groups = read_obj(os.path.join(where, handle + ".obj"))
            triangles = sum(len(t) for _, _, t in groups)
            if not triangles:
                failures.append("%s %s: no triangles" % (unit, handle))
            bodies[handle] = [triangles, sum(mesh_area(p, t) for _, p, t in groups)]
        if not bodies:
            failures.append("%s: no body shaded" % unit)
    finally:
        shutil.rmtree(where, ignore_errors=True)
    return failures, [unit, bodies]


def same_surfaces(data):
    """The surfaces drawings of every release hold the same surfaces: their
    meshes have the same triangles and areas."""
    shaded = [d for d in data if d and is_surfaces(d[0])]
    failures = []
    for unit, bodies in shaded[1:]:
        first, theirs = shaded[0]
        for handle in sorted(set(bodies) | set(theirs)):
            a, b = bodies.get(handle), theirs.get(handle)
            if not a or not b or a[0] != b[0] or abs(a[1] - b[1]) > 1e-9 * max(abs(b[1]), 1.0):
                failures.append("%s %s shades as %s, %s as %s" % (unit, handle, a, first, b))
    return failures


CHECKS = [Check("corpus_solids", units, run, same_surfaces)]
