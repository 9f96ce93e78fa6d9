#!/usr/bin/env python3
"""Fields and annotative text as qerender paints them.

Fields: the multi-line attribute of tests/database/text/mlatt_fields.dxf
holds a field on each of its two lines. With fields displayed each line's
value stands on a grey (192) box; with FIELDDISPLAY 0 the same lines are
drawn with no grey; a copy whose second field has no value shows "----" on
a box narrower than the value's.

Annotative text: a small drawing written here holds one annotative text
with data for 1:1 at (10, 10) and for 1:2 at (30, 10), two points fixing the
view at 0 to 60 across and 0 to 30 up, drawn at 10 pixels a unit; two
copies differ only in the current annotation scale. Each picture shows the
text where that scale places it, twice as high at 1:2."""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "corpus"))
from pictures import read_ppm  # noqa: E402

FIELDS = os.path.join(HERE, "..", "..", "database", "text", "mlatt_fields.dxf")
GREY = (192, 192, 192)


def render(qerender, drawing, out, size, *extra):
    p = subprocess.run([qerender, drawing, "--size", size, "--png", out, *extra], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300)
    if p.returncode != 0:
        sys.exit(f"qerender {os.path.basename(drawing)} failed: " + p.stderr.decode(errors="replace"))
    return read_ppm(out)


def boxes(picture, wanted):
    """Bands of rows holding pixels that `wanted` accepts, top down, each as
    (top, bottom, left, right) of those pixels."""
    width, height, pixels = picture
    rows = {}
    for y in range(height):
        xs = [x for x in range(width) if wanted(tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]))]
        if xs:
            rows[y] = (min(xs), max(xs))
    bands = []
    for y in sorted(rows):
        if bands and y == bands[-1][1] + 1:
            top, _, left, right = bands[-1]
            bands[-1] = (top, y, min(left, rows[y][0]), max(right, rows[y][1]))
        else:
            bands.append((y, y, rows[y][0], rows[y][1]))
    return bands


class Checks:
    def __init__(self):
        self.made = 0
        self.failures = []

    def expect(self, ok, message):
        self.made += 1
        if not ok:
            self.failures.append(message)
        return ok


def is_grey(rgb):
    return all(abs(c - g) <= 2 for c, g in zip(rgb, GREY))


def is_ink(rgb):
    return max(rgb) < 100


def check_fields(qerender, tmp, checks):
    size = "600x600"
    shown = render(qerender, FIELDS, os.path.join(tmp, "shown.ppm"), size)
    hidden = render(qerender, FIELDS, os.path.join(tmp, "hidden.ppm"), size, "--fielddisplay", "0")
    grey = boxes(shown, is_grey)
    if not checks.expect(len(grey) == 2, f"fields shown: {len(grey)} bands of grey, wanted one box for each of the 2 lines"):
        return
    ink = boxes(shown, is_ink)
    for line, box in enumerate(grey):
        top, bottom, left, right = box
        inside = [b for b in ink if b[0] >= top and b[1] <= bottom and b[2] >= left and b[3] <= right]
        checks.expect(inside, f"fields shown: no value drawn on the grey box {box} of line {line + 1}")
    checks.expect(not boxes(hidden, is_grey), "FIELDDISPLAY 0: grey drawn behind the fields")
    lines = len(boxes(hidden, is_ink))
    checks.expect(lines == 2, f"FIELDDISPLAY 0: {lines} lines of text drawn, wanted 2")

    # The second line's field without a value: the drawn string is "----".
    with open(FIELDS) as f:
        text = f.read()
    head, objects = text.split("OBJECTS", 1)
    empty = os.path.join(tmp, "empty.dxf")
    with open(empty, "w") as f:
        f.write(head + "OBJECTS" + objects.replace("\nold.dwg\n", "\n\n"))
    emptied = boxes(render(qerender, empty, os.path.join(tmp, "empty.ppm"), size), is_grey)
    if not checks.expect(len(emptied) == 2, f"field without value: {len(emptied)} bands of grey, wanted 2"):
        return
    # "----" is four characters where "old.dwg" is seven; the first line's
    # box is the measure, as the view is zoomed to each picture's extents.
    def width(box):
        return max(1, box[3] - box[2])
    ratio = (width(emptied[1]) / width(emptied[0])) / (width(grey[1]) / width(grey[0]))
    checks.expect(0.45 < ratio < 0.7, f"field without value: its box is {ratio:.2f} of the value's width, wanted about 4/7")

def pairs(*items):
    return "".join(f"{code:>3}\n{value}\n" for code, value in items)


def annotative_drawing(current):
    """One annotative text "AB" 1 high at 1:1, with `current` the current
    annotation scale."""
    out = pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1024"), (9, "$HANDSEED"), (5, "FFFF"),
                (0, "ENDSEC"))
    out += pairs((0, "SECTION"), (2, "CLASSES"))
    for name, cpp in (("DICTIONARYVAR", "AcDbDictionaryVar"), ("SCALE", "AcDbScale"),
                      ("ACDB_TEXTOBJECTCONTEXTDATA_CLASS", "AcDbTextObjectContextData")):
        out += pairs((0, "CLASS"), (1, name), (2, cpp), (3, "ObjectDBX Classes"), (90, 0), (91, 1), (280, 0),
                     (281, 0))
    out += pairs((0, "ENDSEC"))
    out += pairs((0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "APPID"), (5, "9"), (330, "0"),
                 (100, "AcDbSymbolTable"), (70, 2))
    for handle, name in (("12", "ACAD"), ("13", "AcadAnnotative")):
        out += pairs((0, "APPID"), (5, handle), (330, "9"), (100, "AcDbSymbolTableRecord"),
                     (100, "AcDbRegAppTableRecord"), (2, name), (70, 0))
    out += pairs((0, "ENDTAB"), (0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"),
                 (100, "AcDbSymbolTable"), (70, 2))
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
    for handle, x, y in (("100", 0.0, 0.0), ("101", 60.0, 30.0)):
        out += pairs((0, "POINT"), (5, handle), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (100, "AcDbPoint"),
                     (10, x), (20, y), (30, 0.0))
    out += pairs((0, "TEXT"), (5, "110"), (102, "{ACAD_XDICTIONARY"), (360, "111"), (102, "}"), (330, "1F"),
                 (100, "AcDbEntity"), (8, "0"), (100, "AcDbText"), (10, 10.0), (20, 10.0), (30, 0.0), (40, 1.0),
                 (1, "AB"), (100, "AcDbText"), (1001, "AcadAnnotative"), (1000, "AnnotativeData"), (1002, "{"),
                 (1070, 1), (1070, 1), (1002, "}"))
    out += pairs((0, "ENDSEC"), (0, "SECTION"), (2, "OBJECTS"))
    out += pairs((0, "DICTIONARY"), (5, "C"), (330, "0"), (100, "AcDbDictionary"), (281, 1),
                 (3, "ACAD_SCALELIST"), (350, "B6"), (3, "AcDbVariableDictionary"), (350, "66"))
    out += pairs((0, "DICTIONARY"), (5, "B6"), (330, "C"), (100, "AcDbDictionary"), (281, 1), (3, "A0"),
                 (350, "B7"), (3, "A1"), (350, "B8"))
    for handle, name, drawing_units, unit in (("B7", "1:1", 1.0, 1), ("B8", "1:2", 2.0, 0)):
        out += pairs((0, "SCALE"), (5, handle), (330, "B6"), (100, "AcDbScale"), (70, 0), (300, name),
                     (140, 1.0), (141, drawing_units), (290, unit))
    out += pairs((0, "DICTIONARY"), (5, "66"), (330, "C"), (100, "AcDbDictionary"), (281, 1),
                 (3, "CANNOSCALE"), (350, "F0"))
    out += pairs((0, "DICTIONARYVAR"), (5, "F0"), (330, "66"), (100, "DictionaryVariables"), (280, 0),
                 (1, current))
    out += pairs((0, "DICTIONARY"), (5, "111"), (330, "110"), (100, "AcDbDictionary"), (280, 1), (281, 1),
                 (3, "AcDbContextDataManager"), (360, "112"))
    out += pairs((0, "DICTIONARY"), (5, "112"), (330, "111"), (100, "AcDbDictionary"), (280, 1), (281, 1),
                 (3, "ACDB_ANNOTATIONSCALES"), (360, "113"))
    out += pairs((0, "DICTIONARY"), (5, "113"), (330, "112"), (100, "AcDbDictionary"), (281, 1),
                 (3, "*A1"), (350, "114"), (3, "*A2"), (350, "115"))
    for handle, scale, default, x in (("114", "B7", 1, 10.0), ("115", "B8", 0, 30.0)):
        out += pairs((0, "ACDB_TEXTOBJECTCONTEXTDATA_CLASS"), (5, handle), (330, "113"),
                     (100, "AcDbObjectContextData"), (70, 4), (290, default),
                     (100, "AcDbAnnotScaleObjectContextData"), (340, scale), (70, 0), (50, 0.0), (10, x),
                     (20, 10.0), (11, 0.0), (21, 0.0))
    return out + pairs((0, "ENDSEC"), (0, "EOF"))


def check_annotative(qerender, tmp, checks):
    found = {}
    for scale in ("1:1", "1:2"):
        path = os.path.join(tmp, f"annotative_{scale.replace(':', '_')}.dxf")
        with open(path, "w") as f:
            f.write(annotative_drawing(scale))
        picture = render(qerender, path, path[:-4] + ".ppm", "600x300")
        if not checks.expect(picture[:2] == (600, 300), f"annotative text at {scale}: picture of {picture[0]} x {picture[1]}"):
            return
        # The text's ink, the two points at the corners aside.
        width, height, pixels = picture
        xs, ys = [], []
        for y in range(5, height - 5):
            for x in range(5, width - 5):
                if is_ink(tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])):
                    xs.append(x / 10.0)
                    ys.append((height - 1 - y) / 10.0)
        if not checks.expect(xs, f"annotative text at {scale}: nothing drawn"):
            continue
        found[scale] = (min(xs), min(ys), max(ys) - min(ys))
    if len(found) != 2:
        return
    for scale, x, size in (("1:1", 10.0, 1.0), ("1:2", 30.0, 2.0)):
        left, bottom, high = found[scale]
        checks.expect(abs(left - x) <= 0.5 and abs(bottom - 10.0) <= 0.5,
                      f"annotative text at {scale}: starts at ({left}, {bottom}), wanted ({x}, 10)")
        checks.expect(0.6 * size < high <= 1.05 * size, f"annotative text at {scale}: {high} high, wanted up to {size}")
    ratio = found["1:2"][2] / max(0.1, found["1:1"][2])
    checks.expect(1.8 < ratio < 2.2, f"annotative text: {ratio:.2f} times as high at 1:2 as at 1:1, wanted 2")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    args = parser.parse_args()
    checks = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        check_fields(args.render, tmp, checks)
        check_annotative(args.render, tmp, checks)
    for failure in checks.failures:
        print(failure)
    print(f"{checks.made - len(checks.failures)} passed, {len(checks.failures)} failed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
