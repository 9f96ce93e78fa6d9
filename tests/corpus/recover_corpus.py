#!/usr/bin/env python3
"""Recover mode over damaged copies of corpus drawings.

The copies are made here, at test time, in a temporary folder: nothing
damaged is kept in the repository. For each R13-R15 drawing named below:
- read intact in recover mode it reports only its information lines, with
  0 errors, and dumps exactly as the ordinary read followed by the same
  audit (qedump --audit);
- with its object-map locator zeroed it says so ("Skip") and dumps the same;
- with a broken object-map CRC the map is rebuilt from the objects and the
  dump is the same;
- with one entity's data zeroed that entity is reported as invalid data;
- with its layer table object overwritten the table is made again;
- with its preview's start sentinel zeroed the preview is reported and
  skipped, and the dump is the same;
- (R2000) with the layout of a paper-space block other than the database's
  overwritten, the block gets a layout named "Layout<n>", n counting from
  the layouts left and passing over names they hold;
- cut short at random points it gives a report or "Recovery failed.", never
  a crash, a hang or a sanitizer report.
For each paged drawing (2004 to 2013 releases) named below:
- read intact in recover mode it reports nothing and dumps as the ordinary
  read followed by the audit;
- with a byte flipped at random points it recovers with the objects it lost
  reported, or fails with a message, never a crash, a hang or a sanitizer
  report.
"""
import os
import random
import re
import struct
import tempfile

from corpus_runner import Check

DRAWINGS = ["sample_AC1014.dwg", "sample_AC1015.dwg", "sample_R14.dwg", "sample_2000.dwg"]
PAGED = ["sample_2004.dwg", "sample_AC1018.dwg", "sample_2007.dwg", "sample_AC1021.dwg", "sample_2010.dwg",
         "sample_AC1024.dwg", "surfaces/surfaces_2010.dwg", "sample_2013.dwg", "sample_AC1027.dwg",
         "surfaces/surfaces_2013.dwg"]
# Flipped bytes per paged drawing.
FLIPS = int(os.environ.get("LUMETRA_RECOVER_FLIPS", "4"))
# Truncation points over all drawings; more make a longer run by hand
# (LUMETRA_RECOVER_CUTS=100).
CUTS = int(os.environ.get("LUMETRA_RECOVER_CUTS", "12"))
SUMMARY_ZERO = "Total errors found during recover: 0."
# Object types of the fixed classes the damage is aimed at.
LAYER_TABLE_TYPE = 0x32
ENTITY_TYPES = {0x13: "AcDbLine", 0x11: "AcDbArc", 0x12: "AcDbCircle", 0x1B: "AcDbPoint"}


class Bits:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def bit(self):
        byte = self.data[self.pos >> 3]
        value = (byte >> (7 - (self.pos & 7))) & 1
        self.pos += 1
        return value

    def bits(self, n):
        value = 0
        for _ in range(n):
            value = (value << 1) | self.bit()
        return value

    def rc(self):
        return self.bits(8)

    def bs(self):
        code = self.bits(2)
        if code == 0:
            lo = self.rc()
            return lo | (self.rc() << 8)
        if code == 1:
            return self.rc()
        return 0 if code == 2 else 256


def locators(data):
    count = struct.unpack_from("<I", data, 21)[0]
    found = {}
    for i in range(count):
        at = 25 + 9 * i
        rid, address, size = struct.unpack_from("<BII", data, at)
        found[rid] = (address, size, at)
    return found


def modular(data, at, signed=False):
    """A modular char; signed ones keep the sign in bit 0x40 of the last byte."""
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        if b & 0x80:
            value |= (b & 0x7F) << shift
            shift += 7
            continue
        if not signed:
            return value | (b << shift), at
        value |= (b & 0x3F) << shift
        return (-value if b & 0x40 else value), at


def object_map(data):
    """(handle, offset) of every object, and the first section's address and size."""
    address = locators(data)[2][0]
    at = address
    objects = []
    first = None
    while True:
        size = (data[at] << 8) | data[at + 1]
        if first is None:
            first = (at, size)
        end = at + size
        at += 2
        handle, offset, total = 0, 0, 0
        while at < end:
            delta, at = modular(data, at)
            step, at = modular(data, at, True)
            handle += delta
            offset += step
            total += step
            objects.append((handle, offset))
        at = end + 2
        if total == 0 or size <= 2:
            return objects, first


def record(data, offset):
    """Start of the object data, its size and its object type."""
    size = struct.unpack_from("<H", data, offset)[0]
    start = offset + 2
    if size & 0x8000:
        size = (size & 0x7FFF) | ((struct.unpack_from("<H", data, start)[0] & 0x7FFF) << 15)
        start += 2
    return start, size, Bits(data[start:start + 3]).bs()


def layouts(output, handles):
    """(name, handle or None, block) of each line of a LAYOUTS section."""
    pattern = re.compile(r"^  (.*?)%s AcDbLayout tab=-?\d+ block=(\S+)" % (r" #([0-9A-F]+)" if handles else "()"))
    found = []
    for line in output.splitlines():
        m = pattern.match(line)
        if m:
            found.append((m.group(1), int(m.group(2), 16) if m.group(2) else None, m.group(3)))
    return found


def run(session, path, recover):
    # The ordinary read is followed by the audit a recover ends with, so
    # that both dumps show the same repairs of that audit.
    found = session.qedump(path, ["--recover"] if recover else ["--audit"])
    return found.code, found.out if found.code is not None else "", found.err


def split_report(output, ordinary):
    """The report lines before the dump, or None when the dump differs."""
    if ordinary and output.endswith(ordinary):
        return output[: len(output) - len(ordinary)].splitlines()
    return None


def recover_lines(report):
    """The recovery's own lines: those before the audit that follows it."""
    lines = []
    for line in report:
        if line == "Audit recovered Database.":
            break
        lines.append(line)
    return lines


def read_intact(session, corpus, name):
    """The drawing's path, bytes and ordinary dump (None when that read failed, with its error)."""
    source = os.path.join(corpus, "drawings", name)
    with open(source, "rb") as f:
        intact = f.read()
    code, ordinary, err = run(session, source, False)
    return source, intact, (ordinary if code == 0 else None), err


METER_LINE = re.compile(r"^(------- (Started|Stopped)|Meter Limit: |Progress: )")


def words(err):
    """The error output without the progress meter's lines."""
    return [line for line in err.splitlines() if line.strip() and not METER_LINE.match(line)]


def damage_failure(what, code, output, err):
    """What is wrong with the recover of a damaged copy: a crash, hang or
    sanitizer report, a read without a report, a failure without a word."""
    if code is None:
        return "%s: %s" % (what, err)
    if code == 0 and "Total errors found during recover:" not in output:
        return "%s: read without a report" % what
    if code != 0 and "Recovery failed." not in output and not words(err):
        return "%s: failed without a word" % what
    return None


def check_drawing(session, corpus, name, folder, points):
    failures = []
    source, intact, ordinary, err = read_intact(session, corpus, name)
    if ordinary is None:
        return ["%s: the ordinary read failed: %s" % (name, err)]

    def damaged(label, data):
        path = os.path.join(folder, "%s.%s.dwg" % (os.path.splitext(name)[0], label))
        with open(path, "wb") as f:
            f.write(data)
        return path

    def expect(label, data, wanted, same_dump):
        code, output, err = run(session, damaged(label, data), True)
        if code is None or code != 0:
            failures.append("%s %s: recover failed: %s" % (name, label, err))
            return None
        report = split_report(output, ordinary) if same_dump else output.splitlines()
        if report is None:
            failures.append("%s %s: the dump differs from the ordinary read" % (name, label))
            return None
        lines = recover_lines(report)
        for text in wanted:
            if not any(text in line for line in lines):
                failures.append("%s %s: no report line with %r in:\n  %s" % (name, label, text, "\n  ".join(lines)))
        return lines

    # Intact: the information lines only.
    lines = expect("intact", intact, [SUMMARY_ZERO], True)
    if lines is not None:
        extra = [l for l in lines if not (l == "Recover .dwg file." or l.startswith("Total objects in the handle")
                                          or l.startswith("Loaded objects ") or l.startswith("Total errors found"))]
        if extra:
            failures.append("%s intact: unexpected report lines:\n  %s" % (name, "\n  ".join(extra)))

    # Object-map locator zeroed.
    data = bytearray(intact)
    address_at = locators(intact)[2][2] + 1
    data[address_at:address_at + 4] = b"\0\0\0\0"
    expect("nomap", bytes(data), ["ObjectMap section-locator |  | Skip"], True)

    # Object-map CRC broken.
    objects, (first, size) = object_map(intact)
    data = bytearray(intact)
    data[first + size] ^= 0xFF
    expect("mapcrc", bytes(data), ["Handle table (ObjectMap) was reconstructed from objects."], True)

    # One entity's data zeroed after its type.
    for handle, offset in objects:
        start, size, kind = record(intact, offset)
        if kind in ENTITY_TYPES and size > 8:
            data = bytearray(intact)
            data[start + 2:start + size] = bytes(size - 2)
            expect("entity", bytes(data), ["Object %s(%X) has invalid data" % (ENTITY_TYPES[kind], handle)], False)
            break
    else:
        failures.append("%s: no entity to damage" % name)

    # The layer table object overwritten.
    for handle, offset in objects:
        start, size, kind = record(intact, offset)
        if kind == LAYER_TABLE_TYPE:
            data = bytearray(intact)
            data[start:start + size] = bytes(size)
            expect("layertable", bytes(data), ["Root object AcDbLayerTable |  | Created"], False)
            break
    else:
        failures.append("%s: no layer table found" % name)

    # The preview's start sentinel zeroed.
    data = bytearray(intact)
    preview = struct.unpack_from("<I", intact, 13)[0]
    data[preview:preview + 16] = bytes(16)
    expect("preview", bytes(data), ["Preview image |  | Skip"], True)

    # The layout of an extra paper-space block overwritten (R2000 only).
    if intact[:6] == b"AC1015":
        found = session.qedump(source, ["--layouts", "--handles"])
        entries = layouts(found.out, True)
        lost = [e for e in entries if re.match(r"(?i)\*Paper_Space\d", e[2])]
        at = dict(objects)
        if not lost or lost[0][1] not in at:
            failures.append("%s: no layout of an extra paper-space block" % name)
        else:
            _, handle, block = lost[0]
            start, size, _ = record(intact, at[handle])
            data = bytearray(intact)
            data[start:start + size] = bytes(size)
            left = [e[0] for e in entries if e[1] != handle]
            n = len(left)
            while "Layout%d" % n in left:
                n += 1
            wanted = "Layout%d" % n
            code, output, err = run(session, damaged("layout", bytes(data)), True)
            made = [e[0] for e in layouts(output, False) if e[2] == block]
            if code != 0:
                failures.append("%s layout: recover failed: %s" % (name, err))
            elif made != [wanted]:
                failures.append("%s layout: the block %s has the layouts %r, not [%r]" % (name, block, made, wanted))

    # Cut short at random points.
    rng = random.Random(name)
    for i in range(points):
        cut = rng.randrange(1, len(intact))
        path = damaged("cut%d" % i, intact[:cut])
        failure = damage_failure("%s cut at %d" % (name, cut), *run(session, path, True))
        if failure:
            failures.append(failure)
        os.unlink(path)
    return failures


def check_paged(session, corpus, name, folder):
    failures = []
    source, intact, ordinary, err = read_intact(session, corpus, name)
    if ordinary is None:
        return ["%s: the ordinary read failed: %s" % (name, err)]
    code, output, err = run(session, source, True)
    report = split_report(output, ordinary) if code == 0 else None
    if report is None:
        failures.append("%s intact: recover failed or dumps otherwise: %s" % (name, err))
    else:
        lines = recover_lines(report)
        extra = [l for l in lines if l not in ("Recover .dwg file.", SUMMARY_ZERO)]
        if extra or SUMMARY_ZERO not in lines:
            failures.append("%s intact: unexpected report lines:\n  %s" % (name, "\n  ".join(lines)))
    rng = random.Random(name)
    for i in range(FLIPS):
        at = rng.randrange(len(intact) // 4, len(intact))
        data = bytearray(intact)
        data[at] ^= 0x5A
        path = os.path.join(folder, "%s.flip%d.dwg" % (os.path.splitext(os.path.basename(name))[0], i))
        with open(path, "wb") as f:
            f.write(bytes(data))
        failure = damage_failure("%s flipped at %d" % (name, at), *run(session, path, True))
        if failure:
            failures.append(failure)
        os.unlink(path)
    return failures


def units(corpus):
    names = [n for n in DRAWINGS + PAGED if os.path.exists(os.path.join(corpus, "drawings", n))]
    return [(n, [os.path.join(corpus, "drawings", n)]) for n in names]


def run_drawing(session, corpus, name, paths):
    if name in PAGED:
        with tempfile.TemporaryDirectory(prefix="recover_corpus_") as folder:
            return check_paged(session, corpus, name, folder)
    names = [n for n, _ in units(corpus) if n in DRAWINGS]
    i = names.index(name)
    points = CUTS // len(names) + (1 if i < CUTS % len(names) else 0)
    with tempfile.TemporaryDirectory(prefix="recover_corpus_") as folder:
        return check_drawing(session, corpus, name, folder, points)


CHECKS = [Check("corpus_recover", units, run_drawing)]
