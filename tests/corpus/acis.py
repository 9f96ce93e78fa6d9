#!/usr/bin/env python3
"""Solid-model data of the corpus DXF drawings (SAT in groups 1 and 3, SAB in
the data-storage section): each blob lists its tokens, and imports and
exports through acisdump with the same tokens; SAT also through SAB and
back. The NURBS forms of its planes and lines lie on the exact geometry.
The bodies of their DWG twins, as qedump --acis-out writes them (SAT
un-mirrored, SAB whole to its end marker), go through acisdump alike and
have the versions of the DXF twin's bodies. Each body's boundary holds
together (acisdump --brep), and the sample drawings of every release, DWG,
ASCII and binary DXF alike, carry the same three bodies: a cube of side 5, a
pentagonal prism and a region. The surfaces drawings' bodies (those the data
storage of newer files holds) import with every subtype known: their
boundary holds, spline faces pass through their vertices, and written at
older versions (the exact-surface forms) they keep their faces."""
import binascii
import os
import struct

from corpus_runner import Check, manifest

# The bodies of the sample drawings, the same in every release that has them.
SAMPLE_BODIES = sorted(["solid: 6 faces, 12 edges, 8 vertices",
                        "solid: 7 faces, 15 edges, 10 vertices",
                        "region: 1 face, 7 edges"])
SAMPLE_RELEASES = ("AC1015", "AC1018", "AC1021", "AC1024", "AC1027")
CUBE_EXTENT = "extent: -2.5 -2.5 -2.5 .. 2.5 2.5 2.5"
# Versions below the long subtype names; 21100 is not one the files accept.
OLDER_VERSIONS = (400, 20800)


def is_surfaces(unit):
    return unit.startswith("drawings/surfaces/")


def _kind(code):
    """How a binary DXF file stores the value of a group code."""
    ranges = (("s", ((0, 9), (100, 109), (300, 309), (320, 369), (390, 399), (410, 419), (430, 439), (470, 481),
                     (999, 1003), (1005, 1009))),
              ("d", ((10, 59), (110, 149), (210, 239), (460, 469), (1010, 1059))),
              ("h", ((60, 79), (170, 179), (270, 289), (370, 389), (400, 409), (1060, 1070))),
              ("i", ((90, 99), (420, 429), (440, 459), (1071, 1071))),
              ("q", ((160, 169),)), ("b", ((290, 299),)), ("x", ((310, 319), (1004, 1004))))
    for kind, spans in ranges:
        if any(lo <= code <= hi for lo, hi in spans):
            return kind
    raise ValueError("group code %d" % code)


def _pairs(path):
    """(code, value) of a DXF file, ASCII or binary, and whether it is binary;
    strings as bytes, binary chunks as bytes (as hex text in ASCII files)."""
    data = open(path, "rb").read()
    if data.startswith(b"AutoCAD Binary DXF"):
        out, i = [], 22
        while i + 2 <= len(data):
            code = struct.unpack_from("<H", data, i)[0]
            kind = _kind(code)
            i += 2
            if kind == "s":
                j = data.index(b"\0", i)
                out.append((code, data[i:j]))
                i = j + 1
            elif kind == "x":
                out.append((code, data[i + 1:i + 1 + data[i]]))
                i += 1 + data[i]
            else:
                fmt = {"d": "<d", "h": "<h", "i": "<i", "q": "<q", "b": "<B"}[kind]
                out.append((code, struct.unpack_from(fmt, data, i)[0]))
                i += struct.calcsize(fmt)
        return out, True
    lines = [l.rstrip(b"\r") for l in data.split(b"\n")]
    out = []
    for i in range(0, len(lines) - 1, 2):
        code = lines[i].strip()
        out.append((int(code) if code.lstrip(b"-").isdigit() else -1, lines[i + 1]))
    return out, False


def blobs(path):
    """(form, bytes) of every modeler entity of a DXF file."""
    pairs, binary = _pairs(path)
    out, i = [], 0
    while i < len(pairs):
        code, value = pairs[i]
        i += 1
        if code == 100 and value == b"AcDbModelerGeometry":
            text, line = [], b""
            while i < len(pairs) and pairs[i][0] in (70, 1, 3, 290, 2):
                code, value = pairs[i]
                if code in (1, 3):
                    # DXF carets first, then the mirrored printable range.
                    value = value.replace(b"^ ", b"^")
                    line += bytes(0x9F - b if 0x21 <= b <= 0x7E else b for b in value)
                    if code == 1:
                        text.append(line)
                        line = b""
                i += 1
            if text:
                out.append(("sat", b"\n".join(text) + b"\n"))
        elif code == 2 and value == b"ASM_Data":
            data = b""
            while i < len(pairs) and pairs[i][0] in (280, 94, 310):
                if pairs[i][0] == 310:
                    data += pairs[i][1] if binary else binascii.unhexlify(pairs[i][1].strip())
                i += 1
            if data.startswith(b"ACIS BinaryFile"):
                out.append(("sab", data))
    return out


def brep_lines(session, path, name):
    """The first --brep line of each body of the drawings, with failures."""
    found, failures = [], []
    for n, (form, data) in enumerate(blobs(path)):
        blob = os.path.join(session.scratch, "%s_%d.%s" % (name, n, form))
        with open(blob, "wb") as f:
            f.write(data)
        result = session.run([session.acisdump, "--brep", blob])
        lines = result.out.splitlines()
        if result.code != 0:
            failures.append("%s #%d --brep: exit %s: %s%s" % (name, n, result.code, result.out[-500:], result.err[-500:]))
        found.append(lines[0] if lines else "")
    return sorted(found), failures


def has_bodies(path):
    return os.path.exists(path) and b"AcDbModelerGeometry" in open(path, "rb").read()


def units(corpus):
    found = []
    for row in manifest(corpus):
        path = os.path.join(corpus, row["drawing"])
        if path.endswith("_ascii.dxf") and has_bodies(path):
            found.append((row["drawing"], [path]))
        elif path.endswith(".dwg") and row["in scope"].startswith("yes") and has_bodies(path[:-4] + "_ascii.dxf"):
            found.append((row["drawing"], [path, path[:-4] + "_ascii.dxf"]))
        elif path.endswith(".dwg") and is_surfaces(row["drawing"]) and os.path.exists(path):
            found.append((row["drawing"], [path]))
    return found


def version_of(form, data):
    if form == "sab":
        return int.from_bytes(data[15:19], "little")
    return int(data.split(None, 1)[0])


def dwg_bodies(session, unit, paths):
    """(failures, [(form, bytes)]) of the bodies qedump --acis-out writes."""
    folder = os.path.join(session.scratch, os.path.basename(unit) + "_bodies")
    os.makedirs(folder, exist_ok=True)
    result = session.qedump(paths[0], ["--acis-out", folder])
    if result.code != 0:
        return ["%s: qedump --acis-out: exit %s: %s" % (unit, result.code, result.err[-500:])], []
    out = []
    for name in sorted(os.listdir(folder)):
        form = name.rsplit(".", 1)[-1]
        data = open(os.path.join(folder, name), "rb").read()
        out.append((form, data))
    failures = []
    for form, data in out:
        if form == "sab" and not (data.startswith(b"ACIS BinaryFile") and data.endswith(b"data")):
            failures.append("%s: a SAB body without its signature or end marker" % unit)
        if form == "sat" and not data[:1].isdigit():
            failures.append("%s: a SAT body that does not start with its version" % unit)
    twin = sorted(version_of(f, d) for f, d in blobs(paths[1])) if len(paths) > 1 else []
    mine = sorted(version_of(f, d) for f, d in out)
    if twin and mine != twin:
        failures.append("%s: body versions %s, the DXF twin's %s" % (unit, mine, twin))
    # Surface bodies kept inline in older drawings wait for the surface class.
    if not out and not is_surfaces(unit):
        failures.append("%s: no bodies written" % unit)
    return failures, out


def run(session, corpus, unit, paths):
    if not session.acisdump:
        return ["no acisdump"], 0
    failures, count, summaries = [], 0, []
    bodies = blobs(paths[0])
    if paths[0].endswith(".dwg"):
        failures, bodies = dwg_bodies(session, unit, paths)
    for n, (form, data) in enumerate(bodies):
        blob = os.path.join(session.scratch, "%s_%d.%s" % (os.path.basename(unit), n, form))
        with open(blob, "wb") as f:
            f.write(data)
        runs = [["--tokens", blob], ["--roundtrip", blob], ["--attrs", blob], ["--sample", "100", blob]]
        if form == "sat":
            runs.append(["--roundtrip", blob, "--via", "sab"])
        runs.append(["--brep", blob])
        if is_surfaces(unit):
            # Bodies without a leading "asmheader" get one (the comparison
            # allows for it); the written form must come back as it is.
            again = blob + ".again." + form
            session.run([session.acisdump, "--roundtrip", blob, "--out", again])
            runs.append(["--roundtrip", blob, "--via", "sat"])
            runs.append(["--roundtrip", again])
            runs.append(["--roundtrip", again, "--via", "sat"])
            for version in OLDER_VERSIONS:
                older = "%s.%d.%s" % (blob, version, form)
                runs.append(["--roundtrip", blob, "--at", str(version), "--out", older])
                runs.append(["--brep", older])
        for args in runs:
            result = session.run([session.acisdump] + args)
            if result.code != 0:
                failures.append("%s #%d %s: exit %s: %s%s" % (unit, n, args[0], result.code, result.out[-500:], result.err[-500:]))
            elif args[0] == "--brep" and args[1] != blob:
                lines = result.out.splitlines()
                if not lines or lines[0] not in summaries[-1:]:
                    failures.append("%s #%d: %s reads back as %s, not %s" % (unit, n, args[1], lines[:1], summaries[-1:]))
            elif args[0] == "--brep":
                lines = result.out.splitlines()
                summaries.append(lines[0] if lines else "")
                for line in lines:
                    if "not available" in line:
                        failures.append("%s #%d: %s" % (unit, n, line))
                if lines and lines[0].startswith("solid: 6 faces") and CUBE_EXTENT not in lines:
                    failures.append("%s #%d: the cube is not at +-2.5: %s" % (unit, n, result.out))
        count += 1
    if any(r in unit for r in SAMPLE_RELEASES) and "sample_" in unit and sorted(summaries) != SAMPLE_BODIES:
        failures.append("%s: bodies %s, expected %s" % (unit, sorted(summaries), SAMPLE_BODIES))
    # The binary twin carries the same bodies (2018 files hold a newer
    # binary form this reader does not take).
    twin = paths[0].replace("_ascii.dxf", "_binary.dxf")
    if paths[0].endswith("_ascii.dxf") and summaries and any(r in unit for r in SAMPLE_RELEASES) and os.path.exists(twin):
        found, broken = brep_lines(session, twin, os.path.basename(twin))
        failures += broken
        if found != sorted(summaries):
            failures.append("%s: the binary twin's bodies %s differ from %s" % (unit, found, sorted(summaries)))
    return failures, count


def summary(counts):
    return [] if sum(counts) else ["no modeler data found in the corpus"]


CHECKS = [Check("corpus_acis", units, run, summary)]
