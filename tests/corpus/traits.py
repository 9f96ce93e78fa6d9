#!/usr/bin/env python3
"""The traits qedump --draw prints for what the entities of model space draw
(colour, layer, lineweight) against the same traits worked out here from
the ASCII DXF file of the document: the entity's own values, the layer
table (colour, lineweight, frozen and off), by block through the block
references around it, layer 0 inside blocks taking the reference's layer,
and 25 for what is drawn with the default lineweight. The DWG file and the
DXF file of each of the releases 2000 to 2013 are checked."""
import os
import re

from corpus_runner import Check

RELEASES = ["AC1015", "AC1018", "AC1021", "AC1024", "AC1027"]
DEFAULT_LINEWEIGHT = 25
# What these entities draw is one primitive each, all in their own traits.
SINGLE = {"LINE": "AcDbLine", "CIRCLE": "AcDbCircle", "ARC": "AcDbArc"}
PLAIN = dict(SINGLE, LWPOLYLINE="AcDbPolyline", TEXT="AcDbText", ELLIPSE="AcDbEllipse", SPLINE="AcDbSpline",
             POINT="AcDbPoint")
CLASSES = dict(PLAIN, INSERT="AcDbBlockReference")
# The attributes that follow each block reference, by its groups' identity.
attributes = {}


def units(corpus):
    folder = os.path.join(corpus, "drawings")
    return [(f"sample_{r}", [os.path.join(folder, f"sample_{r}.dwg"), os.path.join(folder, f"sample_{r}_ascii.dxf")])
            for r in RELEASES]


def groups(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    return [(int(lines[i].strip()), lines[i + 1].rstrip("\r")) for i in range(0, len(lines) - 1, 2)]


def records(pairs, start, end):
    """The (type, groups) records between two indexes."""
    out = []
    for code, value in pairs[start:end]:
        if code == 0:
            out.append((value, []))
        elif out:
            out[-1][1].append((code, value))
    return out


def first(groups, code, default=None):
    return next((v.strip() for c, v in groups if c == code), default)


class Drawing:
    def __init__(self, path):
        pairs = groups(path)
        sections = {}
        for i, (code, value) in enumerate(pairs):
            if code == 2 and i and pairs[i - 1] == (0, "SECTION"):
                end = next(j for j in range(i, len(pairs)) if pairs[j] == (0, "ENDSEC"))
                sections[value] = (i + 1, end)
        self.layers = {}
        for kind, g in records(pairs, *sections["TABLES"]):
            if kind != "LAYER":
                continue
            color = int(first(g, 62, "7"))
            true = first(g, 420)
            self.layers[first(g, 2).upper()] = {
                "color": rgb(true) if true else str(abs(color)),
                "off": color < 0,
                "frozen": bool(int(first(g, 70, "0")) & 1),
                "lineweight": int(first(g, 370, "-3")),
            }
        self.blocks = {}
        name = None
        for kind, g in records(pairs, *sections["BLOCKS"]):
            if kind == "BLOCK":
                name = first(g, 2)
                self.blocks[name] = []
            elif kind == "ENDBLK":
                name = None
            elif name is not None:
                self.blocks[name].append((kind, g))
        self.entities = []
        for k, g in records(pairs, *sections["ENTITIES"]):
            if k == "ATTRIB" and self.entities and self.entities[-1][0] == "INSERT":
                attributes.setdefault(id(self.entities[-1][1]), []).append(g)
            elif first(g, 67, "0") != "1" and k not in ("ATTRIB", "SEQEND", "VERTEX"):
                self.entities.append((k, g))

    def traits(self, g, parent):
        """Colour, layer and lineweight of an entity under an enclosing
        reference's resolved traits (None at the outermost level), or None
        when it is not drawn."""
        # Release 2000 files name the layers of annotative objects
        # "NAME @ n"; they load on NAME.
        layer = re.sub(r" @ \d+$", "", first(g, 8, "0"))
        if parent and layer == "0":
            layer = parent["layer"]
        data = self.layers.get(layer.upper(), {"color": "7", "off": False, "frozen": False, "lineweight": -3})
        true = first(g, 420)
        color = int(first(g, 62, "256"))
        if true:
            shown = rgb(true)
        elif color == 0:
            shown = parent["color"] if parent else "7"
        elif color == 256:
            shown = data["color"]
        else:
            shown = str(color)
        weight = int(first(g, 370, "-1"))
        if weight == -2:
            weight = parent["lineweight"] if parent else -3
        if weight == -1:
            weight = -3 if data["lineweight"] == -1 else data["lineweight"]
        if weight == -3:
            weight = DEFAULT_LINEWEIGHT
        return {"color": shown, "layer": layer, "lineweight": weight, "frozen": data["frozen"], "off": data["off"]}

    def expected(self, kind, g, parent=None, depth=0):
        """The traits of each primitive drawn, in order; None where the
        count cannot be told from the DXF file."""
        t = self.traits(g, parent)
        if t["frozen"]:
            return []
        if kind in SINGLE:
            return [] if t["off"] else [t]
        # A clipped reference draws its frame too: not worked out here.
        if kind == "INSERT" and depth < 4 and first(g, 360) is None:
            out = []
            for k, bg in self.blocks.get(first(g, 2), []):
                if k == "ATTDEF":
                    continue
                inner = self.expected(k, bg, t, depth + 1)
                if inner is None:
                    return None
                out += inner
            # Its attributes, in its traits like the block's contents.
            for ag in attributes.get(id(g), []):
                a = self.traits(ag, t)
                if not (a["frozen"] or a["off"]):
                    out.append(a)
            return out
        return None


def rgb(value):
    v = int(value)
    return f"{(v >> 16) & 255}:{(v >> 8) & 255}:{v & 255}"


LINE = re.compile(r"^    \S+ color=(\S+) layer=(\S+) ltype=\S+ lweight=(-?\d+) marker=-?\d+")


def drawn(lines):
    """Model space: (class, [(color, layer, lineweight)]) per entity."""
    out = []
    in_model = False
    for line in lines:
        if line.startswith("LAYOUT "):
            in_model = line == "LAYOUT Model"
        elif in_model and line.startswith("  ") and not line.startswith("    "):
            out.append((line.strip(), []))
        elif in_model and out:
            m = LINE.match(line)
            if m:
                out[-1][1].append((m.group(1), m.group(2), int(m.group(3))))
    return out


def run(session, corpus, unit, paths):
    dxf = Drawing(paths[1])
    failures = []
    checked = 0
    for path in paths:
        found = session.qedump(path, ["--draw"])
        if found.code != 0:
            failures.append(f"{os.path.basename(path)}: qedump {found.code}")
            continue
        # The kinds worked out here, in the order both list them.
        listed = [(c, p) for c, p in drawn(found.lines) if c in CLASSES.values()]
        entities = [(k, g) for k, g in dxf.entities if k in CLASSES]
        if [c for c, _ in listed] != [CLASSES[k] for k, _ in entities]:
            failures.append(f"{os.path.basename(path)}: {len(listed)} entities listed, {len(entities)} in the DXF file")
            continue
        for (kind, g), (cls, prims) in zip(entities, listed):
            want = dxf.expected(kind, g)
            if want is None:
                want = [] if dxf.traits(g, None)["frozen"] else None
            if want is None:
                # Several primitives of one entity share its traits.
                if kind in PLAIN:
                    t = dxf.traits(g, None)
                    want = [] if t["off"] else [t] * len(prims)
                else:
                    continue
            got = [(c, l, w) for c, l, w in prims]
            exp = [(t["color"], t["layer"], t["lineweight"]) for t in want]
            if path.endswith(".dwg"):
                # The readers' known difference on true colours
                # (twins_known.txt): an index against an RGB value.
                exp = [(c if (":" in c) != (":" in e[0]) else e[0], e[1], e[2]) for (c, _, _), e in zip(got, exp)] + exp[len(got):]
            checked += len(exp)
            if got != exp:
                failures.append(f"{os.path.basename(path)}: {cls} {first(g, 5)}: drawn {got[:4]} expected {exp[:4]}")
    return failures[:30], checked


def summary(counted):
    return [] if sum(counted) else ["no primitive checked"]


CHECKS = [Check("corpus_traits", units, run, summary)]
