#!/usr/bin/env python3
"""Compares the dumps of drawings that are one document saved twice.

The ASCII and binary DXF files of one document dump alike, line for line.
A DWG file and the ASCII DXF of the same document dump alike in the
header, tables, blocks with their entities (class, layer, colour,
lineweight, texts, attributes), layouts, the named-objects tree with the
items of its xrecords, and summary information; and so do the values of
every system variable by name (qedump --sysvars), and the cells of their
tables (qedump --cells). Where the writing program
put different data into the two files, the line is listed in
twins_known.txt: "<pair glob> TAB <regular expression of the line>", and
where the line is known only under some objects, "TAB <regular expression
of the line it sits under>" (the nearest line before it indented less).
Where the files hold one value of a line apart, the rule names that part
(?P<apart>...) and explains the line only against a changed line of the
other file that reads the same outside it, one for one. The same rules
explain what the twins draw (corpus_draws); a rule that explains no line of
any pair, in the dumps or the drawings, fails the check: it would only hide
a fault to come.
"""
import collections
import difflib
import fnmatch
import os
import re

from corpus_runner import Check


def find_pairs(drawings):
    pairs = []
    for root, _, files in os.walk(drawings):
        names = set(files)
        for name in sorted(files):
            stem, ext = os.path.splitext(name)
            if ext.lower() == ".dwg":
                for twin in (stem + "_ascii.dxf", stem + ".dxf"):
                    if twin in names:
                        pairs.append(("dwg", os.path.join(root, name), os.path.join(root, twin)))
                        break
            elif stem.endswith("_ascii") and ext.lower() == ".dxf":
                twin = stem[: -len("_ascii")] + "_binary.dxf"
                if twin in names:
                    pairs.append(("dxf", os.path.join(root, name), os.path.join(root, twin)))
    return pairs


def dump(session, path, args):
    """The dump's lines; None and why for a crash; False and the message
    when the drawing does not load."""
    run = session.qedump(path, args)
    if run.code is None:
        return None, run.err
    if run.code != 0:
        return False, run.err.strip()
    return run.lines, run.err


CLOCK = re.compile(r"^C?DATE ")
NUMBERED = re.compile(r"^( +)[0-9]{8,}( .*)$")


def canonical(lines):
    """Entries of data-storage dictionaries are named by numbers the writing
    program made up at each save: they are compared by content, in content
    order."""
    out, i = [], 0
    while i < len(lines):
        m = NUMBERED.match(lines[i])
        if not m:
            out.append(lines[i])
            i += 1
            continue
        indent = len(m.group(1))
        chunks = []
        while i < len(lines):
            m = NUMBERED.match(lines[i])
            if not m or len(m.group(1)) != indent:
                break
            chunk = [m.group(1) + "#" + m.group(2)]
            i += 1
            while i < len(lines) and len(lines[i]) - len(lines[i].lstrip(" ")) > indent:
                chunk.append(lines[i])
                i += 1
            chunks.append(chunk)
        for chunk in sorted(chunks):
            out.extend(chunk)
    return out


def load_known(path):
    """[(pair glob, (line regex, heading regex or None, the rule's own line))];
    the pictures' allowances (PIXELS) are not rules of lines."""
    known = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            glob, _, rest = line.partition("\t")
            pattern, _, under = rest.partition("\t")
            if pattern.startswith("PIXELS "):
                continue
            known.append((glob, (re.compile(pattern), re.compile(under) if under else None, line)))
    return known


def heading(lines, i):
    """The line lines[i] sits under: the nearest one before it indented less."""
    depth = len(lines[i]) - len(lines[i].lstrip(" "))
    for j in range(i - 1, -1, -1):
        if len(lines[j]) - len(lines[j].lstrip(" ")) < depth:
            return lines[j]
    return ""


def matching(rules, lines, i):
    """The rules that match lines[i], each with the line as it reads outside
    the part the rule says the files hold apart (None for a rule of the
    whole line)."""
    found, above = [], None
    for line, under, rule in rules:
        m = line.search(lines[i])
        if not m:
            continue
        if under is not None:
            above = heading(lines, i) if above is None else above
            if not under.search(above):
                continue
        rest = None
        if "apart" in line.groupindex:
            rest = lines[i][: m.start("apart")] + "\0" + lines[i][m.end("apart"):]
        found.append((rule, rest))
    return found


def unexplained(rules, a, b, used):
    """The changed lines of dumps a and b that no rule explains ("-" or "+"
    and the line); the rules that explain the others are added to `used`.
    A rule that names the part the files hold apart ((?P<apart>...))
    explains a line only against a changed line of the other file that
    reads the same outside that part, one for one."""
    changed = [(sign, lines, i, matching(rules, lines, i)) for sign, lines, i in changed_lines(a, b)]
    counts = {"-": collections.Counter(), "+": collections.Counter()}
    for sign, _, _, found in changed:
        counts[sign].update(key for key in found if key[1] is not None)
    # What each side may take: as many lines as the other side has alike.
    left = {sign: collections.Counter({k: min(n, counts["+" if sign == "-" else "-"][k]) for k, n in c.items()})
            for sign, c in counts.items()}
    bad = []
    for sign, lines, i, found in changed:
        rules_found = [rule for rule, rest in found if rest is None]
        for key in found if not rules_found else []:
            if key[1] is not None and left[sign][key] > 0:
                left[sign][key] -= 1
                rules_found.append(key[0])
                break
        used.update(rules_found)
        if not rules_found:
            bad.append(sign + lines[i])
    return bad


def changed_lines(a, b):
    """The lines in which dumps a and b differ: ("-", a, index) or ("+", b, index)."""
    ops = difflib.SequenceMatcher(None, a, b).get_opcodes()
    for n, (tag, i1, i2, j1, j2) in enumerate(ops):
        if tag == "equal":
            continue
        if tag != "replace" and n + 1 < len(ops):
            # Lines one side alone has may often sit further on alike: put
            # them as far on as they go, so that an object the other side
            # lacks begins with its own heading and its groups sit under it.
            room = ops[n + 1][2] - ops[n + 1][1]
            lines, start, end = (a, i1, i2) if tag == "delete" else (b, j1, j2)
            shift = 0
            while shift < room and lines[start + shift] == lines[end + shift]:
                shift += 1
            i1, i2, j1, j2 = (i1 + shift, i2 + shift, j1, j2) if tag == "delete" else (i1, i2, j1 + shift, j2 + shift)
        yield from (("-", a, i) for i in range(i1, i2))
        yield from (("+", b, j) for j in range(j1, j2))


CELL = re.compile(r'^    cell (\d+),(\d+) (.*)$')


def cells(lines):
    """What qedump --cells shows of each cell: {(table block, row, column):
    every property resolved, the text or block among them}, whichever form
    the table was read in."""
    out, table = {}, None
    for line in lines:
        if line.startswith("TABLE"):
            table = line.split(" block=")[1].split(" ")[0]
            continue
        m = CELL.match(line)
        if m and table:
            out[(table, int(m.group(1)), int(m.group(2)))] = m.group(3)
    return out


def check_cells(session, first, second):
    """The cells of each table alike in a drawing and its DXF twin: from
    2010 on the drawing's tables hold their content, the DXF files the older
    per-cell form."""
    a, err_a = dump(session, first, ["--cells"])
    b, err_b = dump(session, second, ["--cells"])
    if not a and not b:
        return []
    if not a or not b:
        return ["--cells: " + (err_a if not a else err_b)]
    ca, cb = cells(a), cells(b)
    return ["cell %s %d,%d: %s ~ %s" % (k + (ca.get(k), cb.get(k)))
            for k in sorted(set(ca) | set(cb)) if ca.get(k) != cb.get(k)]


def check(session, corpus, known, pair, used):
    """What differs between the pair's dumps unexplained, or None; the rules
    that explained a line are added to `used`."""
    kind, first, second = pair
    label = os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus)
    args = [] if kind == "dxf" else ["--no-groups"]
    a, err_a = dump(session, first, args)
    b, err_b = dump(session, second, args)
    if a is None or b is None:
        return label + ": " + (err_a if a is None else err_b)
    if a is False:
        # A drawing the engine refuses (a newer release) has nothing to
        # compare; its twin must load.
        return "skip" if b is not False else label + ": neither loads: " + err_b
    if b is False:
        return label + ": the twin does not load: " + err_b
    # The values every system variable has by name, compared alike.
    sa, err_a = dump(session, first, ["--sysvars"])
    sb, err_b = dump(session, second, ["--sysvars"])
    if not sa or not sb:
        return label + ": --sysvars: " + (err_a if not sa else err_b)
    # The clock (DATE, CDATE) is read at each dump: not compared.
    a = canonical(a) + ["sysvar " + line for line in sa if line and not CLOCK.match(line)]
    b = canonical(b) + ["sysvar " + line for line in sb if line and not CLOCK.match(line)]
    name = os.path.basename(first)
    rules = [r for g, r in known if fnmatch.fnmatch(name, g)]
    bad = unexplained(rules, a, b, used)
    if kind == "dwg":
        bad += check_cells(session, first, second)
    # The same rules explain what the two files draw (corpus_draws): what
    # they explain there counts too. Drawing a body leaves the loaded drawing
    # dumping it otherwise, so the ASCII twin's dump that the next pair
    # compares with its binary twin is taken first.
    if kind == "dwg":
        dump(session, second, [])
    da, db = session.qedump(first, ["--draw"]), session.qedump(second, ["--draw"])
    if da.code == 0 and db.code == 0:
        unexplained(rules, da.lines, db.lines, used)
    if bad:
        return label + ": %d lines differ\n    " % len(bad) + "\n    ".join(bad[:25])
    return None


KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twins_known.txt")


def units(corpus):
    return [(os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus), [first, second])
            for _, first, second in find_pairs(os.path.join(corpus, "drawings"))]


def run(session, corpus, unit, paths):
    kind = "dwg" if paths[0].lower().endswith(".dwg") else "dxf"
    used = set()
    problem = check(session, corpus, load_known(KNOWN), (kind, paths[0], paths[1]), used)
    return ([problem] if problem and problem != "skip" else []), sorted(used)


def unused(path, used_by_unit):
    """A rule that explains no line of any pair would hide a fault to come."""
    used = set()
    for rules in used_by_unit:
        used.update(rules or [])
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return ["%s line %d explains nothing: %s" % (os.path.basename(path), lines.index(rule) + 1, rule)
            for _, (_, _, rule) in load_known(path) if rule not in used]


def summary(used_by_unit):
    return unused(KNOWN, used_by_unit)


CHECKS = [Check("corpus_twins", units, run, summary)]
