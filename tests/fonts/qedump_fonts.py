#!/usr/bin/env python3
"""qedump --fonts over the corpus: every text style gets a font line, and
each substitution warning appears at most once per run."""
import argparse
import collections
import pathlib
import subprocess
import sys

ap = argparse.ArgumentParser()
ap.add_argument("--qedump", required=True)
ap.add_argument("--corpus", required=True)
args = ap.parse_args()

failures = []
checked = 0
for line in (pathlib.Path(args.corpus) / "MANIFEST.tsv").read_text().splitlines()[1:]:
    drawing = pathlib.Path(args.corpus) / line.split("\t")[0]
    run = subprocess.run([args.qedump, str(drawing), "--fonts"], capture_output=True, text=True, timeout=120)
    if run.returncode not in (0, 1) or "Sanitizer" in run.stderr:
        failures.append(f"{drawing}: exit {run.returncode}")
        continue
    if run.returncode != 0:
        continue
    lines = run.stdout.splitlines()
    styles = [l for l in lines if l.startswith("  ") and not l.startswith("    ") and "FNTSUBST" not in l]
    fonts = [l for l in lines if l.startswith("    font ")]
    if len(styles) != len(fonts):
        failures.append(f"{drawing}: {len(styles)} styles, {len(fonts)} font lines")
    for text, count in collections.Counter(l for l in lines if "FNTSUBST" in l).items():
        if count > 1:
            failures.append(f"{drawing}: {text.strip()} x{count}")
    checked += 1

print(f"{checked} drawings listed")
for f in failures:
    print(f)
sys.exit(1 if failures or checked == 0 else 0)
