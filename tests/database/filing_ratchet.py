#!/usr/bin/env python3
"""Numbers of the drawing classes' filing that may only go down.

The numbers stand in filing_ratchet.txt beside this script. Each is counted
from the sources of database/:
  lists kept per form             field step lists a class keeps by hand
                                  (a description makes the others)
  rows declaring hand filing      rows of the class table (and of the
                                  classes outside it) that name the filing
                                  operations their class files itself
  hook steps per described class  hook, start and finish steps of the
                                  descriptions, per description
A number above its stated value fails; one below it fails too, so that the
file is lowered with the change that lowered it.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(__file__).with_name("filing_ratchet.txt")

LIST = re.compile(r"\bQeDbFieldStepList\s+\w+\s*[{(]")
DESCRIPTION = re.compile(r"\bQeDbDescribedFields\s+\w+\s*[{(]")
ENTRIES = re.compile(r"\bQeDbFieldEntry\s+\w+\[\]\s*=\s*\{")
HOOK = re.compile(r"\bqefw::(?:hook|start|finish)\w*\(")
HAND_ROW = re.compile(r"QeDbHandFilingWhy::k(?!None)\w+")


def code_lines(path):
    """The file's text without its line comments."""
    return "\n".join(line.split("//", 1)[0] for line in path.read_text(encoding="utf-8").splitlines())


def entry_arrays(text):
    """The bodies of the description entry arrays of a file."""
    for match in ENTRIES.finditer(text):
        depth, at = 1, match.end()
        while depth and at < len(text):
            depth += {"{": 1, "}": -1}.get(text[at], 0)
            at += 1
        yield text[match.end():at]


def count(root):
    lists = descriptions = hooks = 0
    for path in sorted((root / "database").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = code_lines(path)
        lists += len(LIST.findall(text))
        descriptions += len(DESCRIPTION.findall(text))
        hooks += sum(len(HOOK.findall(body)) for body in entry_arrays(text))
    hand_rows = 0
    for name in ("QeDbClassRows.h", "QeDbRowDescriptions.h"):
        rows = code_lines(root / "database" / "core" / name)
        hand_rows += sum(1 for line in rows.splitlines() if HAND_ROW.search(line))
    per_class = round(hooks / descriptions, 2) if descriptions else 0.0
    return {
        "lists kept per form": lists,
        "rows declaring hand filing": hand_rows,
        "hook steps per described class": per_class,
    }


def stated(path):
    numbers = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, value = line.rpartition(":")
        numbers[name.strip()] = float(value)
    return numbers


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT
    found = count(root)
    want = stated(DATA)
    failed = False
    for name, value in found.items():
        if name not in want:
            print(f"{DATA.name} states no '{name}' (now {value})")
            failed = True
        elif value > want[name] + 1e-9:
            print(f"{name}: {value}, above the {want[name]:g} stated: it may only go down")
            failed = True
        elif value < want[name] - 1e-9:
            print(f"{name}: {value}, below the {want[name]:g} stated: lower it in {DATA.name}")
            failed = True
        else:
            print(f"{name}: {value}")
    for name in want.keys() - found.keys():
        print(f"{DATA.name} states '{name}', which is counted no more")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
