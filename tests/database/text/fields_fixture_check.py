#!/usr/bin/env python3
"""The field fixture through the programs: qedump --fields lists what the
file caches, --evaluate computes the fields (file name, system variable,
DIESEL, date in two time zones), and lumetra extracts the cached text of
the attribute that holds a field."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fields_fixture.dxf")
EXPECTED = os.path.join(HERE, "fields_fixture.expected")


def run(cmd, zone="UTC"):
    env = dict(os.environ, TZ=zone, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=300)
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout.decode()


def child_texts(dump):
    """The "text" line of each field and child, in dump order."""
    return [line.strip()[len("text "):] for line in dump.splitlines() if line.strip().startswith("text ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--lumetra", required=True)
    args = ap.parse_args()
    failures = []

    cached = run([args.qedump, FIXTURE, "--fields"])
    with open(EXPECTED, encoding="utf-8") as f:
        expected = f.read()
    if cached != expected:
        failures.append("qedump --fields differs from fields_fixture.expected:\n" + cached)

    sysvars = run([args.qedump, FIXTURE, "--sysvars"])
    luprec = [l.split()[1] for l in sysvars.splitlines() if l.startswith("LUPREC ")][0]

    texts = {}
    for zone in ("UTC", "Europe/Berlin"):
        texts[zone] = child_texts(run([args.qedump, FIXTURE, "--fields", "--evaluate"], zone))
    utc = texts["UTC"]
    # Attribute field: file name / $(+,1,2); multiline text: LUPREC, date, ...
    want = {1: '"%s"' % FIXTURE, 2: '"3"', 4: '"%s"' % luprec}
    for index, value in want.items():
        if len(utc) <= index or utc[index] != value:
            failures.append("evaluated text %d is %s, not %s" % (index, utc[index] if len(utc) > index else "-", value))
    # The date field shows the clock's date in each zone (a date read back
    # is not moved by the zone's offset).
    for zone, found in texts.items():
        os.environ["TZ"] = zone
        time.tzset()
        today = '"%s"' % time.strftime("%d.%m.%Y")
        if found[5] != today:
            failures.append("the date field under %s shows %s, not %s" % (zone, found[5], today))

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "fields.csv")
        run([args.lumetra, "/F", FIXTURE, "/O", out, "/T", "CSV"])
        with open(out, encoding="utf-8", errors="replace") as f:
            table = f.read()
        if "old.dwg / 3" not in table:
            failures.append("lumetra did not extract the cached attribute text:\n" + table)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
