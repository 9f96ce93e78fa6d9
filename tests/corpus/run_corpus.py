#!/usr/bin/env python3
"""lumetra over every drawing of the corpus.

corpus_clean   every drawing loads or fails cleanly: exit status 0 or 1, no
               signal, no sanitizer report, no hang; a DXF drawing loads
               with an empty stderr but for the lines clean_known.txt lists
               with their reasons.
corpus_tables  the extracted tables equal the expected files (line ends aside).
"""
import csv
import fnmatch
import os
import re
import subprocess
import sys
import tempfile

from corpus_runner import Check, manifest


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").replace("\r\n", "\n").split("\n")


KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clean_known.txt")


def known_lines():
    """(file glob, pattern) of the stderr lines a clean DXF load may give."""
    rules = []
    with open(KNOWN, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            glob, _, pattern = line.partition("\t")
            rules.append((glob, re.compile(pattern)))
    return rules


def check_clean(session, corpus, row, work):
    # The same command line as the tables' "all attributes" run: one run
    # serves both.
    out = os.path.join(work, "all.csv")
    code, _, err = session.lumetra(["/F", os.path.join(corpus, row["drawing"]), "/O", out], out)
    if code is None:
        return err
    if code not in (0, 1):
        return "exit status %d\n%s" % (code, err[-2000:])
    name = os.path.basename(row["drawing"])
    if name.lower().endswith(".dxf"):
        rules = [p for g, p in known_lines() if fnmatch.fnmatch(name, g)]
        unknown = [l for l in err.splitlines() if l.strip() and not any(p.search(l) for p in rules)]
        if unknown:
            return "stderr of the load:\n  " + "\n  ".join(unknown[:20])
    return None


def compare(got_path, want_path, label):
    if not os.path.exists(got_path):
        return "%s: no output written" % label
    got, want = read_lines(got_path), read_lines(want_path)
    if got != want:
        return "%s differs:\n  got  %r\n  want %r" % (label, got[:6], want[:6])
    return None


XLS_CELLS = """
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_name("Attribute")
for r in range(sheet.nrows):
    print("\\x1f".join("%s" % sheet.cell_value(r, c) for c in range(sheet.ncols)))
"""


def xlrd_python():
    for candidate in (sys.executable, "/usr/bin/python3"):
        try:
            if subprocess.run([candidate, "-c", "import xlrd"], capture_output=True).returncode == 0:
                return candidate
        except OSError:
            pass
    return None


XLRD = xlrd_python()


def compare_xls(xls_path, want_csv):
    """The spreadsheet holds the cells of the expected CSV table."""
    if XLRD is None:
        return None
    if not os.path.exists(xls_path):
        return "XLS run: no output written"
    p = subprocess.run([XLRD, "-c", XLS_CELLS, xls_path], capture_output=True)
    if p.returncode != 0:
        return "XLS run: unreadable: %s" % p.stderr.decode("utf-8", "replace")[-500:]
    # The spreadsheet writer inserts an empty value as a single blank.
    got = [[c if c != " " else "" for c in line.split("\x1f")] for line in p.stdout.decode("utf-8").splitlines()]
    with open(want_csv, newline="", encoding="utf-8", errors="replace") as f:
        want = [r for r in csv.reader(f)]
    width = max([len(r) for r in got + want] or [0])
    pad = lambda rows: [r + [""] * (width - len(r)) for r in rows]
    if pad(got) != pad(want):
        return "XLS run differs:\n  got  %r\n  want %r" % (got[:4], want[:4])
    return None


def check_tables(session, corpus, row, work):
    drawing = os.path.join(corpus, row["drawing"])
    lenient = not row["in scope"].startswith("yes")
    problems = []
    all_file = row["all attributes (no project)"]
    if all_file not in ("-", ""):
        out = os.path.join(work, "all.csv")
        code, _, err = session.lumetra(["/F", drawing, "/O", out], out)
        if code is None:
            return "no clean run: %s" % err[-2000:]
        if lenient and code != 0:
            if os.path.exists(out):
                problems.append("failed run left an output file")
        elif all_file == "none":
            if os.path.exists(out):
                problems.append("an output was written for a drawing without attributes")
        else:
            p = compare(out, os.path.join(corpus, all_file), "all attributes")
            if p:
                problems.append(p + ("\n" + err[-1000:] if err else ""))
    proj = row["project"]
    if proj not in ("-", ""):
        out = os.path.join(work, "proj.csv")
        code, _, err = session.lumetra(["/F", drawing, "/O", out, "/C", os.path.join(corpus, proj), "/T", "CSV"], out)
        if code is None:
            return "no clean run: %s" % err[-2000:]
        if not (lenient and code != 0):
            p = compare(out, os.path.join(corpus, row["project run (CSV)"]), "project run")
            if p:
                problems.append(p)
        xls = os.path.join(work, "proj.xls")
        code, _, err = session.lumetra(["/F", drawing, "/O", xls, "/C", os.path.join(corpus, proj), "/T", "XLS"], xls)
        if code is None:
            return "no clean run: %s" % err[-2000:]
        if not (lenient and code != 0):
            p = compare_xls(xls, os.path.join(corpus, row["project run (CSV)"]))
            if p:
                problems.append(p)
    return "\n".join(problems) or None


def rows(corpus):
    return [(row["drawing"], [os.path.join(corpus, row["drawing"])]) for row in manifest(corpus)]


def by_row(check):
    def run(session, corpus, unit, paths):
        row = next(r for r in manifest(corpus) if r["drawing"] == unit)
        with tempfile.TemporaryDirectory() as work:
            problem = check(session, corpus, row, work)
        return [problem] if problem else []
    return run


CHECKS = [Check("corpus_clean", rows, by_row(check_clean)),
          Check("corpus_tables", rows, by_row(check_tables))]
