#!/usr/bin/env python3
"""The system font library is opened only when a load needs it: a drawing
whose dimensions all carry their blocks opens none; the same drawing with
one dimension's block name left out (its load builds that block, measuring
the text) opens it to find the style's TrueType face, but not when the
style names a shape font that no folder has (the fonts folder is listed
without it). What the dynamic loader reports tells which libraries a run
opened."""

import argparse
import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
from dimension_fixture import with_shape_font, without_dimension_block  # noqa: E402

# Drawings with dimensions whose blocks the files carry.
WITH_BLOCKS = ["sample_2000_ascii.dxf", "sample_AC1014.dwg", "sample_2018.dwg"]
FONT_LIBRARY = "libfontconfig.so"


def opened_libraries(lumetra, drawing, work):
    """The loader's log of a run that extracts the drawing."""
    prefix = os.path.join(work, "ld")
    for old in glob.glob(prefix + ".*"):
        os.remove(old)
    env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=prefix)
    p = subprocess.run([lumetra, "/F", drawing, "/O", os.path.join(work, "out.csv")], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if p.returncode not in (0, 1):
        sys.exit("lumetra on %s failed (%d): %s" % (drawing, p.returncode, p.stderr.decode(errors="replace")))
    text = ""
    for log in glob.glob(prefix + ".*"):
        with open(log, errors="replace") as f:
            text += f.read()
    if "file=" not in text:
        sys.exit("the loader wrote no log for %s: LD_DEBUG is not honoured here" % drawing)
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lumetra", required=True)
    ap.add_argument("--corpus", required=True, help="folder of the corpus drawings")
    args = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name in WITH_BLOCKS:
            path = os.path.join(args.corpus, name)
            if FONT_LIBRARY in opened_libraries(args.lumetra, path, work):
                failures.append("%s: its load opened the system font library" % name)
        fixture = os.path.join(work, "dimension_without_block.dxf")
        without_dimension_block(os.path.join(args.corpus, WITH_BLOCKS[0]), fixture)
        # The probe sees a start where one is due.
        if FONT_LIBRARY not in opened_libraries(args.lumetra, fixture, work):
            failures.append("%s without a dimension's block: no font library opened" % WITH_BLOCKS[0])
        shape = os.path.join(work, "dimension_without_block_shape_font.dxf")
        with_shape_font(fixture, shape)
        if FONT_LIBRARY in opened_libraries(args.lumetra, shape, work):
            failures.append("%s without a dimension's block, in a missing shape font: the font library opened"
                            % WITH_BLOCKS[0])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
