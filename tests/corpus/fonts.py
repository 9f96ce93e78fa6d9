#!/usr/bin/env python3
"""qedump --fonts over the corpus: every text style gets a font line, and
each substitution warning appears at most once per run."""
import collections
import os

from corpus_runner import Check, manifest


def units(corpus):
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def run(session, corpus, unit, paths):
    drawing = paths[0]
    found = session.qedump(drawing, ["--fonts"])
    if found.code not in (0, 1):
        return [f"{drawing}: exit {found.code}: {found.err[-2000:]}"], 0
    if found.code != 0:
        return [], 0
    failures = []
    lines = found.out.splitlines()
    styles = [l for l in lines if l.startswith("  ") and not l.startswith("    ") and "FNTSUBST" not in l]
    fonts = [l for l in lines if l.startswith("    font ")]
    if len(styles) != len(fonts):
        failures.append(f"{drawing}: {len(styles)} styles, {len(fonts)} font lines")
    for text, count in collections.Counter(l for l in lines if "FNTSUBST" in l).items():
        if count > 1:
            failures.append(f"{drawing}: {text.strip()} x{count}")
    return failures, 1


def summary(listed):
    return [] if any(listed) else ["no drawing listed its fonts"]


CHECKS = [Check("corpus_fonts", units, run, summary)]
