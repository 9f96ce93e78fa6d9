#!/usr/bin/env python3
"""Pictures of drawings through the graphics system (qerender).

corpus_twins_pixels: the model space of a DWG file and of its ASCII and
binary DXF twins, 1024 x 768 after a zoom to the extents, give the same
picture pixel for pixel. Where the writing program put different data into
the files, twins_known.txt lists the pair under the line "PIXELS" with the
number of pixels allowed to differ: "<DWG file glob> TAB PIXELS <count>";
an allowance where no pixel differs fails the check.

corpus_layout_pixels: every paper layout of a DWG file (qerender --layouts)
and of its twins, drawn with its viewports (qerender --layout), gives the
same picture pixel for pixel; the twins have the same paper layouts, and
the picture of "Layout1" is not blank.

corpus_preview: a DWG file drawn as it was current when saved (model space
in its "*Active" view, or the paper layout whose sheet was shown) at the
size of the preview it stores, against that preview:
of the preview's foreground pixels (those of another colour than its
commonest one) at least 90 % lie within 2 pixels of a drawn pixel. The
pictures are kept beside the results, in pictures/.
"""
import fnmatch
import os

from corpus_runner import Check

DOCUMENTS = ["sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027",
             "sample_2000", "sample_2004", "sample_2007", "sample_2010", "sample_2013"]
NEAR = 2
SHARE = 0.90


def read_ppm(path):
    """(width, height, bytes of RGB triples) of a binary PPM file."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("%s is no 8-bit binary PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise ValueError("%s is cut short" % path)
    return width, height, pixels


def render(session, path, name, args):
    """The picture's PPM path, or None and why."""
    if not session.render:
        return None, "no qerender"
    out = os.path.join(session.scratch, name)
    run = session.run([session.render, path] + args + ["--png", out], out)
    if run.code != 0:
        return None, "qerender %s: %s" % ("crashed" if run.code is None else "exit %d" % run.code, run.err.strip()[-500:])
    return out, None


def allowed_pixels(corpus, first, second):
    known = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twins_known.txt")
    if not os.path.exists(known):
        return 0
    for line in open(known, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) >= 2 and parts[1].startswith("PIXELS ") and fnmatch.fnmatch(os.path.basename(first), parts[0]):
            return int(parts[1].split()[1])
    return 0


def twin_units(corpus):
    units = []
    drawings = os.path.join(corpus, "drawings")
    for stem in DOCUMENTS:
        files = [os.path.join(drawings, stem + s) for s in (".dwg", "_ascii.dxf", "_binary.dxf")]
        files = [f for f in files if os.path.exists(f)]
        if len(files) >= 2:
            units.append((stem, files))
    return units


def run_twins(session, corpus, unit, paths):
    pictures = []
    for i, path in enumerate(paths):
        out, why = render(session, path, "%s_%d.ppm" % (unit, i), [])
        if out is None:
            return ["%s: %s" % (os.path.basename(path), why)]
        pictures.append(read_ppm(out))
    apart = []
    failures = compare_with_first(corpus, paths, pictures, "", apart)
    # An allowance no picture needs would only hide a fault to come.
    allowed = allowed_pixels(corpus, paths[0], paths[0])
    if allowed and not any(apart):
        failures.append("twins_known.txt allows %d pixels apart, and none differ" % allowed)
    return failures


def compare_with_first(corpus, paths, pictures, what, apart=None):
    """Each picture against the first: same size, and no more pixels apart
    than the twins allow; the counts apart are added to `apart`."""
    failures = []
    width, height, first = pictures[0]
    for path, (w, h, other) in zip(paths[1:], pictures[1:]):
        if (w, h) != (width, height):
            failures.append("%s: %dx%d, not %dx%d" % (os.path.basename(path), w, h, width, height))
            continue
        differing = sum(1 for k in range(0, len(first), 3) if first[k:k + 3] != other[k:k + 3])
        if apart is not None:
            apart.append(differing)
        if differing > allowed_pixels(corpus, paths[0], path):
            failures.append("%s: %s%d pixels differ from %s" % (os.path.basename(path), what, differing,
                                                                 os.path.basename(paths[0])))
    return failures


def paper_layouts(session, path):
    """The paper layout names of a drawing in tab order, or None and why."""
    if not session.render:
        return None, "no qerender"
    run = session.run([session.render, path, "--layouts"])
    if run.code != 0:
        return None, "qerender --layouts %s: %s" % ("crashed" if run.code is None else "exit %d" % run.code,
                                                     run.err.strip()[-500:])
    return [line[len("layout\t"):] for line in run.out.splitlines() if line.startswith("layout\t")], None


def run_layout(session, corpus, unit, paths):
    names = []
    for path in paths:
        found, why = paper_layouts(session, path)
        if found is None:
            return ["%s: %s" % (os.path.basename(path), why)]
        names.append(found)
    failures = ["%s: paper layouts %s, not %s" % (os.path.basename(path), found, names[0])
                for path, found in zip(paths[1:], names[1:]) if found != names[0]]
    if failures:
        return failures
    if "Layout1" not in names[0]:
        failures.append("%s: no paper layout Layout1" % os.path.basename(paths[0]))
    for n, name in enumerate(names[0]):
        pictures = []
        for i, path in enumerate(paths):
            out, why = render(session, path, "%s_layout%d_%d.ppm" % (unit, n, i), ["--layout", name])
            if out is None:
                return failures + ["%s: %s: %s" % (os.path.basename(path), name, why)]
            pictures.append(read_ppm(out))
        first = pictures[0][2]
        if name == "Layout1" and all(first[k:k + 3] == b"\xff\xff\xff" for k in range(0, len(first), 3)):
            failures.append("%s: Layout1 draws nothing" % os.path.basename(paths[0]))
        failures += compare_with_first(corpus, paths, pictures, name + ": ")
    return failures


def mask(width, height, pixels, background):
    return [pixels[k:k + 3] != background for k in range(0, len(pixels), 3)]


def commonest(pixels):
    counts = {}
    for k in range(0, len(pixels), 3):
        key = pixels[k:k + 3]
        counts[key] = counts.get(key, 0) + 1
    return max(counts, key=counts.get)


def preview_units(corpus):
    drawings = os.path.join(corpus, "drawings")
    return [(stem, [os.path.join(drawings, stem + ".dwg")]) for stem in DOCUMENTS
            if os.path.exists(os.path.join(drawings, stem + ".dwg"))]


def run_preview(session, corpus, unit, paths):
    kept = os.path.join(session.results or session.scratch, "pictures")
    os.makedirs(kept, exist_ok=True)
    stored = os.path.join(kept, unit + "_preview.ppm")
    if os.path.exists(stored):
        os.unlink(stored)
    out, why = render(session, paths[0], unit + "_current.ppm", ["--current", "--preview", stored])
    if out is None:
        return [why]
    drawn_path = os.path.join(kept, unit + "_current.ppm")
    with open(out, "rb") as src, open(drawn_path, "wb") as dst:
        dst.write(src.read())
    w, h, preview = read_ppm(stored)
    dw, dh, drawn = read_ppm(drawn_path)
    if (w, h) != (dw, dh):
        return ["drawn %dx%d for a preview of %dx%d" % (dw, dh, w, h)]
    wanted = mask(w, h, preview, commonest(preview))
    made = mask(w, h, drawn, b"\xff\xff\xff")
    near = [False] * (w * h)
    for y in range(h):
        for x in range(w):
            if made[y * w + x]:
                for yy in range(max(0, y - NEAR), min(h, y + NEAR + 1)):
                    row = yy * w
                    for xx in range(max(0, x - NEAR), min(w, x + NEAR + 1)):
                        near[row + xx] = True
    total = sum(wanted)
    if total == 0:
        return ["the preview shows nothing"]
    covered = sum(1 for k in range(w * h) if wanted[k] and near[k])
    if covered < SHARE * total:
        return ["%d of the preview's %d foreground pixels (%.1f %%) lie within %d pixels of a drawn one" %
                (covered, total, 100.0 * covered / total, NEAR)]
    return []


CHECKS = [Check("corpus_twins_pixels", twin_units, run_twins), Check("corpus_layout_pixels", twin_units, run_layout),
          Check("corpus_preview", preview_units, run_preview)]
