#!/usr/bin/env python3
"""A drawing saved by the program of release 10 (line_r10.dwg) and its DXF
save (line_r10.dxf) dump alike, as the corpus twins check compares a DWG
file with its DXF twin. Beside the corpus's known differences, the DXF
save of that release has no $PSLTSCALE: it keeps the new drawing's value,
while the reader of the drawing sets it off for releases before paper
space."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "corpus"))
import corpus_runner  # noqa: E402
import twins  # noqa: E402

OWN_RULES = ["line_r10.dwg\t^(  \\$PSLTSCALE = |sysvar PSLTSCALE )(?P<apart>[01])$"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    args = ap.parse_args()
    known = twins.load_known(twins.KNOWN)
    for rule in OWN_RULES:
        glob, _, pattern = rule.partition("\t")
        known.append((glob, (twins.re.compile(pattern), None, rule)))
    session = corpus_runner.Session(qedump=args.qedump)
    try:
        used = set()
        pair = ("dwg", os.path.join(HERE, "line_r10.dwg"), os.path.join(HERE, "line_r10.dxf"))
        problem = twins.check(session, HERE, known, pair, used)
        if problem == "skip":
            problem = "line_r10.dwg does not load: " + session.qedump(pair[1]).err.strip()[-300:]
    finally:
        session.close()
    failures = [problem] if problem else []
    failures += ["rule explains nothing: " + rule for rule in OWN_RULES if rule not in used]
    if failures:
        sys.exit("\n".join(failures))
    print("line_r10.dwg dumps as its DXF twin")


if __name__ == "__main__":
    main()
