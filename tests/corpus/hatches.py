#!/usr/bin/env python3
"""Hatches through the dump.

- A DXF written here with arc, ellipse and spline edges (with and without fit
  data) and a polyline loop loads; a hatch with a broken loop record is
  dropped with a message and the rest of the drawing stays.
- The custom-pattern hatches of patterns/hatch_pattern.dxf keep their stored
  pattern lines.
- The hatches that release 12 files keep as block references come back as
  hatches equal to the ones the 2000 file of the same document holds, but
  for what the release 12 data has no place for (listed below with reasons).
"""
import os
import re
import tempfile

from corpus_runner import Check

ENTRY = re.compile(r"^(\s*)(\S+) #([0-9A-F]+)\b")

# What the release 12 data of a hatch does not carry, by dump line.
R12_LOSSES = [
    # The gradient lives in a record the rebuilt hatch does not read.
    (re.compile(r"^  gradient "), "gradient fill"),
    # Boundaries resolve to the release 12 objects; associativity is kept only
    # when all of them are found. The rebuild takes an island-style suffix
    # (",_O", ",_I") off the pattern name, where the 2000 file keeps the name
    # as it was given.
    (re.compile(r"^hatch "), "associativity, name suffix"),
    (re.compile(r"^  loop "), "source count"),
]


def run(session, path, args):
    found = session.qedump(path, args)
    return (-1 if found.code is None else found.code), found.lines, found.err


def hatches(lines):
    """Hatch entries of the dump by handle: the lines the dump gives them."""
    out = {}
    i = 0
    while i < len(lines):
        m = ENTRY.match(lines[i])
        if not m or m.group(2) != "AcDbHatch":
            i += 1
            continue
        indent = len(m.group(1)) + 4
        body = []
        i += 1
        while i < len(lines) and lines[i].startswith(" " * indent):
            body.append(lines[i][indent:])
            i += 1
        out[m.group(3)] = body
    return out


def groups(lines):
    return [l for l in lines if re.match(r"^-?\d+=", l)]


def own(lines):
    return [l for l in lines if not re.match(r"^-?\d+=", l)]


def dxf(groups_):
    return "".join("%3d\n%s\n" % (code, value) for code, value in groups_)


def drawing(entities):
    head = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1027"), (9, "$HANDSEED"), (5, "FFFF"),
            (0, "ENDSEC")]
    tables = [(0, "SECTION"), (2, "TABLES"),
              (0, "TABLE"), (2, "LAYER"), (5, "2"), (100, "AcDbSymbolTable"), (70, 1),
              (0, "LAYER"), (5, "10"), (100, "AcDbSymbolTableRecord"), (100, "AcDbLayerTableRecord"), (2, "0"),
              (70, 0), (62, 7), (6, "Continuous"), (0, "ENDTAB"),
              (0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (100, "AcDbSymbolTable"), (70, 2),
              (0, "BLOCK_RECORD"), (5, "1F"), (100, "AcDbSymbolTableRecord"), (100, "AcDbBlockTableRecord"),
              (2, "*Model_Space"),
              (0, "BLOCK_RECORD"), (5, "1B"), (100, "AcDbSymbolTableRecord"), (100, "AcDbBlockTableRecord"),
              (2, "*Paper_Space"), (0, "ENDTAB"), (0, "ENDSEC")]
    blocks = [(0, "SECTION"), (2, "BLOCKS")]
    for handle, owner, name, end in (("20", "1F", "*Model_Space", "21"), ("1C", "1B", "*Paper_Space", "1D")):
        blocks += [(0, "BLOCK"), (5, handle), (330, owner), (100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockBegin"),
                   (2, name), (70, 0), (10, 0), (20, 0), (30, 0), (3, name),
                   (0, "ENDBLK"), (5, end), (330, owner), (100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockEnd")]
    blocks += [(0, "ENDSEC")]
    ents = [(0, "SECTION"), (2, "ENTITIES")] + entities + [(0, "ENDSEC"), (0, "EOF")]
    return dxf(head + tables + blocks + ents)


def hatch(handle, loops, solid=False):
    g = [(0, "HATCH"), (5, handle), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (100, "AcDbHatch"),
         (10, 0), (20, 0), (30, 0), (210, 0), (220, 0), (230, 1), (2, "SOLID" if solid else "_USER"),
         (70, 1 if solid else 0), (71, 0), (91, len(loops))]
    for loop in loops:
        g += loop
    g += [(75, 0), (76, 1 if solid else 0)]
    if not solid:
        g += [(52, 0), (41, 1), (77, 0), (78, 1), (53, 45), (43, 0), (44, 0), (45, -0.7071), (46, 0.7071), (79, 0)]
    g += [(98, 1), (10, 0.5), (20, 0.5)]
    return g


def edge_loop(edges):
    g = [(92, 1), (93, len(edges))]
    for e in edges:
        g += e
    return g + [(97, 0)]


LINE = [(72, 1), (10, 0), (20, 0), (11, 10), (21, 0)]
ARC = [(72, 2), (10, 10), (20, 5), (40, 5), (50, 270), (51, 90), (73, 1)]
ELLIPSE = [(72, 3), (10, 5), (20, 10), (11, 5), (21, 0), (40, 0.5), (50, 0), (51, 180), (73, 1)]
SPLINE = [(72, 4), (94, 3), (73, 0), (74, 0), (95, 8), (96, 4)] + [(40, k) for k in (0, 0, 0, 0, 1, 1, 1, 1)] + \
    [(10, 0), (20, 10), (10, -1), (20, 7), (10, -1), (20, 3), (10, 0), (20, 0), (97, 0)]
FIT_SPLINE = [(72, 4), (94, 3), (73, 0), (74, 0), (95, 8), (96, 4)] + [(40, k) for k in (0, 0, 0, 0, 1, 1, 1, 1)] + \
    [(10, 0), (20, 0), (10, 1), (20, 2), (10, 3), (20, 2), (10, 4), (20, 0),
     (97, 3), (11, 0), (21, 0), (11, 2), (21, 1.5), (11, 4), (21, 0), (12, 1), (22, 1), (13, 1), (23, -1)]
POLYLINE = [(92, 3), (72, 1), (73, 1), (93, 3), (10, 20), (20, 0), (42, 0.5), (10, 30), (20, 0), (42, 0),
            (10, 30), (20, 10), (42, 0), (97, 0)]
BAD = [(72, 7), (10, 0), (20, 0)]


def check_written(session, failures):
    entities = hatch("100", [edge_loop([LINE, ARC, ELLIPSE, SPLINE, FIT_SPLINE]), POLYLINE])
    entities += hatch("101", [edge_loop([LINE, BAD])])
    entities += hatch("102", [POLYLINE], solid=True)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "hatch_edges.dxf")
        with open(path, "w", encoding="ascii") as f:
            f.write(drawing(entities))
        rc, out, err = run(session, path, ["--handles", "--blocks"])
    if rc != 0:
        failures.append("written DXF does not load: " + err.strip())
        return
    found = hatches(out)
    if sorted(found) != ["100", "102"]:
        failures.append("written DXF: hatches %s, expected 100 and 102" % sorted(found))
        return
    body = own(found["100"])
    want = [
        "hatch _USER type=0 solid=0 associative=0 style=0",
        "  loop type=1 sources=0 edges=5",
        "    line 0 0 10 0",
        "    arc 10 5 r=5 4.71239 7.85398 ccw",
        "    ellipse 5 10 major=5 0 ratio=0.5 0 3.14159 ccw",
        "    spline degree=3 knots=0,0,0,0,1,1,1,1 points=0 10,-1 7,-1 3,0 0 fit=0",
        "    spline degree=3 knots=0,0,0,0,1,1,1,1 points=0 0,1 2,3 2,4 0 fit=3",
        "  loop type=3 sources=0 polyline closed=1",
        "    20 0 0.5",
        "  pattern lines=1",
        "  seeds=1 0.5 0.5",
    ]
    for line in want:
        if not any(l.startswith(line) for l in body):
            failures.append("written DXF, hatch 100: no line %r in\n      %s" % (line, "\n      ".join(body)))
    if "101" not in err:
        failures.append("written DXF: the broken hatch is not reported: " + err.strip())


def check_patterns(session, corpus, failures):
    path = os.path.join(corpus, "drawings", "patterns", "hatch_pattern.dxf")
    if not os.path.exists(path):
        return
    rc, out, err = run(session, path, ["--handles", "--blocks", "--no-groups"])
    if rc != 0:
        failures.append("hatch_pattern.dxf does not load: " + err.strip())
        return
    found = hatches(out)
    custom = [h for h, body in found.items() if body and " type=2 " in body[0]]
    if len(custom) != 4:
        failures.append("hatch_pattern.dxf: %d custom-pattern hatches, expected 4" % len(custom))
    for h in custom:
        lines = [l for l in found[h] if l.startswith("  pattern lines=")]
        if not lines or lines[0] == "  pattern lines=0":
            failures.append("hatch_pattern.dxf: hatch %s has no pattern lines" % h)


def check_r12(session, corpus, failures):
    later = os.path.join(corpus, "drawings", "sample_AC1015_ascii.dxf")
    if not os.path.exists(later):
        return
    rc, out, err = run(session, later, ["--handles", "--blocks", "--no-groups"])
    if rc != 0:
        failures.append("sample_AC1015_ascii.dxf does not load: " + err.strip())
        return
    reference = {h: own(body) for h, body in hatches(out).items()}
    for name in ("sample_R12_ascii.dxf", "sample_AC1009_ascii.dxf"):
        path = os.path.join(corpus, "drawings", name)
        rc, out, err = run(session, path, ["--handles", "--blocks", "--no-groups"])
        if rc != 0:
            failures.append(name + " does not load: " + err.strip())
            continue
        # The hatch lines, not the groups: release 12 keeps fewer of them.
        rebuilt = {h: own(body) for h, body in hatches(out).items()}
        common = sorted(set(rebuilt) & set(reference))
        if not common:
            failures.append("%s: no rebuilt hatch shares a handle with the 2000 file (%s)" % (name, sorted(rebuilt)))
        for handle in common:
            # Per-scale data lives in extension dictionaries release 12 lacks.
            if not any(l.strip() == "CONTEXT DATA" for l in rebuilt[handle]):
                cut = [i for i, l in enumerate(reference[handle]) if l.strip() == "CONTEXT DATA"]
                if cut:
                    reference[handle] = reference[handle][:cut[0]]
            for a, b in zip(rebuilt[handle], reference[handle]):
                if a == b:
                    continue
                if any(r.match(a) or r.match(b) for r, _ in R12_LOSSES):
                    # Only the fields the release 12 data lacks may differ.
                    fa = re.sub(r" (associative|sources)=\d", "", a)
                    fb = re.sub(r" (associative|sources)=\d", "", re.sub(r"^(hatch \S+),_[IO] ", r"\1 ", b))
                    if fa == fb or b.startswith("  gradient "):
                        continue
                failures.append("%s: hatch %s: %r where the 2000 file has %r" % (name, handle, a, b))
            extra = [l for l in reference[handle][len(rebuilt[handle]):] if not l.startswith("  gradient ")]
            if extra or len(rebuilt[handle]) > len(reference[handle]):
                failures.append("%s: hatch %s: lengths differ" % (name, handle))


PARTS = {"written DXF": lambda session, corpus, failures: check_written(session, failures),
         "patterns": check_patterns, "release 12": check_r12}


def units(corpus):
    drawings = os.path.join(corpus, "drawings")
    return [("written DXF", []), ("patterns", [os.path.join(drawings, "patterns", "hatch_pattern.dxf")]),
            ("release 12", [os.path.join(drawings, n) for n in
                            ("sample_AC1015_ascii.dxf", "sample_R12_ascii.dxf", "sample_AC1009_ascii.dxf")])]


def run_part(session, corpus, unit, paths):
    failures = []
    PARTS[unit](session, corpus, failures)
    return failures


CHECKS = [Check("corpus_hatches", units, run_part)]
