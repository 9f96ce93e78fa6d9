#!/usr/bin/env python3
"""Release 12 DXF drawings written as release 12 DWG files and read back.

Each drawing is loaded and written by qer12write; the written file must
dump (qedump) like the DXF file it came from, apart from the lines listed
below with the reason the DWG layout cannot hold them, and lumetra must
extract from it exactly the tables expected of the DXF file.
"""
import difflib
import os
import re
import tempfile

from corpus_runner import Check, manifest

DRAWINGS = ["drawings/sample_R12_ascii.dxf", "drawings/sample_AC1009_ascii.dxf"]

# What the release 12 DWG layout cannot carry, or its reader gives another
# form by rule, with the reason; each is applied to both dumps alike.
NOT_HELD = [
    # A record name cannot be empty there: the reader names it by index.
    ("replace", r"^    (\$TEMP_REC\d+|<AcDbTextStyleTableRecord>) AcDbTextStyleTableRecord$",
     r"    (unnamed) AcDbTextStyleTableRecord"),
    # Font file names of text styles are fixed fields of 64 bytes.
    ("cut style font names", r'^        ([34])="(.*)"$', 64),
    # A shape there is its number in a shape file: the samples' SHAPE, whose
    # shape file is not at hand, has a name and no number to write.
    ("replace", r'^        2="MY-SHAPE"$', "        70=0"),
]


def filtered(lines):
    out = []
    skip_indent = None
    in_style = False
    for line in lines:
        indent = len(line) - len(line.lstrip(" "))
        if skip_indent is not None and indent > skip_indent:
            continue
        skip_indent = None
        if indent == 4:
            in_style = line.endswith(" AcDbTextStyleTableRecord")
        keep = True
        for rule in NOT_HELD:
            kind, pattern = rule[0], rule[1]
            m = re.search(pattern, line)
            if not m:
                continue
            if kind == "drop entities":
                skip_indent, keep = indent, False
            elif kind == "drop":
                keep = False
            elif kind == "replace":
                line = re.sub(pattern, rule[2], line)
            elif kind == "cut style font names" and in_style:
                line = '        %s="%s"' % (m.group(1), m.group(2).encode("utf-8")[: rule[2]].decode("utf-8", "ignore"))
        if keep:
            out.append(line)
    return out


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").replace("\r\n", "\n").split("\n")


def dump(session, path):
    found = session.qedump(path)
    if found.code != 0:
        raise RuntimeError("qedump %s: %s" % (path, found.err.strip()[-2000:]))
    return found.lines


def compare_dumps(session, dxf, dwg):
    a = filtered(dump(session, dxf))
    b = filtered(dump(session, dwg))
    bad = [line for line in difflib.unified_diff(a, b, lineterm="", n=0)
           if not line.startswith(("---", "+++", "@@"))]
    if bad:
        return "%d dump lines differ\n    %s" % (len(bad), "\n    ".join(bad[:40]))
    return None


def compare_tables(session, corpus, row, dwg, work):
    problems = []
    runs = [("all attributes", [], row["all attributes (no project)"])]
    if row["project"] not in ("-", ""):
        runs.append(("project run", ["/C", os.path.join(corpus, row["project"]), "/T", "CSV"],
                     row["project run (CSV)"]))
    for label, extra, expected in runs:
        if expected in ("-", "", "none"):
            continue
        out = os.path.join(work, label.replace(" ", "_") + ".csv")
        code, _, err = session.lumetra(["/F", dwg, "/O", out] + extra, out)
        if code is None or code != 0:
            problems.append("%s: lumetra failed: %s" % (label, err[-1500:]))
            continue
        got, want = read_lines(out), read_lines(os.path.join(corpus, expected))
        if extra:
            # The project table names the drawing file: the written one.
            got = [line.replace(os.path.basename(dwg), os.path.basename(row["drawing"])) for line in got]
        if got != want:
            diff = list(difflib.unified_diff(want, got, lineterm="", n=0))[2:22]
            problems.append("%s differs from %s:\n    %s" % (label, expected, "\n    ".join(diff)))
    return problems


def units(corpus):
    return [(drawing, [os.path.join(corpus, drawing)]) for drawing in DRAWINGS]


def run_drawing(session, corpus, drawing, paths):
    row = next(r for r in manifest(corpus) if r["drawing"] == drawing)
    failures = []
    dxf = paths[0]
    with tempfile.TemporaryDirectory() as work:
        dwg = os.path.join(work, os.path.splitext(os.path.basename(drawing))[0] + ".dwg")
        code, _, err = session.run([session.writer, dxf, dwg], dwg)
        if code != 0:
            return ["not written: %s" % err.strip()[-2000:]]
        try:
            problem = compare_dumps(session, dxf, dwg)
        except RuntimeError as error:
            problem = str(error)
        if problem:
            failures.append(problem)
        failures += compare_tables(session, corpus, row, dwg, work)
    return failures


CHECKS = [Check("corpus_r12_roundtrip", units, run_drawing)]
