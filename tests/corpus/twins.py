#!/usr/bin/env python3
"""Compares the dumps of drawings that are one document saved twice.

The ASCII and binary DXF files of one document dump alike, line for line.
A DWG file and the ASCII DXF of the same document dump alike in the
header, tables, blocks with their entities (class, layer, colour,
lineweight, texts, attributes), layouts, the named-objects tree with the
items of its xrecords, and summary information; and so do the values of
every system variable by name (qedump --sysvars). Where the writing program
put different data into the two files, the line is listed in
twins_known.txt: "<pair glob> TAB <regular expression of the line>".
"""
import argparse
import concurrent.futures
import difflib
import fnmatch
import os
import re
import subprocess
import sys

TIMEOUT = 300
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def find_pairs(drawings):
    pairs = []
    for root, _, files in os.walk(drawings):
        names = set(files)
        for name in sorted(files):
            stem, ext = os.path.splitext(name)
            if ext.lower() == ".dwg":
                for twin in (stem + "_ascii.dxf", stem + ".dxf"):
                    if twin in names:
                        pairs.append(("dwg", os.path.join(root, name), os.path.join(root, twin)))
                        break
            elif stem.endswith("_ascii") and ext.lower() == ".dxf":
                twin = stem[: -len("_ascii")] + "_binary.dxf"
                if twin in names:
                    pairs.append(("dxf", os.path.join(root, name), os.path.join(root, twin)))
    return pairs


def dump(qedump, path, args):
    try:
        p = subprocess.run([qedump, path] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    err = p.stderr.decode("utf-8", "replace")
    if any(m in err for m in SANITIZER_MARKS):
        return None, "sanitizer report\n" + err[-3000:]
    if p.returncode < 0:
        return None, "signal %d" % -p.returncode
    if p.returncode != 0:
        return False, err.strip()
    return p.stdout.decode("utf-8", "replace").split("\n"), err


NUMBERED = re.compile(r"^( +)[0-9]{8,}( .*)$")


def canonical(lines):
    """Entries of data-storage dictionaries are named by numbers the writing
    program made up at each save: they are compared by content, in content
    order."""
    out, i = [], 0
    while i < len(lines):
        m = NUMBERED.match(lines[i])
        if not m:
            out.append(lines[i])
            i += 1
            continue
        indent = len(m.group(1))
        chunks = []
        while i < len(lines):
            m = NUMBERED.match(lines[i])
            if not m or len(m.group(1)) != indent:
                break
            chunk = [m.group(1) + "#" + m.group(2)]
            i += 1
            while i < len(lines) and len(lines[i]) - len(lines[i].lstrip(" ")) > indent:
                chunk.append(lines[i])
                i += 1
            chunks.append(chunk)
        for chunk in sorted(chunks):
            out.extend(chunk)
    return out


def load_known(path):
    known = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            glob, _, pattern = line.partition("\t")
            known.append((glob, re.compile(pattern)))
    return known


def check(qedump, corpus, known, pair):
    kind, first, second = pair
    label = os.path.relpath(first, corpus) + " ~ " + os.path.relpath(second, corpus)
    args = [] if kind == "dxf" else ["--no-groups"]
    a, err_a = dump(qedump, first, args)
    b, err_b = dump(qedump, second, args)
    if a is None or b is None:
        return label + ": " + (err_a if a is None else err_b)
    if a is False:
        # A drawing the engine refuses (a newer release) has nothing to
        # compare; its twin must load.
        return "skip" if b is not False else label + ": neither loads: " + err_b
    if b is False:
        return label + ": the twin does not load: " + err_b
    # The values every system variable has by name, compared alike.
    sa, err_a = dump(qedump, first, ["--sysvars"])
    sb, err_b = dump(qedump, second, ["--sysvars"])
    if not sa or not sb:
        return label + ": --sysvars: " + (err_a if not sa else err_b)
    a = canonical(a) + ["sysvar " + line for line in sa if line]
    b = canonical(b) + ["sysvar " + line for line in sb if line]
    name = os.path.basename(first)
    rules = [r for g, r in known if fnmatch.fnmatch(name, g)]
    bad = []
    for line in difflib.unified_diff(a, b, lineterm="", n=0):
        if line.startswith(("---", "+++", "@@")):
            continue
        text = line[1:]
        if any(r.search(text) for r in rules):
            continue
        bad.append(line)
    if bad:
        return label + ": %d lines differ\n    " % len(bad) + "\n    ".join(bad[:25])
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--known", default=os.path.join(os.path.dirname(__file__), "twins_known.txt"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    known = load_known(args.known)
    pairs = find_pairs(os.path.join(args.corpus, "drawings"))
    if not pairs:
        print("no twins found under", args.corpus)
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda p: check(args.qedump, args.corpus, known, p), pairs))
    failures = [r for r in results if r and r != "skip"]
    for f in failures:
        print("FAIL", f)
    print("%d pairs, %d compared, %d differ" % (len(pairs), len(pairs) - results.count("skip"), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
