#!/usr/bin/env python3
"""Header variables that older drawings keep in round-trip records.

A drawing saved as R14 and as R2000 dumps the same header (qedump --header),
once the R14 file's header record and the R2000 file's variable dictionary
are restored; where the older file really lacks a value, the line is listed
below with the reason. The R2000 file's variable-dictionary values equal the
R2004 file's. The dimension styles of the R14 and R2000 files, once their
round-trip data is restored, dump as those of the R2004 and later files of
the same document (qedump --tables). The records a restore consumed are gone from --objects.
Their dimensions, and those of the DXF twins of the R2000 files, carry no
round-trip records or release-14 overrides after the load, and their
effective variables and arrow flips equal those of the R2004 and later files.
Copies of corpus DXF files with one broken entry load, with one warning
more than the file they were made from.
"""
import difflib
import fnmatch
import os
import re
import tempfile

from corpus_runner import Check

# Older file, newer file of the same document.
HEADER_PAIRS = [("sample_AC1014.dwg", "sample_AC1015.dwg"), ("sample_R14.dwg", "sample_2000.dwg")]

# Lines in which the older file really differs, with the reason.
KNOWN = {
    "VERSION": "the files are of two releases",
    "$MAXACTVP": "R14 allows 48 active viewports; the value is the file's own",
    "$VERSIONGUID": "each save gives the drawing a version identity of its own",
}

# The variables R2000 and older files keep in the variable dictionary.
VARIABLE_DICTIONARY = (
    "CTABLESTYLE CMLEADERSTYLE CANNOSCALE ANNOALLVISIBLE ANNOTATIVEDWG MSLTSCALE LAYEREVAL LAYERNOTIFY "
    "LIGHTINGUNITS LIGHTSINBLOCKS DBCSTATE INTERSECTIONCOLOR INTERSECTIONDISPLAY HALOGAP OBSCUREDCOLOR "
    "OBSCUREDLTYPE INDEXCTL PROJECTNAME SORTENTS DIMASSOC HIDETEXT DRAWORDERCTL HPINHERIT HPORIGIN FIELDEVAL "
    "MSOLESCALE UPDATETHUMBNAIL PSOLWIDTH PSOLHEIGHT DWFFRAME DXEVAL GEOLATLONGFORMAT GEOMARKERVISIBILITY "
    "PREVIEWTYPE EXPORTMODELSPACE EXPORTPAPERSPACE EXPORTPAGESETUP FRAME PDFFRAME XCLIPFRAME MESHTYPE SKYSTATUS "
    "CETRANSPARENCY CVIEWDETAILSTYLE CVIEWSECTIONSTYLE WIPEOUTFRAME POINTCLOUDCLIPFRAME"
).split()

# Files of one document: those whose styles lack variables of their own
# (kept in round-trip data), and those that hold them all.
STYLE_DOCUMENTS = [
    (["sample_AC1014.dwg", "sample_AC1015.dwg"],
     ["sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg", "sample_AC1027.dwg"]),
    (["sample_R14.dwg", "sample_2000.dwg"],
     ["sample_2004.dwg", "sample_2007.dwg", "sample_2010.dwg", "sample_2013.dwg"]),
]

# Lines of the dimension styles in which an older file really differs:
# (file name glob, regular expression of the line, the reason).
STYLE_KNOWN = []

# Drawings whose records the load consumes.
CONSUMED = ["sample_AC1014.dwg", "sample_R14.dwg", "sample_AC1015.dwg", "sample_2000.dwg", "sample_AC1018.dwg",
            "sample_AC1015_ascii.dxf", "sample_AC1018_ascii.dxf", "multileader/sample_MLeader_AC1014.dwg"]


def run(session, path, args):
    found = session.qedump(path, args)
    if found.code is None:
        raise RuntimeError("%s: %s" % (path, found.err))
    if found.code != 0:
        raise RuntimeError("%s: qedump failed (%d): %s" % (path, found.code, found.err.strip()[-2000:]))
    return found.lines, found.err


def header(session, path):
    lines, _ = run(session, path, ["--header", "--volatile"])
    values = {}
    for line in lines:
        m = re.match(r"^\s*(\$?[A-Z0-9_]+)\s*=?\s*(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
    return values


def warnings_of(session, path):
    _, err = run(session, path, ["--header"])
    return [line for line in err.split("\n") if line.startswith("warning:")]


def check_headers(session, drawings, failures):
    for older, newer in HEADER_PAIRS:
        a = header(session, os.path.join(drawings, older))
        b = header(session, os.path.join(drawings, newer))
        for name in sorted(set(a) | set(b)):
            if name in KNOWN:
                continue
            if a.get(name) != b.get(name):
                failures.append("%s / %s: %s = %s / %s" % (older, newer, name, a.get(name), b.get(name)))
    a = header(session, os.path.join(drawings, "sample_AC1015.dwg"))
    b = header(session, os.path.join(drawings, "sample_AC1018.dwg"))
    for name in VARIABLE_DICTIONARY:
        if a.get("$" + name) != b.get("$" + name):
            failures.append("sample_AC1015.dwg / sample_AC1018.dwg: $%s = %s / %s"
                            % (name, a.get("$" + name), b.get("$" + name)))


def dim_styles(session, path):
    """The DIMSTYLE table of the dump: each style with its variables."""
    lines, _ = run(session, path, ["--tables"])
    out, inside = [], False
    for line in lines:
        if re.match(r"^  \S", line):
            inside = line.startswith("  DIMSTYLE")
        elif inside:
            out.append(line)
    return out


def check_styles(session, drawings, failures, older_names, newer_names):
    for newer in newer_names:
        b = dim_styles(session, os.path.join(drawings, newer))
        if not b:
            failures.append("%s: no dimension styles" % newer)
        for older in older_names:
            a = dim_styles(session, os.path.join(drawings, older))
            rules = [re.compile(r) for g, r, _ in STYLE_KNOWN if fnmatch.fnmatch(older, g)]
            for line in difflib.unified_diff(a, b, lineterm="", n=0):
                if line.startswith(("---", "+++", "@@")) or any(r.search(line[1:]) for r in rules):
                    continue
                failures.append("%s / %s: %s" % (older, newer, line))


# Records the dimension restore consumes; none may stay on a dimension.
DIMENSION_RECORDS = ["ACAD_DSTYLE_DIMEXT_ENABLED", "ACAD_DSTYLE_DIMEXT_LENGTH", "ACAD_DSTYLE_DIM_LINETYPE",
                     "ACAD_DSTYLE_DIM_EXT1_LINETYPE", "ACAD_DSTYLE_DIM_EXT2_LINETYPE",
                     "ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", "ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL",
                     "ACAD_DSTYLE_DIMTEXT_FILL", "ACAD_DSTYLE_DIMFLIPARROW_SYMBOL",
                     "ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL"]

# Older files of a document and the newer ones their dimensions must equal.
DIMENSION_DOCUMENTS = [
    (["sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf"],
     ["sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg", "sample_AC1027.dwg"]),
    (["sample_2000.dwg", "sample_2000_ascii.dxf", "sample_2000_binary.dxf"],
     ["sample_2004.dwg", "sample_2007.dwg", "sample_2010.dwg", "sample_2013.dwg"]),
]


def dimensions_of(session, path):
    """Per dimension of the dump: its lines that must agree (class, flips,
    effective variables) and the faults found in its data."""
    lines, _ = run(session, path, ["--blocks"])
    dims, faults = [], []
    current, depth, in_dstyle, pair_code = None, 0, False, None
    for line in lines:
        m = re.match(r"^(\s*)(AcDb\w*Dimension)\b", line)
        if m:
            current, depth, in_dstyle = [m.group(2)], len(m.group(1)), False
            dims.append(current)
            continue
        if current is None:
            continue
        if len(line) - len(line.lstrip()) <= depth:
            current = None
            continue
        item = line.strip()
        if item.startswith(("74=", "75=")) or re.match(r"^[A-Z]+[A-Z0-9]* = ", item):
            current.append(item)
        if item.startswith("1001="):
            app = item[6:-1]
            in_dstyle = False
            if app in DIMENSION_RECORDS:
                faults.append("%s: %s %s still there" % (os.path.basename(path), current[0], app))
        elif item == '1002="{"':
            in_dstyle = True
        elif item == '1002="}"':
            in_dstyle = False
        elif in_dstyle and item in ("1070=270", "1070=287"):
            faults.append("%s: %s override %s still there" % (os.path.basename(path), current[0], item[5:]))
    return dims, faults


def check_dimensions(session, drawings, failures, older_names, newer_names):
    for newer in newer_names:
        b, _ = dimensions_of(session, os.path.join(drawings, newer))
        for older in older_names:
            a, faults = dimensions_of(session, os.path.join(drawings, older))
            failures.extend(faults)
            if len(a) != len(b):
                failures.append("%s / %s: %d / %d dimensions" % (older, newer, len(a), len(b)))
                continue
            for x, y in zip(a, b):
                for line in difflib.unified_diff(x, y, lineterm="", n=0):
                    if not line.startswith(("---", "+++", "@@")):
                        failures.append("%s / %s: %s %s" % (older, newer, x[0], line))


def check_consumed(session, drawings, failures, names=CONSUMED):
    for name in names:
        path = os.path.join(drawings, name)
        if not os.path.exists(path):
            continue
        lines, _ = run(session, path, ["--objects"])
        in_vars = False
        for line in lines:
            if re.match(r"^  (ACDBHEADERROUNDTRIPXREC|ACAD_2007HEADERVARS_RT) ", line):
                failures.append("%s: %s is still there" % (name, line.strip()))
            if re.match(r"^  \S", line):
                in_vars = line.startswith("  AcDbVariableDictionary ")
            elif in_vars and re.match(r"^    (CANNOSCALE|PSOLWIDTH|PSOLHEIGHT) ", line) and "AC1018" not in name:
                failures.append("%s: the variable dictionary still holds %s" % (name, line.strip()))


def broken_copy(source, target, change):
    with open(source, "rb") as f:
        data = f.read()
    changed = change(data)
    if changed == data:
        raise RuntimeError("%s: the fault could not be put in" % source)
    with open(target, "wb") as f:
        f.write(changed)


def xrecord_for_variable(data):
    """The first DICTIONARYVAR object becomes an xrecord holding its groups."""
    m = re.search(rb"(\n  0\r?\n)DICTIONARYVAR(\r?\n  5\r?\n)", data)
    if not m:
        return data
    start = m.start(1)
    end = data.find(b"\n  0\r\n", m.end()) if b"\r\n" in data[m.start():m.end()] else data.find(b"\n  0\n", m.end())
    body = data[m.end(2):end].replace(b"DictionaryVariables", b"AcDbXrecord")
    return data[:start] + m.group(1) + b"XRECORD" + m.group(2) + body + data[end:]


def cut_colour_chunk(data):
    """The DIMTFILLCLR record keeps 8 bytes of its colour chunk."""
    at = data.find(b"DIMTFILLCLR")
    m = re.compile(rb"(\n1004\r?\n)([0-9A-Fa-f]+)").search(data, at)
    if at < 0 or not m:
        return data
    return data[:m.start(2)] + m.group(2)[:16] + data[m.end(2):]


def check_broken_copies(session, drawings, failures, only=None):
    cases = [("sample_AC1018_ascii.dxf", xrecord_for_variable),
             (os.path.join("color_samples", "sample_AC1015.dxf"), cut_colour_chunk)]
    with tempfile.TemporaryDirectory(prefix="lumetra-roundtrip-") as scratch:
        for name, change in cases:
            if only and name != only:
                continue
            source = os.path.join(drawings, name)
            target = os.path.join(scratch, os.path.basename(name))
            broken_copy(source, target, change)
            before = len(warnings_of(session, source))
            try:
                after = warnings_of(session, target)
            except RuntimeError as error:
                failures.append("%s (%s): %s" % (name, change.__name__, error))
                continue
            if len(after) != before + 1:
                failures.append("%s (%s): %d warnings, %d expected:\n  %s"
                                % (name, change.__name__, len(after), before + 1, "\n  ".join(after)))


BROKEN = ["sample_AC1018_ascii.dxf", os.path.join("color_samples", "sample_AC1015.dxf")]


def units(corpus):
    drawings = os.path.join(corpus, "drawings")
    names = sorted({n for pair in HEADER_PAIRS for n in pair} | {"sample_AC1015.dwg", "sample_AC1018.dwg"})
    return ([("headers", [os.path.join(drawings, n) for n in names])] +
            [("styles " + older[0], [os.path.join(drawings, n) for n in older + newer])
             for older, newer in STYLE_DOCUMENTS] +
            [("dimensions " + older[0], [os.path.join(drawings, n) for n in older + newer])
             for older, newer in DIMENSION_DOCUMENTS] +
            [("consumed " + n, [os.path.join(drawings, n)]) for n in CONSUMED] +
            [("broken " + n, [os.path.join(drawings, n)]) for n in BROKEN])


def run_part(session, corpus, unit, paths):
    drawings = os.path.join(corpus, "drawings")
    failures = []
    part, _, name = unit.partition(" ")
    if part == "headers":
        check_headers(session, drawings, failures)
    elif part == "styles":
        older, newer = next(d for d in STYLE_DOCUMENTS if d[0][0] == name)
        check_styles(session, drawings, failures, older, newer)
    elif part == "dimensions":
        older, newer = next(d for d in DIMENSION_DOCUMENTS if d[0][0] == name)
        check_dimensions(session, drawings, failures, older, newer)
    elif part == "consumed":
        check_consumed(session, drawings, failures, [name])
    else:
        check_broken_copies(session, drawings, failures, name)
    return failures


CHECKS = [Check("corpus_roundtrip", units, run_part)]
