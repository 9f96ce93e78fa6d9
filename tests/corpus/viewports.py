#!/usr/bin/env python3
"""qedump --viewports over the documents saved as DWG with DXF twins: every
paper viewport answers the same standard scale type, custom scale, view
extents and plot extents in the DWG file and in each twin; each layout's
overall viewport (its first) plots a box that holds the frames of the
layout's other viewports."""
import os
import re

from corpus_runner import Check

DOCUMENTS = ["sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027",
             "sample_2000", "sample_2004", "sample_2007", "sample_2010", "sample_2013"]
VIEWPORT = re.compile(r"^  VIEWPORT (\S+) number=(-?\d+) standard=(\d+)(\(custom\))? scale=(\S+)$")
BOX = re.compile(r"^    (view extents|plot extents|frame) (?:(\S+) (\S+)|none|empty)$")
# Digits enough to tell views apart, few enough for values a DXF file
# rounds on the way.
PRECISION = "--precision=9"


def units(corpus):
    drawings = os.path.join(corpus, "drawings")
    found = []
    for stem in DOCUMENTS:
        files = [os.path.join(drawings, stem + s) for s in (".dwg", "_ascii.dxf", "_binary.dxf")]
        files = [f for f in files if os.path.exists(f)]
        if len(files) >= 2:
            found.append((stem, files))
    return found


def parse(out):
    """Layouts in order, each a list of viewport records (dicts)."""
    layouts = []
    for line in out.splitlines():
        if line.startswith("LAYOUT "):
            layouts.append((line[7:], []))
            continue
        m = VIEWPORT.match(line)
        if m and layouts:
            layouts[-1][1].append({"handle": m.group(1), "number": int(m.group(2)), "type": int(m.group(3)),
                                   "custom": bool(m.group(4)), "scale": m.group(5), "lines": [line]})
            continue
        b = BOX.match(line)
        if b and layouts and layouts[-1][1]:
            record = layouts[-1][1][-1]
            record["lines"].append(line)
            if b.group(2):
                record[b.group(1).split()[0]] = [float(v) for v in b.group(2).split(",")] + [float(v) for v in b.group(3).split(",")]
    return layouts


def run(session, corpus, unit, paths):
    dumps = []
    for path in paths:
        result = session.qedump(path, ["--viewports", PRECISION])
        if result.code is None:
            return [f"{os.path.basename(path)}: {result.err[-2000:]}"]
        if result.code != 0:
            return [f"{os.path.basename(path)}: qedump --viewports failed: {result.err[-500:]}"]
        dumps.append((path, result.out))
    failures = []
    first_path, first = dumps[0]
    layouts = parse(first)
    if not any(viewports for _, viewports in layouts):
        failures.append(f"{os.path.basename(first_path)}: no paper viewport listed")
    for path, out in dumps[1:]:
        if out != first:
            a, b = first.splitlines(), out.splitlines()
            k = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            failures.append(f"{os.path.basename(path)}: line {k + 1} differs from {os.path.basename(first_path)}: "
                            f"{b[k] if k < len(b) else '(end)'} / {a[k] if k < len(a) else '(end)'}")
    # The sheet's plot box holds its view box and the other viewports'
    # frames; a viewport that is not the sheet plots what it shows.
    def holds(outer, inner, slack):
        return all(inner[k] >= outer[k] - slack for k in range(2)) and all(inner[k] <= outer[k] + slack for k in range(3, 5))

    for name, viewports in layouts:
        if len(viewports) >= 2 and "plot" in viewports[0]:
            sheet = viewports[0]["plot"]
            for vp in viewports[1:]:
                slack = 1e-6 * max(1.0, max(abs(v) for v in sheet))
                if "frame" in vp and not holds(sheet, vp["frame"], slack):
                    failures.append(f"{unit} {name}: the sheet's plot extents do not hold the frame of {vp['handle']}")
        for vp in viewports:
            if "view" not in vp or "plot" not in vp:
                failures.append(f"{unit} {name} {vp['handle']}: extents missing")
                continue
            view, plot = vp["view"], vp["plot"]
            slack = 1e-6 * max(1.0, max(abs(v) for v in view + plot))
            if vp is viewports[0]:
                if any(plot[k] > view[k] + slack for k in range(3)) or any(plot[k] < view[k] - slack for k in range(3, 6)):
                    failures.append(f"{unit} {name} {vp['handle']}: plot extents do not hold the view extents")
            elif plot != view:
                failures.append(f"{unit} {name} {vp['handle']}: plot extents differ from view extents")
    return failures


CHECKS = [Check("corpus_viewports", units, run)]
