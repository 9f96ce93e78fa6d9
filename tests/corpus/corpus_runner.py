#!/usr/bin/env python3
"""One runner for every check over the corpus of real drawings.

The drawings are split into groups (the files of one document: its DWG
file and its ASCII and binary DXF twins; a check that compares documents
with each other gets a group of its own), and ctest runs one test per group,
side by side. A group's test loads each of its drawings once, in one
`qedump --batch` process, and runs every check on it; every lumetra command
line is run once (the clean-load check and the tables check share theirs).
Each result line names its check: "PASS corpus_twins <unit>" or
"FAIL corpus_twins <unit>: <what differs>". The ctest test of each check's
own name (corpus_tables, corpus_twins, ...) runs after the groups and fails
when any group failed that check, so a fault is reported under the check's
name; run alone (ctest -R corpus_twins) it runs that check itself.

Adding a check: write a module in this folder with a CHECKS list of
Check(name, units, run[, summary]) and add the module's name to MODULES
below. `units(corpus)` gives (unit name, [drawing paths]) pairs; `run(session,
corpus, unit_name, paths)` gives a list of failure texts, or (failures, data)
where `summary(list of data)` turns the data of all units into failures of the
whole corpus. Reach the programs through the session (session.qedump,
session.lumetra, session.run), never through a process of your own, so that
the drawings stay loaded once. Then re-run cmake: the groups are made at
configure time.
"""
import argparse
import collections
import csv
import importlib
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

MODULES = ["run_corpus", "twins", "explode", "audit_corpus", "fonts", "hatches", "roundtrip", "r12_roundtrip",
           "recover_corpus", "acis", "solids", "mleaders", "draws", "dimensions", "objects", "extents", "traits", "spatial", "clipping", "picking",
           "metafiles", "linetypes", "legacy_entities", "plotting", "pictures", "viewports", "annotative",
           "partial_load"]
TIMEOUT = 300
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")

Check = collections.namedtuple("Check", "name units run summary", defaults=(None,))

# The large samples of the releases 2004 to 2013 take most of the corpus's
# time under the sanitizers. Outside the long sweeps (LUMETRA_LONG_SWEEPS=1,
# `make long-tests`) they run only the checks that guard reading (no crash,
# hang or sanitizer report, damaged copies recovered, the solids' model
# data), their tables and twins: every other check still meets each release
# and format in the small samples (sample_2000 to sample_2018), and the
# large checks of its own in sample_AC1015, which runs every check. The
# damaged copies a check makes of a large sample guard reading too, and
# stay.
GATE_SHORT_GROUPS = {"sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027"}
GATE_SHORT_CHECKS = {"corpus_clean", "corpus_tables", "corpus_twins", "corpus_recover", "corpus_acis",
                     "corpus_mleaders"}
GATE_SHORT_UNITS = {"corpus_roundtrip": ("broken ",)}


def long_sweeps():
    value = os.environ.get("LUMETRA_LONG_SWEEPS", "")
    return value not in ("", "0")


def manifest(corpus):
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def sanitizer_report(err):
    return any(m in err for m in SANITIZER_MARKS)


class Result(collections.namedtuple("Result", "code out err")):
    """A run: code None when it crashed, hung or the sanitizers spoke (err
    says which), else the exit status; out and err as text."""

    @property
    def lines(self):
        return self.out.split("\n")


class Session:
    """The programs of one group's run: a qedump --batch process that keeps
    its drawings loaded, and memories of every run so far."""

    def __init__(self, qedump=None, lumetra=None, writer=None, acisdump=None, render=None, results=None):
        self.qedump_exe, self.lumetra_exe, self.writer = qedump, lumetra, writer
        self.acisdump = acisdump
        # The picture tool, and where checks keep what they make for people.
        self.render, self.results = render, results
        self.scratch = tempfile.mkdtemp(prefix="corpus_runner_")
        self.process = None
        self.dumps = {}
        self.runs = {}
        self.requests = 0

    def close(self):
        if self.process:
            self.process.stdin.close()
            self.process.wait()
            self.process = None
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _start(self):
        self.process = subprocess.Popen([self.qedump_exe, "--batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def _stop(self):
        self.process.kill()
        self.process.wait()
        self.process = None

    def qedump(self, path, args=()):
        """qedump PATH ARGS, once per session for each argument list."""
        key = (os.path.abspath(path), tuple(args))
        if key not in self.dumps:
            self.dumps[key] = self._batch(key[0], list(args))
        return self.dumps[key]

    def _batch(self, path, args):
        if any("\t" in a or "\n" in a for a in [path] + args):
            raise ValueError("tab or newline in a qedump argument")
        if self.process is None:
            self._start()
        self.requests += 1
        out = os.path.join(self.scratch, "out%d" % self.requests)
        err = os.path.join(self.scratch, "err%d" % self.requests)
        self.process.stdin.write("\t".join([out, err, path] + args) + "\n")
        ready, _, _ = select.select([self.process.stdout], [], [], TIMEOUT)
        answer = self.process.stdout.readline() if ready else None
        text = lambda p: open(p, "rb").read().decode("utf-8", "replace") if os.path.exists(p) else ""
        if answer is None:
            self._stop()
            return Result(None, text(out), "timed out after %ds" % TIMEOUT)
        if not answer:
            code = self.process.wait()
            self.process = None
            return Result(None, text(out), "qedump died (%d)\n%s" % (code, text(err)[-4000:]))
        result = Result(int(answer), text(out), text(err))
        for p in (out, err):
            os.unlink(p)
        if sanitizer_report(result.err):
            return Result(None, result.out, "sanitizer report\n" + result.err[-4000:])
        return result

    def lumetra(self, args, output=None):
        """lumetra ARGS, once per session for each command line; the table
        it writes to `output` (an argument) is copied there for each caller."""
        return self.run([self.lumetra_exe] + list(args), output)

    def run(self, argv, output=None):
        """A program run with its output file, once per session."""
        key = tuple(a if a != output else "<out>" + os.path.splitext(output)[1] for a in argv)
        if key not in self.runs:
            kept = None
            if output:
                kept = os.path.join(self.scratch, "run%d%s" % (len(self.runs), os.path.splitext(output)[1]))
                argv = [a if a != output else kept for a in argv]
            try:
                p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
                err = p.stderr.decode("utf-8", "replace")
                if sanitizer_report(err):
                    result = Result(None, "", "sanitizer report\n" + err[-4000:])
                elif p.returncode < 0:
                    result = Result(None, "", "signal %d\n%s" % (-p.returncode, err[-2000:]))
                else:
                    result = Result(p.returncode, p.stdout.decode("utf-8", "replace"), err)
            except subprocess.TimeoutExpired:
                result = Result(None, "", "timed out after %ds" % TIMEOUT)
            self.runs[key] = (result, kept)
        result, kept = self.runs[key]
        if output:
            if os.path.exists(output):
                os.unlink(output)
            if kept and os.path.exists(kept):
                shutil.copyfile(kept, output)
        return result


def twin_dumps(session, paths, args):
    """Each twin's qedump lines under args, and None; or None and the result
    a check gives at once when a drawing could not be compared."""
    dumps = []
    for path in paths:
        found = session.qedump(path, args)
        if found.code is None:
            return None, ([f"{path}: {found.err[-2000:]}"], 0)
        if found.code != 0:
            # A drawing the engine refuses has nothing to compare.
            return None, ([], 0)
        dumps.append(found.lines)
    return dumps, None


def load_checks():
    checks = []
    for name in MODULES:
        checks += importlib.import_module(name).CHECKS
    return checks


def family(corpus, path):
    """The document a drawing is a file of: its folder and its stem without
    the _ascii/_binary of DXF twins."""
    rel = os.path.relpath(path, os.path.join(corpus, "drawings"))
    stem = os.path.splitext(rel)[0]
    for suffix in ("_ascii", "_binary"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
    return stem.replace(os.sep, "/")


def plan(corpus, checks):
    """{group: [(check, unit name, paths)]}, groups in a stable order."""
    groups = collections.defaultdict(list)
    whole = long_sweeps()
    for check in checks:
        for unit, paths in check.units(corpus):
            families = {family(corpus, p) for p in paths}
            group = families.pop() if len(families) == 1 else check.name
            if (whole or group not in GATE_SHORT_GROUPS or check.name in GATE_SHORT_CHECKS
                    or unit.startswith(GATE_SHORT_UNITS.get(check.name, ()))):
                groups[group].append((check, unit, paths))
    return dict(sorted(groups.items()))


def run_units(session, corpus, units, out):
    """Runs the units; prints a line per unit; gives {check: [(unit, failures, data)]}."""
    results = collections.defaultdict(list)
    # The units of one drawing follow each other, so that it stays loaded.
    for check, unit, paths in sorted(units, key=lambda u: (u[2], u[0].name)):
        try:
            found = check.run(session, corpus, unit, paths)
        except Exception as error:  # a check's own fault fails that check only
            found = ["%s: %s" % (type(error).__name__, error)]
        failures, data = found if isinstance(found, tuple) else (found, None)
        results[check.name].append((unit, failures, data))
        if failures:
            print("FAIL %s %s: %s" % (check.name, unit, "\n    ".join(failures)), file=out)
        else:
            print("PASS %s %s" % (check.name, unit), file=out)
        out.flush()
    return results


def stamp(args):
    """What results depend on: the programs' and the scripts' times, and
    whether the sweeps run whole (a group run in the gate holds only part of
    a large sample's checks, which a check's verdict in a long run must not
    take for all of them)."""
    files = [args.qedump, args.lumetra, args.writer] + ([args.acisdump] if args.acisdump else []) + \
        ([args.render] if args.render else []) + [os.path.join(HERE, m + ".py") for m in MODULES]
    return [os.path.getmtime(f) if f and os.path.exists(f) else 0 for f in files] + [long_sweeps()]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--qedump")
    ap.add_argument("--lumetra")
    ap.add_argument("--writer")
    ap.add_argument("--acisdump")
    ap.add_argument("--render", help="qerender, for the checks of pictures")
    ap.add_argument("--results", help="folder of the groups' results")
    ap.add_argument("--list-groups", action="store_true", help="print the groups, one a line")
    ap.add_argument("--group", action="append", default=[], help="run the checks of these groups")
    ap.add_argument("--check", help="with --group: only this check; alone: the check's verdict over all groups")
    args = ap.parse_args()
    checks = load_checks()
    groups = plan(args.corpus, checks)
    if args.list_groups:
        for group in groups:
            print(group)
        return 0
    now = stamp(args)
    session = Session(args.qedump, args.lumetra, args.writer, args.acisdump, args.render, args.results)
    try:
        if args.group:
            failed = False
            for group in args.group:
                units = [u for u in groups.get(group, []) if not args.check or u[0].name == args.check]
                if not units and not args.check:
                    print("no group %s" % group)
                    return 1
                started = time.time()
                saved = os.path.join(args.results or "", group.replace("/", "__") + ".json")
                if args.results and not args.check and os.path.exists(saved):
                    os.unlink(saved)  # no verdict of an earlier run outlives this one
                results = run_units(session, args.corpus, units, sys.stdout)
                failed = failed or any(f for r in results.values() for _, f, _ in r)
                if args.results and not args.check:
                    os.makedirs(args.results, exist_ok=True)
                    with open(saved, "w") as f:
                        json.dump({"stamp": now, "results": results}, f)
                print("%s: %d units in %.0fs" % (group, len(units), time.time() - started))
            return 1 if failed else 0
        # One check's verdict: the groups' results where they are current,
        # the check run here where they are not.
        check = next((c for c in checks if c.name == args.check), None)
        if check is None:
            print("no check %s" % args.check)
            return 1
        outcomes, ran = [], 0
        for group, units in groups.items():
            units = [u for u in units if u[0] is check]
            if not units:
                continue
            saved = None
            path = os.path.join(args.results or "", group.replace("/", "__") + ".json")
            if args.results and os.path.exists(path):
                with open(path) as f:
                    saved = json.load(f)
                if saved["stamp"] != now:
                    saved = None
            if saved is None:
                ran += len(units)
                outcomes += run_units(session, args.corpus, units, open(os.devnull, "w"))[check.name]
            else:
                outcomes += [tuple(r) for r in saved["results"].get(check.name, [])]
        failures = 0
        for unit, found, _ in outcomes:
            failures += bool(found)
            print(("FAIL %s %s: %s" % (check.name, unit, "\n    ".join(found))) if found
                  else "PASS %s %s" % (check.name, unit))
        if check.summary:
            for text in check.summary([data for _, _, data in outcomes]):
                failures += 1
                print("FAIL %s: %s" % (check.name, text))
        print("%s: %d units (%d run here), %d failed" % (check.name, len(outcomes), ran, failures))
        return 1 if failures or not outcomes else 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
