#!/usr/bin/env python3
"""A partial read finished at once gives the drawing a whole read gives.

qedump --partial reads each DWG drawing of the corpus with its objects left
on file, then finishes the load; the dump must be that of a whole read line
for line, and a drawing the reader refuses must be refused alike. Both are
read anew: a drawing the batch keeps may have been changed by an earlier run
(solids parsed and written anew).
"""
import os

from corpus_runner import Check
from twins import dump


def units(corpus):
    out = []
    for root, _, names in os.walk(os.path.join(corpus, "drawings")):
        for n in sorted(names):
            if n.lower().endswith(".dwg"):
                path = os.path.join(root, n)
                out.append((os.path.relpath(path, os.path.join(corpus, "drawings")), [path]))
    return sorted(out)


def run(session, corpus, unit, paths):
    failures = []
    for path in paths:
        whole, err = dump(session, path, ["--fresh"])
        partial, err2 = dump(session, path, ["--partial"])
        if whole is None or partial is None:
            failures.append("%s: %s" % (path, err if whole is None else err2))
        elif whole is False or partial is False:
            if whole is not partial or err != err2:
                failures.append("%s: one read refuses it (%r against %r)" % (path, err, err2))
        elif whole != partial:
            changed = [(a, b) for a, b in zip(whole, partial) if a != b][:3]
            failures.append("%s: the finished partial read dumps differently (%d against %d lines; %s)"
                            % (path, len(whole), len(partial), changed))
    return failures


CHECKS = [Check("corpus_partial", units, run)]
