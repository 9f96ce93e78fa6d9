#!/usr/bin/env python3
"""Speed and memory of lumetra and qedump against their budgets.

Instructions are counted with callgrind (deterministic on a shared machine);
wall time is the median of five runs; peak memory is the child's maximum
resident set. A second table shows how time and memory grow with size."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from dimension_fixture import with_shape_font, without_dimension_block

HERE = os.path.dirname(os.path.abspath(__file__))
M = 1_000_000

# Instructions each run may cost (None: measured, no budget).
# Instructions of the graphics system's start a batch run may spend: none.
GS_START = "QeGsModuleObject::startModule"
# A corpus drawing with the block name of its first dimension taken out.
FONT_FIXTURE_SOURCE = "sample_2000_ascii.dxf"
FONT_FIXTURE = "sample_2000_ascii_dimension_without_block.dxf"
# The same in a shape font no folder has: the fonts folder is listed, the
# system's font configuration not started.
SHAPE_FONT_FIXTURE = "sample_2000_ascii_dimension_without_block_shape_font.dxf"
INSTRUCTION_BUDGETS = {
    "usage": 1 * M,
    # Measured 1.32 M; main at ff3ee9c5 1.39 M (start 0.84, stop 0.56, in /?).
    "engine": 1.35 * M,
    # A whole run on the smallest drawing: start, read, table, stop.
    "surfaces_2013.dwg": 4 * M,
    # Release 13-15: the figures of their present load, the restores that
    # cannot report left to the first open, with the budgets before that
    # beside them; the aim is lower (sample_AC1014 16.6, sample_R14 10.1,
    # sample_MLeader_AC1014 5.0, sample_AC1015 17.9, sample_2000 9.6,
    # color_sample_AC1015 4.6).
    "sample_2000.dwg": 14.6 * M,  # was 15.8
    "sample_AC1014.dwg": 32.2 * M,  # was 34.0
    "sample_R14.dwg": 17.8 * M,  # was 19.1
    "sample_MLeader_AC1014.dwg": 8.4 * M,  # was 9.6
    "sample_AC1015.dwg": 27.9 * M,  # was 29.4
    "color_sample_AC1015.dwg": 7.0 * M,  # was 8.2
    "sample_AC1021.dwg": 110 * M,
    "sample_AC1027.dwg": 60 * M,
    # Main at 11a52abd: 63.4 M; after the DXF reader's work 56.5 M.
    "sample_AC1015_ascii.dxf": 57 * M,
    "sample_AC1015_binary.dxf": 40 * M,
    "sample_AC1009_ascii.dxf": 60 * M,
    # A dimension whose block the load builds: the drawing itself and 2.5 M,
    # the font configuration's answers kept by an earlier run (its first run
    # is measured on a line of its own, without a budget).
    FONT_FIXTURE: 33 * M,
    SHAPE_FONT_FIXTURE: 33 * M,
    "generated_10MB.dxf": 1200 * M,
}
# The figures of main before the present speed work (82f4ef5e, callgrind
# instructions; the peak of the large drawing), quoted on each budget's line.
MAIN_BEFORE = {
    "usage": 2.9 * M,
    "engine": 2.3 * M,
    "surfaces_2013.dwg": 7.9 * M,
    "sample_2000.dwg": 21.0 * M,
    "sample_AC1015.dwg": 38.9 * M,
    "sample_AC1021.dwg": 61.0 * M,
    "sample_AC1027.dwg": 35.5 * M,
    # Main at 11a52abd, before the DXF reader's work on the text form.
    "sample_AC1015_ascii.dxf": 63.4 * M,
    "sample_AC1015_binary.dxf": 64.0 * M,
    "sample_AC1009_ascii.dxf": 88.9 * M,
    # Release 13-15 drawings: main at 378af240.
    "sample_AC1014.dwg": 36.5 * M,
    "sample_R14.dwg": 19.3 * M,
    "sample_MLeader_AC1014.dwg": 9.8 * M,
    "color_sample_AC1015.dwg": 8.4 * M,
    # The two font fixtures: main at 907b2ee2.
    FONT_FIXTURE: 59.2 * M,
    SHAPE_FONT_FIXTURE: 57.8 * M,
    "generated_10MB.dxf": 1964.3 * M,
}
# The peaks of the generated drawings: main at 11a52abd, its program read
# from disk as below.
MAIN_BEFORE_PEAK = {"generated_10MB.dxf": 47.5 * M, "generated_100MB.dxf": 258.0 * M}
CORPUS_DWGS = ["surfaces/surfaces_2013.dwg", "sample_2000.dwg", "sample_AC1014.dwg", "sample_AC1015.dwg",
               "sample_R14.dwg", "multileader/sample_MLeader_AC1014.dwg", "color_samples/color_sample_AC1015.dwg",
               "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg", "sample_AC1027.dwg",
               "sample_AC1032.dwg"]
CORPUS_DXFS = ["sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf", "sample_AC1009_ascii.dxf",
               # Builds the 24 standard visual styles after its load.
               "sample_R12_ascii.dxf",
               # Beside the font fixture made from it.
               FONT_FIXTURE_SOURCE]
# Peak memory: the large drawing within a multiple of its size, the small one
# within a figure of its own (the program's own pages weigh more there).
MEMORY_FACTOR = 2.45
SMALL_MEMORY_BUDGET = 40 * M
GROWTH_SLACK = 1.1         # ten times the file, at most eleven times the time and the memory
RUNS = 5
TIMEOUT = 1800


def run_measured(argv):
    """Runs once; returns (seconds, peak bytes, exit status). The peak comes
    from /usr/bin/time: a child of this (larger) process would inherit its
    high-water mark across exec."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.monotonic()
        try:
            proc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name] + argv,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return float("inf"), 0, -1
        seconds = time.monotonic() - start
        text = open(rss.name).read().split()
        peak = int(text[-1]) * 1024 if text and text[-1].isdigit() else 0
    return seconds, peak, proc.returncode


def read_from_disk(program):
    """Drops the system's cached pages of a program so that its next run maps
    them as read from disk. The pages a linker's large writes leave behind are
    mapped in larger pieces: the same program then shows about 4 MB more of its
    code resident, a figure of how it was built and not of what it does."""
    fd = os.open(program, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def wall_and_memory(argv, runs=RUNS):
    times, peaks, codes = [], [], set()
    for _ in range(runs):
        seconds, peak, code = run_measured(argv)
        times.append(seconds)
        peaks.append(peak)
        codes.add(code)
        if seconds == float("inf"):
            break
    return statistics.median(times), max(peaks), codes


def callgrind(argv, workdir, functions=()):
    """Instructions of a run, and the inclusive cost of some functions."""
    out = os.path.join(workdir, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=TIMEOUT * 4)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    total = int(m.group(1)) if m else None
    inclusive = {}
    if functions and os.path.exists(out):
        text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        for name in functions:
            best = 0
            for line in text.splitlines():
                if re.search(r":%s\(" % re.escape(name), line):
                    n = int(line.split()[0].replace(",", ""))
                    best = max(best, n)
            inclusive[name] = best
    if os.path.exists(out):
        os.remove(out)
    return total, inclusive


def verdict(value, budget):
    if budget is None or value is None:
        return "-"
    return "holds" if value <= budget else "over"


def fmt_m(n):
    return "-" if n is None else "%.1f M" % (n / M)


def fmt_mb(n):
    return "%.1f MB" % (n / M)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="folder of lumetra and qedump")
    ap.add_argument("--corpus", required=True, help="folder of the corpus drawings")
    ap.add_argument("--work", required=True, help="folder for generated drawings and outputs")
    ap.add_argument("--sizes", default="10,100", help="megabytes of the two generated drawings")
    ap.add_argument("--runs", type=int, default=RUNS)
    args = ap.parse_args()
    lumetra = os.path.join(args.bin, "lumetra")
    qedump = os.path.join(args.bin, "qedump")
    os.makedirs(args.work, exist_ok=True)
    for program in (lumetra, qedump):
        read_from_disk(program)
    small_mb, large_mb = (float(s) for s in args.sizes.split(","))

    generated = []
    for mb in (small_mb, large_mb):
        path = os.path.join(args.work, "generated_%gMB.dxf" % mb)
        if not os.path.exists(path):
            print("generating %s" % path, flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "gendxf.py"), path, "--megabytes", str(mb)],
                           check=True)
        generated.append(path)

    drawings = [os.path.join(args.corpus, n) for n in CORPUS_DWGS + CORPUS_DXFS]
    drawings = [d for d in drawings if os.path.exists(d)]
    if os.path.join(args.corpus, FONT_FIXTURE_SOURCE) in drawings:
        fixture = os.path.join(args.work, FONT_FIXTURE)
        without_dimension_block(os.path.join(args.corpus, FONT_FIXTURE_SOURCE), fixture)
        shape = os.path.join(args.work, SHAPE_FONT_FIXTURE)
        with_shape_font(fixture, shape)
        drawings += [fixture, shape]
    drawings += generated
    out_file = os.path.join(args.work, "out.txt")
    # The font configuration's answers kept here, not in the user's folder,
    # so that what a run finds kept depends on the runs before it alone.
    cache = os.path.join(args.work, "cache")
    shutil.rmtree(cache, ignore_errors=True)
    os.environ["XDG_CACHE_HOME"] = cache
    rows = []   # program, case, instructions, budget, seconds, peak, memory budget, codes
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        total, _ = callgrind([lumetra, "/?"], tmp)
        seconds, peak, codes = wall_and_memory([lumetra, "/?"], args.runs)
        rows.append(("lumetra", "/?", total, INSTRUCTION_BUDGETS["usage"], seconds, peak, None, codes))
        for path in drawings:
            name = os.path.basename(path)
            size = os.path.getsize(path)
            big = path == generated[1]
            lumetra_mem_budget = (MEMORY_FACTOR * size if big else
                                  SMALL_MEMORY_BUDGET if path == generated[0] else None)
            for program in ("lumetra", "qedump"):
                # The dump's own text weighs on its peak: measured, no budget.
                mem_budget = lumetra_mem_budget if program == "lumetra" else None
                argv = ([lumetra, "/F", path, "/O", out_file] if program == "lumetra" else [qedump, path])
                total = None
                if not big and program == "lumetra" and name == FONT_FIXTURE:
                    shutil.rmtree(cache, ignore_errors=True)
                    print("callgrind %s %s, first run" % (program, name), flush=True)
                    first, _ = callgrind(argv, tmp)
                    rows.append((program, "first run, nothing kept", first, None, None, None, None, {0}))
                if not big:
                    print("callgrind %s %s" % (program, name), flush=True)
                    wanted = ("InitEngine", "UninitEngine") if program == "lumetra" and name == "sample_AC1015.dwg" else ()
                    # A batch run draws nothing: the graphics system never starts.
                    counted = wanted + (GS_START,) if program == "lumetra" else ()
                    total, inclusive = callgrind(argv, tmp, counted)
                    if program == "lumetra":
                        rows.append((program, "graphics system " + name[:12], inclusive.pop(GS_START, 0), 0,
                                     None, None, None, {0}))
                    if wanted:
                        engine = sum(inclusive.values()) if all(inclusive.values()) else None
                        rows.append((program, "engine start and end", engine, INSTRUCTION_BUDGETS["engine"],
                                     None, None, None, {0}))
                budget = INSTRUCTION_BUDGETS.get(name) if program == "lumetra" else None
                print("timing %s %s" % (program, name), flush=True)
                seconds, peak, codes = wall_and_memory(argv, args.runs)
                rows.append((program, name, total, budget, seconds, peak, mem_budget, codes))

    print()
    print("%-8s %-28s %12s %10s %10s %6s %10s %11s %11s %12s %6s" %
          ("program", "run", "instructions", "main", "budget", "", "wall (s)", "peak", "main", "mem budget", ""))
    keys = {"/?": "usage", "engine start and end": "engine"}
    for program, case, total, budget, seconds, peak, mem_budget, codes in rows:
        v = verdict(total, budget)
        mv = verdict(peak, mem_budget)
        failed |= "over" in (v, mv)
        note = "" if codes <= {0, 1} else "  (exit %s)" % sorted(codes)
        before = MAIN_BEFORE.get(keys.get(case, case)) if program == "lumetra" and budget else None
        before_peak = MAIN_BEFORE_PEAK.get(case) if program == "lumetra" and mem_budget else None
        print("%-8s %-28s %12s %10s %10s %6s %10s %11s %11s %12s %6s%s" %
              (program, case, fmt_m(total), fmt_m(before) if before else "-", fmt_m(budget) if budget else "-", v,
               "-" if seconds is None else ("%.3f" % seconds), "-" if peak is None else fmt_mb(peak),
               fmt_mb(before_peak) if before_peak else "-", fmt_mb(mem_budget) if mem_budget else "-", mv, note))

    print()
    print("Growth with size (%s -> %s)" % tuple(os.path.basename(g) for g in generated))
    print("%-8s %10s %10s %12s %10s %6s" % ("program", "size x", "time x", "time budget", "memory x", ""))
    by = {(r[0], r[1]): r for r in rows}
    size_ratio = os.path.getsize(generated[1]) / os.path.getsize(generated[0])
    for program in ("lumetra", "qedump"):
        small = by[(program, os.path.basename(generated[0]))]
        large = by[(program, os.path.basename(generated[1]))]
        time_ratio = large[4] / small[4] if small[4] else float("inf")
        mem_ratio = large[5] / small[5] if small[5] else float("inf")
        allowed = size_ratio * GROWTH_SLACK
        v = "holds" if time_ratio <= allowed and mem_ratio <= allowed else "over"
        failed |= v == "over"
        print("%-8s %10.1f %10.1f %12.1f %10.1f %6s" % (program, size_ratio, time_ratio, allowed, mem_ratio, v))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
