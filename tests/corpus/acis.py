#!/usr/bin/env python3
"""Solid-model data of the corpus DXF drawings (SAT in groups 1 and 3, SAB in
the data-storage section): each blob lists its tokens, and imports and
exports through acisdump with the same tokens; SAT also through SAB and
back. The NURBS forms of its planes and lines lie on the exact geometry.
Each body's boundary holds together (acisdump --brep), and the sample
drawings of every release carry the same three bodies: a cube of side 5, a
pentagonal prism and a region."""
import binascii
import os

from corpus_runner import Check, manifest

# The bodies of the sample drawings, the same in every release that has them.
SAMPLE_BODIES = sorted(["solid: 6 faces, 12 edges, 8 vertices",
                        "solid: 7 faces, 15 edges, 10 vertices",
                        "region: 1 face, 7 edges"])
SAMPLE_RELEASES = ("AC1015", "AC1018", "AC1021", "AC1024", "AC1027")
CUBE_EXTENT = "extent: -2.5 -2.5 -2.5 .. 2.5 2.5 2.5"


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


def units(corpus):
    found = []
    for row in manifest(corpus):
        path = os.path.join(corpus, row["drawing"])
        if path.endswith("_ascii.dxf") and os.path.exists(path) and (b"AcDbModelerGeometry" in open(path, "rb").read()):
            found.append((row["drawing"], [path]))
    return found


def run(session, corpus, unit, paths):
    if not session.acisdump:
        return ["no acisdump"], 0
    failures, count, bodies = [], 0, []
    for n, (form, data) in enumerate(blobs(paths[0])):
        blob = os.path.join(session.scratch, "%s_%d.%s" % (os.path.basename(unit), n, form))
        with open(blob, "wb") as f:
            f.write(data)
        runs = [["--tokens", blob], ["--roundtrip", blob], ["--attrs", blob], ["--sample", "100", blob]]
        if form == "sat":
            runs.append(["--roundtrip", blob, "--via", "sab"])
        runs.append(["--brep", blob])
        for args in runs:
            result = session.run([session.acisdump] + args)
            if result.code != 0:
                failures.append("%s #%d %s: exit %s: %s%s" % (unit, n, args[0], result.code, result.out[-500:], result.err[-500:]))
            elif args[0] == "--brep":
                lines = result.out.splitlines()
                bodies.append(lines[0] if lines else "")
                if lines and lines[0].startswith("solid: 6 faces") and CUBE_EXTENT not in lines:
                    failures.append("%s #%d: the cube is not at +-2.5: %s" % (unit, n, result.out))
        count += 1
    if any(r in unit for r in SAMPLE_RELEASES) and "sample_" in unit and sorted(bodies) != SAMPLE_BODIES:
        failures.append("%s: bodies %s, expected %s" % (unit, sorted(bodies), SAMPLE_BODIES))
    return failures, count


def summary(counts):
    return [] if sum(counts) else ["no modeler data found in the corpus"]


CHECKS = [Check("corpus_acis", units, run, summary)]
