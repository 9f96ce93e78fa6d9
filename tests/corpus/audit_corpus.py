#!/usr/bin/env python3
"""The database audit and draw order over the corpus.

- The audit without repairs (qedump --audit-check) finds nothing of its own
  in any corpus drawing: no refused value, no broken ownership, no block
  inserting itself, no named object of the wrong class, and so the same
  for the twins of one document.
- After the audit with repairs (--audit), an audit without repairs finds
  nothing more.
- On a sound drawing (the audit finds no error at all) the audit with
  repairs changes nothing: the dump after it is the plain dump.
- qedump --draworder lists the blocks that hold a draw-order table alike
  for a DWG file and its DXF twins (anonymous blocks, whose entities the
  writing program numbers anew in each file, are compared by class).
"""
import os
import re

from corpus_runner import Check, family
# Value texts of the database audit's own findings.
OWN = re.compile(r"\| (.* - \S+|Owner Id .*|Duplicate ownership of reference .*|Reference to Block .* is cyclic|"
                 r"\S+ \(\S+\)|Audit Failed) \|")


from twins import dump as run


def report(lines):
    out = []
    for line in lines:
        if line == "VERSION" or line.startswith("VERSION "):
            break
        out.append(line)
    return out


def dumped(lines):
    """The dump itself, without the report lines before it."""
    for i, line in enumerate(lines):
        if line == "VERSION" or line.startswith("VERSION "):
            return lines[i:]
    return lines


def unchanged_by_repairs(session, path):
    plain, err = run(session, path, [])
    repaired, err2 = run(session, path, ["--audit"])
    if not plain or not repaired:
        return [path + ": " + (err or err2 or "no dump")] if plain is None or repaired is None else []
    plain, repaired = dumped(plain), dumped(repaired)
    if plain == repaired:
        return []
    changed = [(a, b) for a, b in zip(plain, repaired) if a != b][:3]
    return ["%s: the audit with repairs changes the dump of a sound drawing (%d against %d lines; %s)"
            % (path, len(plain), len(repaired), changed)]


def check_audit(session, path):
    failures = []
    lines, err = run(session, path, ["--audit-check", "--summary"])
    if lines is None:
        return [path + ": " + err], None
    if lines is False:
        return [], None  # drawings the reader refuses are the corpus tests' business
    found = report(lines)
    own = [l for l in found if OWN.search(l)]
    if own:
        failures.append("%s: the audit finds %s" % (path, own[:5]))
    if "Total errors found during audit 0, fixed 0" in found:
        failures += unchanged_by_repairs(session, path)
    after, err = run(session, path, ["--audit", "--audit-check", "--summary"])
    if after is None:
        failures.append(path + ": " + err)
    elif after is not False:
        total = [l for l in report(after) if l.startswith("Total errors found during audit")]
        if total != ["Total errors found during audit 0, fixed 0"]:
            failures.append("%s: after the repairs the audit still finds %s" % (path, report(after)[:5]))
    return failures, own


def draw_order(session, path):
    lines, err = run(session, path, ["--draworder"])
    if not lines:
        return None
    blocks, name = {}, None
    for line in lines:
        if line.startswith("  BLOCK "):
            parts = line.split()
            name = parts[1] if parts[-1] == "sorted" else None
            if name:
                blocks[name] = []
        elif name and line.startswith("    "):
            cls, handle = line.split()
            blocks[name].append(cls if name.startswith("*U") else cls + " " + handle)
    return blocks


def units(corpus):
    """The files of each document together: their audits and draw orders
    are compared."""
    documents = {}
    for root, _, names in os.walk(os.path.join(corpus, "drawings")):
        for n in sorted(names):
            if n.lower().endswith((".dwg", ".dxf")):
                path = os.path.join(root, n)
                documents.setdefault(family(corpus, path), []).append(path)
    return sorted(documents.items())


def run_document(session, corpus, unit, files):
    failures = []
    audits = {f: check_audit(session, f) for f in files}
    orders = {f: draw_order(session, f) for f in files}
    sorted_files = 0
    for path in files:
        failures += audits[path][0]
        stem, ext = os.path.splitext(path)
        if ext.lower() == ".dxf" and stem.endswith("_ascii"):
            twin = stem[: -len("_ascii")] + "_binary.dxf"
            if twin in audits and audits[path][1] is not None and audits[twin][1] is not None:
                if audits[path][1] != audits[twin][1]:
                    failures.append("%s: its twins' audits differ" % path)
        if orders.get(path):
            sorted_files += 1
        if ext.lower() == ".dwg":
            for twin in (stem + "_ascii.dxf", stem + "_binary.dxf", stem + ".dxf"):
                if orders.get(path) is not None and orders.get(twin) is not None and orders[path] != orders[twin]:
                    failures.append("%s and %s: the draw orders differ" % (path, twin))
        elif ext.lower() == ".dxf" and stem.endswith("_ascii"):
            twin = stem[: -len("_ascii")] + "_binary.dxf"
            if orders.get(path) is not None and orders.get(twin) is not None and orders[path] != orders[twin]:
                failures.append("%s and %s: the draw orders differ" % (path, twin))
    return failures, sorted_files


def summary(counts):
    sorted_files = sum(c or 0 for c in counts)
    return ["only %d drawings give a draw-order table" % sorted_files] if sorted_files < 15 else []


CHECKS = [Check("corpus_audit", units, run_document, summary)]
