#!/usr/bin/env python3
"""Solid-model data of the corpus DXF drawings (SAT in groups 1 and 3, SAB in
the data-storage section): each blob lists its tokens, and imports and
exports through acisdump with the same tokens; SAT also through SAB and
back. The NURBS forms of its planes and lines lie on the exact geometry.
The bodies of their DWG twins, as qedump --acis-out writes them (SAT
un-mirrored, SAB whole to its end marker), go through acisdump alike and
have the versions of the DXF twin's bodies."""
import binascii
import os

from corpus_runner import Check, manifest


def blobs(path):
    """(form, bytes) of every modeler entity of an ASCII DXF file."""
    lines = [l.rstrip(b"\r") for l in open(path, "rb").read().split(b"\n")]
    pairs = [(lines[i].strip(), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    out, i = [], 0
    while i < len(pairs):
        code, value = pairs[i]
        i += 1
        if code == b"100" and value == b"AcDbModelerGeometry":
            text, line = [], b""
            while i < len(pairs) and pairs[i][0] in (b"70", b"1", b"3", b"290", b"2"):
                code, value = pairs[i]
                if code in (b"1", b"3"):
                    # DXF carets first, then the mirrored printable range.
                    value = value.replace(b"^ ", b"^")
                    line += bytes(0x9F - b if 0x21 <= b <= 0x7E else b for b in value)
                    if code == b"1":
                        text.append(line)
                        line = b""
                i += 1
            if text:
                out.append(("sat", b"\n".join(text) + b"\n"))
        elif code == b"2" and value == b"ASM_Data":
            data = b""
            while i < len(pairs) and pairs[i][0] in (b"280", b"94", b"310"):
                if pairs[i][0] == b"310":
                    data += binascii.unhexlify(pairs[i][1].strip())
                i += 1
            if data.startswith(b"ACIS BinaryFile"):
                out.append(("sab", data))
    return out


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
    if not out:
        failures.append("%s: no bodies written" % unit)
    return failures, out


def run(session, corpus, unit, paths):
    if not session.acisdump:
        return ["no acisdump"], 0
    failures, count = [], 0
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
        for args in runs:
            result = session.run([session.acisdump] + args)
            if result.code != 0:
                failures.append("%s #%d %s: exit %s: %s%s" % (unit, n, args[0], result.code, result.out[-500:], result.err[-500:]))
        count += 1
    return failures, count


def summary(counts):
    return [] if sum(counts) else ["no modeler data found in the corpus"]


CHECKS = [Check("corpus_acis", units, run, summary)]
