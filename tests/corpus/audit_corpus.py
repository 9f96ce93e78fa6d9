#!/usr/bin/env python3
"""The database audit and draw order over the corpus.

- The audit without repairs (qedump --audit-check) finds nothing of its own
  in any corpus drawing: no refused value, no broken ownership, no block
  inserting itself, no named object of the wrong class, and so the same
  for the twins of one document.
- After the audit with repairs (--audit), an audit without repairs finds
  nothing more.
- qedump --draworder lists the blocks that hold a draw-order table alike
  for a DWG file and its DXF twins (anonymous blocks, whose entities the
  writing program numbers anew in each file, are compared by class).
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

TIMEOUT = 300
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
# Value texts of the database audit's own findings.
OWN = re.compile(r"\| (.* - \S+|Owner Id .*|Duplicate ownership of reference .*|Reference to Block .* is cyclic|"
                 r"\S+ \(\S+\)|Audit Failed) \|")


def run(qedump, path, args):
    try:
        p = subprocess.run([qedump, path] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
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


def report(lines):
    out = []
    for line in lines:
        if line == "VERSION" or line.startswith("VERSION "):
            break
        out.append(line)
    return out


def check_audit(qedump, path):
    failures = []
    lines, err = run(qedump, path, ["--audit-check", "--summary"])
    if lines is None:
        return [path + ": " + err], None
    if lines is False:
        return [], None  # drawings the reader refuses are the corpus tests' business
    found = report(lines)
    own = [l for l in found if OWN.search(l)]
    if own:
        failures.append("%s: the audit finds %s" % (path, own[:5]))
    after, err = run(qedump, path, ["--audit", "--audit-check", "--summary"])
    if after is None:
        failures.append(path + ": " + err)
    elif after is not False:
        total = [l for l in report(after) if l.startswith("Total errors found during audit")]
        if total != ["Total errors found during audit 0, fixed 0"]:
            failures.append("%s: after the repairs the audit still finds %s" % (path, report(after)[:5]))
    return failures, own


def draw_order(qedump, path):
    lines, err = run(qedump, path, ["--draworder"])
    if not lines:
        return None
    blocks, name = {}, None
    for line in lines:
        if line.startswith("  BLOCK "):
            parts = line.split()
            name = parts[1] if parts[-1] == "sorted" else None
            if name:
                blocks[name] = []
        elif name and line.startswith("    "):
            cls, handle = line.split()
            blocks[name].append(cls if name.startswith("*U") else cls + " " + handle)
    return blocks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--corpus", required=True)
    args = ap.parse_args()
    drawings = os.path.join(args.corpus, "drawings")
    files = []
    for root, _, names in os.walk(drawings):
        files += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith((".dwg", ".dxf"))]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        audits = dict(zip(files, pool.map(lambda f: check_audit(args.qedump, f), files)))
        orders = dict(zip(files, pool.map(lambda f: draw_order(args.qedump, f), files)))
    sorted_files = 0
    for path in files:
        failures += audits[path][0]
        stem, ext = os.path.splitext(path)
        if ext.lower() == ".dxf" and stem.endswith("_ascii"):
            twin = stem[: -len("_ascii")] + "_binary.dxf"
            if twin in audits and audits[path][1] is not None and audits[twin][1] is not None:
                if audits[path][1] != audits[twin][1]:
                    failures.append("%s: its twins' audits differ" % path)
        if orders.get(path):
            sorted_files += 1
        if ext.lower() == ".dwg":
            for twin in (stem + "_ascii.dxf", stem + "_binary.dxf", stem + ".dxf"):
                if orders.get(path) is not None and orders.get(twin) is not None and orders[path] != orders[twin]:
                    failures.append("%s and %s: the draw orders differ" % (path, twin))
        elif ext.lower() == ".dxf" and stem.endswith("_ascii"):
            twin = stem[: -len("_ascii")] + "_binary.dxf"
            if orders.get(path) is not None and orders.get(twin) is not None and orders[path] != orders[twin]:
                failures.append("%s and %s: the draw orders differ" % (path, twin))
    if sorted_files < 15:
        failures.append("only %d drawings give a draw-order table" % sorted_files)
    for f in failures:
        print(f)
    print("%d drawings, %d with draw-order tables, %d failures" % (len(files), sorted_files, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
