#!/usr/bin/env python3
"""The system font library is opened only when a load needs it: a drawing
whose dimensions all carry their blocks opens none; the same drawing with
one dimension's block name left out (its load builds that block, measuring
the text) opens it to find the style's TrueType face, but not when the
style names a shape font that no folder has (the fonts folder is listed
without it). What the dynamic loader reports tells which libraries a run
opened. The library's answers are kept in the user's cache folder: a later
run of the same drawing opens none and draws and extracts the same, until a
file of the configuration changes; a damaged kept file costs a start, not
the run."""

import argparse
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
from dimension_fixture import with_shape_font, without_dimension_block  # noqa: E402

# Drawings with dimensions whose blocks the files carry.
WITH_BLOCKS = ["sample_2000_ascii.dxf", "sample_AC1014.dwg", "sample_2018.dwg"]
FONT_LIBRARY = "libfontconfig.so"


def opened_libraries(lumetra, drawing, work, cache=None, extra_env=None, out="out.csv"):
    """The loader's log of a run that extracts the drawing, its answers kept
    in the cache folder given (else in a fresh one)."""
    prefix = os.path.join(work, "ld")
    for old in glob.glob(prefix + ".*"):
        os.remove(old)
    if cache is None:
        cache = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=prefix, XDG_CACHE_HOME=cache, **(extra_env or {}))
    p = subprocess.run([lumetra, "/F", drawing, "/O", os.path.join(work, out)], env=env,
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


def picture(qerender, drawing, work, cache, extra_env, name):
    """qerender's picture of the drawing with the answers of that cache."""
    out = os.path.join(work, name)
    env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen", **extra_env)
    p = subprocess.run([qerender, drawing, "--png", out], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=600)
    if p.returncode != 0:
        sys.exit("qerender on %s failed (%d): %s" % (drawing, p.returncode, p.stderr.decode(errors="replace")))
    return out


def kept_answers(lumetra, qerender, fixture, work):
    """Failures of the answers kept between runs."""
    failures = []
    cache = os.path.join(work, "cache")
    # A configuration of the test's own, so that it can change: the system's
    # read through it.
    conf = os.path.join(work, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                '</fontconfig>\n')
    env = {"FONTCONFIG_FILE": conf}
    if FONT_LIBRARY not in opened_libraries(lumetra, fixture, work, cache, env, "cold.csv"):
        failures.append("kept answers: the first run opened no font library")
    if FONT_LIBRARY in opened_libraries(lumetra, fixture, work, cache, env, "warm.csv"):
        failures.append("kept answers: a second run of the same drawing opened the font library")
    if not filecmp.cmp(os.path.join(work, "cold.csv"), os.path.join(work, "warm.csv"), shallow=False):
        failures.append("kept answers: the second run extracted other rows")
    if qerender:
        # The fixture's dimension text drawn in the face the answers name.
        shutil.rmtree(cache)
        cold_picture = picture(qerender, fixture, work, cache, env, "cold.png")
        warm_picture = picture(qerender, fixture, work, cache, env, "warm.png")
        if not filecmp.cmp(cold_picture, warm_picture, shallow=False):
            failures.append("kept answers: the drawing looks different drawn with them")
    # A file of the configuration that changes drops every answer.
    with open(conf, "a") as f:
        f.write("<!-- changed -->\n")
    if FONT_LIBRARY not in opened_libraries(lumetra, fixture, work, cache, env, "changed.csv"):
        failures.append("kept answers: taken after the configuration changed")
    # A damaged file is refused: the library starts and the run goes on.
    for root, _, files in os.walk(cache):
        for name in files:
            with open(os.path.join(root, name), "r+b") as f:
                f.truncate(os.path.getsize(os.path.join(root, name)) // 2)
    if FONT_LIBRARY not in opened_libraries(lumetra, fixture, work, cache, env, "damaged.csv"):
        failures.append("kept answers: a damaged file was taken")
    if not filecmp.cmp(os.path.join(work, "cold.csv"), os.path.join(work, "damaged.csv"), shallow=False):
        failures.append("kept answers: the run past a damaged file extracted other rows")
    if FONT_LIBRARY in opened_libraries(lumetra, fixture, work, cache, env, "mended.csv"):
        failures.append("kept answers: the damaged file was not written anew")
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lumetra", required=True)
    ap.add_argument("--corpus", required=True, help="folder of the corpus drawings")
    ap.add_argument("--qerender", help="qerender, to compare pictures drawn with kept answers")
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
        failures += kept_answers(args.lumetra, args.qerender, fixture, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
