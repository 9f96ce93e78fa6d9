#!/usr/bin/env python3
"""qedump --objects against the DXF files themselves: every GROUP lists the
members of its DXF 340 groups in their order, and each member has the group
as persistent reactor; every DIMASSOC has the dimension, flags (90) and the
objects (331) of its DXF record; a named colour of a drawing carries the
name it is filed under. The colour samples saved by several releases name
the same colours, and those that file the colour groups give the same
colour."""
import os
import re

from corpus_runner import Check, twin_dumps
from twins import find_pairs

OBJECTS = ("GROUP", "DIMASSOC", "DBCOLOR")


def dxf_records(path):
    """{record name: [(handle, [(code, value)])]} of the objects above in an
    ASCII DXF file."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    pairs = [(lines[i].strip(), lines[i + 1].rstrip("\r")) for i in range(0, len(lines) - 1, 2)]
    found = {name: [] for name in OBJECTS}
    i = 0
    while i < len(pairs):
        code, value = pairs[i]
        i += 1
        if code != "0" or value not in found:
            continue
        groups = []
        while i < len(pairs) and pairs[i][0] != "0":
            groups.append((int(pairs[i][0]), pairs[i][1].strip()))
            i += 1
        handle = next((v for c, v in groups if c == 5), "")
        found[value].append((handle.upper(), groups))
    return found


def after_marker(groups, marker):
    for n, (code, value) in enumerate(groups):
        if code == 100 and value == marker:
            return groups[n + 1:]
    return []


REF = re.compile(r"<\S+ ([0-9A-F]+)>")
ENTRY = re.compile(r"^    (.*) #([0-9A-F]+) (\S+)$")
ASSOC = re.compile(r"^  DIMASSOC #([0-9A-F]+) dimension=(.*)$")


def dumped(lines):
    """Groups {handle: (members, reactor line)}, associations {handle:
    (dimension handle, flags, 331 handles)} and colours {key: groups}."""
    groups, assocs, colors = {}, {}, {}
    section, current = None, None
    for line in lines:
        if line.startswith("  ") and not line.startswith("   "):
            section = line.split()[0]
            current = None
            m = ASSOC.match(line)
            if m:
                ref = REF.search(m.group(2))
                current = ("assoc", m.group(1))
                assocs[m.group(1)] = [ref.group(1) if ref else "0", None, []]
            continue
        m = ENTRY.match(line)
        if m and section in ("ACAD_GROUP", "ACAD_COLOR"):
            if m.group(3) == "AcDbGroup":
                current = ("group", m.group(2))
                groups[m.group(2)] = [[], None]
            elif m.group(3) == "AcDbColor":
                current = ("color", m.group(1))
                colors[m.group(1)] = []
            else:
                current = None
            continue
        if not current:
            continue
        kind, key = current
        text = line.strip()
        if kind == "group":
            if text.startswith("340="):
                ref = REF.search(text)
                groups[key][0].append(ref.group(1) if ref else text)
            elif text.startswith("reactors "):
                groups[key][1] = text
        elif kind == "assoc":
            if text.startswith("90=") and assocs[key][1] is None:
                assocs[key][1] = int(text[3:])
            elif text.startswith("331="):
                ref = REF.search(text)
                assocs[key][2].append(ref.group(1) if ref else text)
        elif kind == "color":
            colors[key].append(text)
    return groups, assocs, colors


def check_drawing(drawing, lines, records):
    failures = []
    groups, assocs, colors = dumped(lines)
    for handle, data in records["GROUP"]:
        body = after_marker(data, "AcDbGroup")
        members = [v.upper() for c, v in body if c == 340]
        if handle not in groups:
            failures.append(f"{drawing}: GROUP {handle} not dumped")
            continue
        got, reactors = groups[handle]
        if got != members:
            failures.append(f"{drawing}: GROUP {handle} members {got} ~ DXF {members}")
        n = len(members)
        if reactors != f"reactors {n}/{n}":
            failures.append(f"{drawing}: GROUP {handle}: {reactors} of {n} members list the group")
    for handle, data in records["DIMASSOC"]:
        body = after_marker(data, "AcDbDimAssoc")
        if handle not in assocs:
            failures.append(f"{drawing}: DIMASSOC {handle} not dumped")
            continue
        dimension = next((v.upper() for c, v in body if c == 330), "0")
        flags = next((int(v) for c, v in body if c == 90), 0)
        objects = [v.upper() for c, v in body if c == 331]
        want = [dimension, flags, objects]
        if assocs[handle] != want:
            failures.append(f"{drawing}: DIMASSOC {handle} {assocs[handle]} ~ DXF {want}")
    if len(assocs) != len(records["DIMASSOC"]):
        failures.append(f"{drawing}: {len(assocs)} DIMASSOC dumped, {len(records['DIMASSOC'])} in the DXF")
    for key, groups_of in colors.items():
        named = [g for g in groups_of if g.startswith("430=")]
        if named and named[0] != f'430="{key}"':
            failures.append(f"{drawing}: colour {key} named {named[0]}")
    return failures, colors


def units(corpus):
    found = [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
             for kind, first, second in find_pairs(os.path.join(corpus, "drawings")) if kind == "dwg"]
    samples = os.path.join(corpus, "drawings", "color_samples")
    if os.path.isdir(samples):
        dxfs = sorted(os.path.join(samples, n) for n in os.listdir(samples) if n.lower().endswith(".dxf"))
        if dxfs:
            found.append(("color_samples", dxfs))
    return found


def run(session, corpus, unit, paths):
    dumps, early = twin_dumps(session, paths, ["--objects", "--handles"])
    if early is not None:
        return early
    failures = []
    counted = 0
    colours = []
    for path, lines in zip(paths, dumps):
        records = dxf_records(path if path.lower().endswith(".dxf") else paths[1])
        counted += sum(len(v) for v in records.values())
        found, named = check_drawing(os.path.relpath(path, corpus), lines, records)
        failures += found
        colours.append((os.path.relpath(path, corpus), named))
    if unit == "color_samples":
        names = {tuple(sorted(c)) for _, c in colours}
        if len(names) != 1:
            failures.append(f"the samples name different colours: {sorted(names)}")
        # Files that carry the colour groups give the same colour.
        values = {(d, repr(sorted(c.items()))) for d, c in colours
                  if all(any(g.startswith("420=") for g in v) for v in c.values())}
        if len({v for _, v in values}) > 1:
            failures.append(f"the samples give different colours: {sorted(values)}")
        if len(values) < 2:
            failures.append("fewer than two samples carry their colour groups")
    return failures, counted


def summary(counted):
    return [] if any(counted) else ["no group, association or named colour found"]


CHECKS = [Check("corpus_objects", units, run, summary)]
