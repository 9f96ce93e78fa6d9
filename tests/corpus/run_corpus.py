#!/usr/bin/env python3
"""Runs lumetra over every drawing of the corpus.

--mode clean   every drawing loads or fails cleanly: exit status 0 or 1, no
               signal, no sanitizer report, no hang.
--mode tables  the extracted tables equal the expected files (line ends aside).
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

TIMEOUT = 300
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def run(cmd):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timed out after %ds" % TIMEOUT
    return p.returncode, p.stderr.decode("utf-8", "replace")


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").replace("\r\n", "\n").split("\n")


def check_clean(exe, corpus, row, work):
    out = os.path.join(work, "out.csv")
    code, err = run([exe, "/F", os.path.join(corpus, row["drawing"]), "/O", out])
    if code is None:
        return err
    if code < 0 or code not in (0, 1):
        return "exit status %d\n%s" % (code, err[-2000:])
    if any(m in err for m in SANITIZER_MARKS):
        return "sanitizer report\n" + err[-4000:]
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


def check_tables(exe, corpus, row, work):
    drawing = os.path.join(corpus, row["drawing"])
    lenient = not row["in scope"].startswith("yes")
    problems = []
    all_file = row["all attributes (no project)"]
    if all_file not in ("-", ""):
        out = os.path.join(work, "all.csv")
        code, err = run([exe, "/F", drawing, "/O", out])
        if code is None or any(m in err for m in SANITIZER_MARKS):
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
        code, err = run([exe, "/F", drawing, "/O", out, "/C", os.path.join(corpus, proj), "/T", "CSV"])
        if code is None or any(m in err for m in SANITIZER_MARKS):
            return "no clean run: %s" % err[-2000:]
        if not (lenient and code != 0):
            p = compare(out, os.path.join(corpus, row["project run (CSV)"]), "project run")
            if p:
                problems.append(p)
        xls = os.path.join(work, "proj.xls")
        code, err = run([exe, "/F", drawing, "/O", xls, "/C", os.path.join(corpus, proj), "/T", "XLS"])
        if code is None or any(m in err for m in SANITIZER_MARKS):
            return "no clean run: %s" % err[-2000:]
        if not (lenient and code != 0):
            p = compare_xls(xls, os.path.join(corpus, row["project run (CSV)"]))
            if p:
                problems.append(p)
    return "\n".join(problems) or None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lumetra", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--mode", choices=("clean", "tables"), default="clean")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    with open(os.path.join(args.corpus, "MANIFEST.tsv"), newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    check = check_clean if args.mode == "clean" else check_tables

    def one(row):
        with tempfile.TemporaryDirectory() as work:
            return row["drawing"], check(args.lumetra, args.corpus, row, work)

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, problem in pool.map(one, rows):
            if problem:
                failures += 1
                print("FAIL %s: %s" % (name, problem))
    print("%d drawings, %d failed" % (len(rows), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
