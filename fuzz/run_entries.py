#!/usr/bin/env python3
"""Runs every libFuzzer entry of a clang fuzz build for a while.

Each entry starts from its regression seeds (fuzz/seeds/<entry>/*.hex, made
binary here) and, for the whole-drawing entries, the drawings of the corpus
that fit it. Prints the executions per entry; exits 1 when an entry found
something (its artefacts stay in the work folder).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# The corpus drawings each entry starts from, by file suffix.
DRAWINGS = {
    "dxf_loader": (".dxf",),
    "dwg_loader": (".dwg",),
    "dwg_r18_loader": (".dwg",),
    "dwg_recover": (".dwg",),
    "dwg_r12_loader": (".dwg",),
}


def hex_bytes(text):
    digits = "".join(line.split("#", 1)[0] for line in text.splitlines())
    digits = re.sub(r"[^0-9a-fA-F]", "", digits)
    return bytes.fromhex(digits)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--seeds", required=True)
    ap.add_argument("--corpus", default="")
    ap.add_argument("--work", required=True)
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--only", default="", help="comma-separated entries")
    args = ap.parse_args()

    entries = sorted(f[: -len("_fuzz")] for f in os.listdir(args.bin) if f.endswith("_fuzz"))
    if args.only:
        entries = [e for e in entries if e in args.only.split(",")]
    failed = []
    for entry in entries:
        work = os.path.join(args.work, entry)
        start = os.path.join(work, "start")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(start)
        seed_dir = os.path.join(args.seeds, entry)
        if os.path.isdir(seed_dir):
            for name in sorted(os.listdir(seed_dir)):
                if name.endswith(".hex"):
                    with open(os.path.join(seed_dir, name)) as f, open(os.path.join(start, name[:-4]), "wb") as out:
                        out.write(hex_bytes(f.read()))
        if args.corpus and os.path.isdir(args.corpus):
            for root, _, files in os.walk(args.corpus):
                for name in files:
                    path = os.path.join(root, name)
                    if name.lower().endswith(DRAWINGS.get(entry, ())) and os.path.getsize(path) < 4 << 20:
                        shutil.copy(path, os.path.join(start, name))
        log = os.path.join(work, "log.txt")
        cmd = [os.path.join(args.bin, entry + "_fuzz"), "-max_total_time=%d" % args.seconds,
               "-rss_limit_mb=4096", "-timeout=30", "-artifact_prefix=" + work + "/", start]
        with open(log, "w") as out:
            rc = subprocess.call(cmd, stdout=out, stderr=subprocess.STDOUT)
        runs = "?"
        with open(log, errors="replace") as f:
            for line in f:
                m = re.search(r"Done (\d+) runs", line)
                if m:
                    runs = m.group(1)
        print("%-22s exit %d, %s executions" % (entry, rc, runs))
        if rc != 0:
            failed.append(entry)
    if failed:
        print("findings in: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
