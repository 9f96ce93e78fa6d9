#!/usr/bin/env python3
"""Writes an R2000 ASCII DXF of about a given size for the benchmark:
block references carrying attributes in model space and in several paper
layouts, blocks nesting other blocks, and a spread of attribute tags."""
import argparse
import sys


class Writer:
    def __init__(self, out):
        self.out = out
        self.handle = 0x200

    def next(self):
        self.handle += 1
        return format(self.handle, "X")

    def pairs(self, *items):
        w = self.out.write
        for code, value in items:
            w("%3d\n%s\n" % (code, value))


PLOT = [(100, "AcDbPlotSettings"), (1, ""), (2, "none_device"), (4, ""), (6, ""), (40, "0.0"), (41, "0.0"),
        (42, "0.0"), (43, "0.0"), (44, "0.0"), (45, "0.0"), (46, "0.0"), (47, "0.0"), (48, "0.0"), (49, "0.0"),
        (140, "0.0"), (141, "0.0"), (142, "1.0"), (143, "1.0")]


def layout_pairs(handle, name, order, block, flags):
    return ([(0, "LAYOUT"), (5, handle), (102, "{ACAD_REACTORS"), (330, "1A"), (102, "}"), (330, "1A")] + PLOT +
            [(70, flags), (72, 0), (73, 0), (74, 5), (7, ""), (75, 16), (147, "1.0"), (148, "0.0"), (149, "0.0"),
             (100, "AcDbLayout"), (1, name), (70, 1), (71, order), (10, "0.0"), (20, "0.0"), (11, "420.0"),
             (21, "297.0"), (12, "0.0"), (22, "0.0"), (32, "0.0"), (14, "0.0"), (24, "0.0"), (34, "0.0"),
             (15, "0.0"), (25, "0.0"), (35, "0.0"), (146, "0.0"), (13, "0.0"), (23, "0.0"), (33, "0.0"),
             (16, "1.0"), (26, "0.0"), (36, "0.0"), (17, "0.0"), (27, "1.0"), (37, "0.0"), (76, 0), (330, block)])


def generate(out, target_bytes):
    w = Writer(out)
    n_blocks = 60          # plain blocks with attributes
    n_nested = 20          # blocks that hold references to plain blocks
    n_layouts = 8
    tags_per_block = 3
    per_insert = 600       # bytes of one reference with its attributes, roughly
    n_inserts = max(100, target_bytes // per_insert)

    # Handles of the fixed objects.
    model_br, paper_br = "1F", "1B"
    layout_brs = [w.next() for _ in range(n_layouts - 1)]
    block_brs = [w.next() for _ in range(n_blocks)]
    nested_brs = [w.next() for _ in range(n_nested)]
    layouts = ["22", "1E"] + [w.next() for _ in range(n_layouts - 1)]
    block_names = ["PART%03d" % i for i in range(n_blocks)]
    nested_names = ["GROUP%02d" % i for i in range(n_nested)]

    def tags(b):
        # Tags repeat across blocks, as real drawings' do, and spread wide.
        return ["TAG%03d" % ((b * 7 + t * 13) % 150) for t in range(tags_per_block)]

    def insert(owner, name, x, y, tag_list, values, paper=False):
        h = w.next()
        p = [(67, 1)] if paper else []
        w.pairs((0, "INSERT"), (5, h), (330, owner), (100, "AcDbEntity"), *p, (8, "0"),
                (100, "AcDbBlockReference"), (66, 1), (2, name), (10, "%.3f" % x), (20, "%.3f" % y), (30, "0.0"))
        for i, (tag, value) in enumerate(zip(tag_list, values)):
            w.pairs((0, "ATTRIB"), (5, w.next()), (330, h), (100, "AcDbEntity"), *p, (8, "0"), (100, "AcDbText"),
                    (10, "%.3f" % x), (20, "%.3f" % (y - 3.0 * i)), (30, "0.0"), (40, "2.5"), (1, value),
                    (100, "AcDbAttribute"), (2, tag), (70, 0))
        w.pairs((0, "SEQEND"), (5, w.next()), (330, h), (100, "AcDbEntity"), *p, (8, "0"))

    w.pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (9, "$HANDSEED"), (5, "FFFFFFF"),
            (0, "ENDSEC"), (0, "SECTION"), (2, "CLASSES"), (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"))
    w.pairs((0, "TABLE"), (2, "LTYPE"), (5, "5"), (330, "0"), (100, "AcDbSymbolTable"), (70, 3))
    for h, name in (("14", "ByBlock"), ("15", "ByLayer"), ("16", "Continuous")):
        w.pairs((0, "LTYPE"), (5, h), (330, "5"), (100, "AcDbSymbolTableRecord"), (100, "AcDbLinetypeTableRecord"),
                (2, name), (70, 0), (3, ""), (72, 65), (73, 0), (40, "0.0"))
    w.pairs((0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (5, "2"), (330, "0"), (100, "AcDbSymbolTable"), (70, 1),
            (0, "LAYER"), (5, "10"), (330, "2"), (100, "AcDbSymbolTableRecord"), (100, "AcDbLayerTableRecord"),
            (2, "0"), (70, 0), (62, 7), (6, "Continuous"), (0, "ENDTAB"))
    w.pairs((0, "TABLE"), (2, "STYLE"), (5, "3"), (330, "0"), (100, "AcDbSymbolTable"), (70, 1), (0, "STYLE"),
            (5, "11"), (330, "3"), (100, "AcDbSymbolTableRecord"), (100, "AcDbTextStyleTableRecord"),
            (2, "Standard"), (70, 0), (40, "0.0"), (41, "1.0"), (50, "0.0"), (71, 0), (42, "2.5"), (3, "txt"),
            (4, ""), (0, "ENDTAB"))
    w.pairs((0, "TABLE"), (2, "APPID"), (5, "9"), (330, "0"), (100, "AcDbSymbolTable"), (70, 1), (0, "APPID"),
            (5, "12"), (330, "9"), (100, "AcDbSymbolTableRecord"), (100, "AcDbRegAppTableRecord"), (2, "ACAD"),
            (70, 0), (0, "ENDTAB"))
    records = ([(model_br, "*Model_Space", "22"), (paper_br, "*Paper_Space", "1E")] +
               [(h, "*Paper_Space%d" % i, layouts[i + 2]) for i, h in enumerate(layout_brs)] +
               [(h, n, "0") for h, n in zip(block_brs + nested_brs, block_names + nested_names)])
    w.pairs((0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"), (100, "AcDbSymbolTable"), (70, len(records)))
    for h, name, layout in records:
        w.pairs((0, "BLOCK_RECORD"), (5, h), (330, "1"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbBlockTableRecord"), (2, name), (340, layout))
    w.pairs((0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "BLOCKS"))

    def block(owner, name, flags, body, paper=False):
        p = [(67, 1)] if paper else []
        w.pairs((0, "BLOCK"), (5, w.next()), (330, owner), (100, "AcDbEntity"), *p, (8, "0"),
                (100, "AcDbBlockBegin"), (2, name), (70, flags), (10, "0.0"), (20, "0.0"), (30, "0.0"), (3, name),
                (1, ""))
        body()
        w.pairs((0, "ENDBLK"), (5, w.next()), (330, owner), (100, "AcDbEntity"), *p, (8, "0"),
                (100, "AcDbBlockEnd"))

    block(model_br, "*Model_Space", 0, lambda: None)
    block(paper_br, "*Paper_Space", 0, lambda: None, paper=True)
    # Later layouts hold their references in their blocks.
    per_layout = max(1, n_inserts // 20 // n_layouts)
    for i, h in enumerate(layout_brs):
        block(h, "*Paper_Space%d" % i, 0,
              lambda h=h, i=i: [insert(h, block_names[(i + k) % n_blocks], k * 30.0, i * 40.0,
                                       tags((i + k) % n_blocks), ["S%d-%d" % (i, k), str(k), "x"])
                                for k in range(per_layout)])
    for b, (h, name) in enumerate(zip(block_brs, block_names)):
        def body(h=h, b=b):
            w.pairs((0, "LINE"), (5, w.next()), (330, h), (100, "AcDbEntity"), (8, "0"), (100, "AcDbLine"),
                    (10, "0.0"), (20, "0.0"), (30, "0.0"), (11, "10.0"), (21, "0.0"), (31, "0.0"))
            for t, tag in enumerate(tags(b)):
                w.pairs((0, "ATTDEF"), (5, w.next()), (330, h), (100, "AcDbEntity"), (8, "0"), (100, "AcDbText"),
                        (10, "0.0"), (20, "%.1f" % (-3.0 * t)), (30, "0.0"), (40, "2.5"), (1, "?"),
                        (100, "AcDbAttributeDefinition"), (3, "Value of " + tag), (2, tag), (70, 0))
        block(h, name, 2, body)
    for g, (h, name) in enumerate(zip(nested_brs, nested_names)):
        block(h, name, 0, lambda h=h, g=g: [insert(h, block_names[(g * 3 + k) % n_blocks], k * 20.0, 0.0,
                                                   tags((g * 3 + k) % n_blocks), ["N%d" % k, str(g), "y"])
                                            for k in range(4)])
    w.pairs((0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"))
    for k in range(n_inserts):
        if k % 10 == 9:
            name = nested_names[k % n_nested]
            h = w.next()
            w.pairs((0, "INSERT"), (5, h), (330, model_br), (100, "AcDbEntity"), (8, "0"),
                    (100, "AcDbBlockReference"), (2, name), (10, "%.3f" % (k * 5.0)), (20, "100.0"), (30, "0.0"))
            continue
        b = k % n_blocks
        owner, paper = (paper_br, True) if k % 50 == 7 else (model_br, False)
        insert(owner, block_names[b], (k % 1000) * 12.0, (k // 1000) * 12.0, tags(b),
               ["D%d" % k, str(600 + k % 700), "Room %d" % (k // 17)], paper)
    w.pairs((0, "ENDSEC"), (0, "SECTION"), (2, "OBJECTS"), (0, "DICTIONARY"), (5, "C"), (330, "0"),
            (100, "AcDbDictionary"), (281, 1), (3, "ACAD_LAYOUT"), (350, "1A"))
    entries = [("Model", "22"), ("Layout1", "1E")] + [("Layout%d" % (i + 2), layouts[i + 2])
                                                      for i in range(n_layouts - 1)]
    w.pairs((0, "DICTIONARY"), (5, "1A"), (102, "{ACAD_REACTORS"), (330, "C"), (102, "}"), (330, "C"),
            (100, "AcDbDictionary"), (281, 1), *[p for n, h in sorted(entries) for p in ((3, n), (350, h))])
    w.pairs(*layout_pairs("22", "Model", 0, model_br, 688))
    w.pairs(*layout_pairs("1E", "Layout1", 1, paper_br, 0))
    for i in range(n_layouts - 1):
        w.pairs(*layout_pairs(layouts[i + 2], "Layout%d" % (i + 2), i + 2, layout_brs[i], 0))
    w.pairs((0, "ENDSEC"), (0, "EOF"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--megabytes", type=float, required=True)
    args = ap.parse_args()
    with open(args.output, "w", newline="\n") as out:
        generate(out, int(args.megabytes * 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
