#!/usr/bin/env python3
"""Pictures and wipeouts through qerender.

Writes a small drawing beside a 4 x 4 bitmap: a red square whose left half
a wipeout covers, the bitmap clipped to its left half, the bitmap faded by
half, the bitmap brightened, the bitmap under an inverted clip, and the
bitmap with its contrast lowered; then
checks the pixels qerender paints, and (with --dump) that qedump --draw
lists each picture as the image its view draws, under its frame. Model space runs from 0 to 110 across and
0 to 10 up, drawn at 10 pixels a unit."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "corpus"))
from pictures import read_ppm  # noqa: E402

RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
WHITE = (255, 255, 255)
# Quadrants of the bitmap, as seen: top left, top right, bottom left, bottom right.
QUADRANTS = {(0, 0): RED, (1, 0): GREEN, (0, 1): BLUE, (1, 1): YELLOW}


def bitmap():
    """A 24-bit BMP of 4 x 4 pixels, rows stored bottom up."""
    rows = b""
    for y in range(3, -1, -1):
        row = b""
        for x in range(4):
            r, g, b = QUADRANTS[(x // 2, y // 2)]
            row += bytes((b, g, r))
        rows += row
    header = struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows


def pairs(*items):
    return "".join(f"{code:>3}\n{value}\n" for code, value in items)


def ltype(handle, name):
    return pairs((0, "LTYPE"), (5, handle), (330, "5"), (100, "AcDbSymbolTableRecord"),
                 (100, "AcDbLinetypeTableRecord"), (2, name), (70, 0), (3, ""), (72, 65), (73, 0), (40, 0.0))


def image(handle, reactor, x, clip, brightness=50, fade=0, inverted=False, contrast=50):
    """The bitmap 10 units square with its lower left corner at (x, 0)."""
    items = [(0, "IMAGE"), (5, handle), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (100, "AcDbRasterImage"),
             (90, 0), (10, float(x)), (20, 0.0), (30, 0.0), (11, 2.5), (21, 0.0), (31, 0.0), (12, 0.0), (22, 2.5),
             (32, 0.0), (13, 4.0), (23, 4.0), (340, "D2"), (70, 7), (280, 1), (281, brightness), (282, contrast),
             (283, fade), (360, reactor), (71, 1), (91, 2)]
    for px, py in clip:
        items += [(14, px), (24, py)]
    if inverted:
        items += [(290, 1)]
    return pairs(*items)


def drawing(bmp_path):
    out = pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1024"), (9, "$HANDSEED"), (5, "FFFF"),
                (0, "ENDSEC"))
    out += pairs((0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LTYPE"), (5, "5"), (330, "0"),
                 (100, "AcDbSymbolTable"), (70, 3))
    out += ltype("14", "ByBlock") + ltype("15", "ByLayer") + ltype("16", "Continuous")
    out += pairs((0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (5, "2"), (330, "0"), (100, "AcDbSymbolTable"),
                 (70, 1), (0, "LAYER"), (5, "10"), (330, "2"), (100, "AcDbSymbolTableRecord"),
                 (100, "AcDbLayerTableRecord"), (2, "0"), (70, 0), (62, 7), (6, "Continuous"), (0, "ENDTAB"))
    out += pairs((0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"), (100, "AcDbSymbolTable"), (70, 2))
    for handle, name in (("1F", "*Model_Space"), ("1B", "*Paper_Space")):
        out += pairs((0, "BLOCK_RECORD"), (5, handle), (330, "1"), (100, "AcDbSymbolTableRecord"),
                     (100, "AcDbBlockTableRecord"), (2, name))
    out += pairs((0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "BLOCKS"))
    for begin, end, owner, name in (("20", "21", "1F", "*Model_Space"), ("1C", "1D", "1B", "*Paper_Space")):
        out += pairs((0, "BLOCK"), (5, begin), (330, owner), (100, "AcDbEntity"), (8, "0"),
                     (100, "AcDbBlockBegin"), (2, name), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0), (3, name),
                     (1, ""), (0, "ENDBLK"), (5, end), (330, owner), (100, "AcDbEntity"), (8, "0"),
                     (100, "AcDbBlockEnd"))
    out += pairs((0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"))
    # The red square, then a wipeout over its left half (its frame in blue).
    out += pairs((0, "SOLID"), (5, "100"), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (62, 1),
                 (100, "AcDbTrace"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 10.0), (21, 0.0), (31, 0.0),
                 (12, 0.0), (22, 10.0), (32, 0.0), (13, 10.0), (23, 10.0), (33, 0.0))
    wipeout = [(0, "WIPEOUT"), (5, "101"), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (62, 5),
               (100, "AcDbWipeout"), (90, 0), (10, 0.0), (20, 0.0), (30, 0.0), (11, 5.0), (21, 0.0), (31, 0.0),
               (12, 0.0), (22, 10.0), (32, 0.0), (13, 1.0), (23, 1.0), (70, 7), (280, 1), (281, 50), (282, 50),
               (283, 0), (71, 2), (91, 5)]
    for px, py in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5), (-0.5, -0.5)):
        wipeout += [(14, px), (24, py)]
    out += pairs(*wipeout)
    whole = ((-0.5, -0.5), (3.5, 3.5))
    left = ((-0.5, -0.5), (1.5, 3.5))
    out += image("110", "D3", 20, left)
    out += image("111", "D4", 40, whole, fade=50)
    out += image("112", "D5", 60, whole, brightness=70)
    out += image("113", "D6", 80, left, inverted=True)
    out += image("114", "D7", 100, whole, contrast=25)
    out += pairs((0, "ENDSEC"), (0, "SECTION"), (2, "OBJECTS"))
    out += pairs((0, "DICTIONARY"), (5, "C"), (330, "0"), (100, "AcDbDictionary"), (281, 1),
                 (3, "ACAD_IMAGE_DICT"), (350, "D1"))
    out += pairs((0, "DICTIONARY"), (5, "D1"), (330, "C"), (100, "AcDbDictionary"), (281, 1), (3, "pic"),
                 (350, "D2"))
    out += pairs((0, "IMAGEDEF"), (5, "D2"), (330, "D1"), (100, "AcDbRasterImageDef"), (90, 0), (1, bmp_path),
                 (10, 4.0), (20, 4.0), (11, 1.0), (21, 1.0), (280, 1), (281, 0))
    for reactor, owner in (("D3", "110"), ("D4", "111"), ("D5", "112"), ("D6", "113"), ("D7", "114")):
        out += pairs((0, "IMAGEDEF_REACTOR"), (5, reactor), (330, owner), (100, "AcDbRasterImageDefReactor"),
                     (90, 2), (330, owner))
    return out + pairs((0, "ENDSEC"), (0, "EOF"))


def toned(color, brightness=50, fade=0, contrast=50):
    out = []
    for c in color:
        v = min(255.0, max(0.0, (c - 127.5) * contrast / 50.0 + 127.5 + (brightness - 50) * 5.1))
        v += (255.0 - v) * fade / 100.0
        out.append(int(round(v)))
    return tuple(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--dump")
    args = parser.parse_args()
    listed = []
    with tempfile.TemporaryDirectory() as tmp:
        bmp = os.path.join(tmp, "quadrants.bmp")
        with open(bmp, "wb") as f:
            f.write(bitmap())
        path = os.path.join(tmp, "pictures.dxf")
        with open(path, "w") as f:
            f.write(drawing(bmp))
        out = os.path.join(tmp, "pictures.ppm")
        p = subprocess.run([args.render, path, "--size", "1100x100", "--png", out], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=300)
        if p.returncode != 0:
            sys.exit("qerender failed: " + p.stderr.decode(errors="replace"))
        width, height, pixels = read_ppm(out)
        if args.dump:
            p = subprocess.run([args.dump, path, "--draw"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=300)
            if p.returncode != 0:
                sys.exit("qedump failed: " + p.stderr.decode(errors="replace"))
            entity = None
            for line in p.stdout.decode(errors="replace").splitlines():
                if line.startswith("  ") and not line.startswith("    "):
                    entity = line.strip()
                    listed.append([entity])
                elif entity == "AcDbRasterImage" and line.startswith("    "):
                    listed[-1].append(line.split()[0] + (" " + line.split("origin=")[1].split()[0]
                                                         if "origin=" in line else ""))
    if (width, height) != (1100, 100):
        sys.exit(f"picture of {width} x {height}")

    def at(x, y):
        i = 3 * (int((10 - y) * 10) * width + int(x * 10))
        return tuple(pixels[i:i + 3])

    # Model points a quarter of a quadrant in from its corners, and what each should show.
    cases = [
        ("the wipeout hides the square", (2.5, 5), WHITE),
        ("the square beside the wipeout", (7.5, 5), RED),
    ]
    for name, x0, clip, brightness, fade, contrast in (
            ("clipped", 20, "left", 50, 0, 50), ("faded", 40, None, 50, 50, 50),
            ("brightened", 60, None, 70, 0, 50), ("inverted", 80, "right", 50, 0, 50),
            ("flattened", 100, None, 50, 0, 25)):
        for (qx, qy), color in QUADRANTS.items():
            point = (x0 + 2.5 + 5 * qx, 7.5 - 5 * qy)
            shown = clip is None or (clip == "left") == (qx == 0)
            want = toned(color, brightness, fade, contrast) if shown else WHITE
            cases.append((f"{name} picture, quadrant {qx},{qy}", point, want))
    failures = []
    if args.dump:
        pictures = [entry[1:] for entry in listed if entry[0] == "AcDbRasterImage"]
        wanted = [[f"image ({x0},0,0)", "polyline"] for x0 in (20, 40, 60, 80, 100)]
        if pictures != wanted:
            failures.append(f"qedump --draw lists the pictures as {pictures}, wanted {wanted}")
    for name, (x, y), want in cases:
        got = at(x, y)
        if any(abs(a - b) > 2 for a, b in zip(got, want)):
            failures.append(f"{name} at ({x}, {y}): {got}, wanted {want}")
    for failure in failures:
        print(failure)
    print(f"{len(cases) + bool(args.dump) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
