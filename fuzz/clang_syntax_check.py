#!/usr/bin/env python3
"""Checks that the fuzz build still compiles with clang, in about a minute.

The fuzz build is clang's; the test build may be GCC's, which accepts
compile-time work clang refuses (clang stops a constant evaluation after a
fixed number of steps). Building the whole tree with clang takes far too
long for a test, so this compiles, syntax only, the fuzz entries and every
source that evaluates tables at compile time, with the flags the build uses.

Exit 0 when all compile, 1 when one does not, 77 when there is no clang.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Sources whose compile-time work grows with the data: functions run by the
# compiler, constant tables made by a call, assertions over such calls.
COMPILE_TIME = re.compile(
    r"\bconsteval\b"
    r"|^\s*(?:static\s+|inline\s+)*constexpr\b[^;=]*=\s*[A-Za-z_][\w:]*\s*(?:<[^;]*>)?\s*\("
    r"|\bstatic_assert\s*\(\s*!?\s*[A-Za-z_][\w:]*\s*\(",
    re.M,
)

# A constant made by a lambda: compile-time work when the lambda is called
# on the spot ("= [] { ... }()"), none when the constant is the lambda.
LAMBDA_CONSTANT = re.compile(r"^\s*(?:static\s+|inline\s+)*(?:constexpr|constinit)\b[^;=]*=\s*\[", re.M)


def closing(text, at, opening, closing_char):
    """The index past the bracket that closes the one at `at`, or -1."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing_char:
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def calls_lambda_on_the_spot(text):
    for match in LAMBDA_CONSTANT.finditer(text):
        at = closing(text, match.end() - 1, "[", "]")
        body = text.find("{", at) if at >= 0 else -1
        if body < 0 or ";" in text[at:body]:
            continue
        end = closing(text, body, "{", "}")
        if end >= 0 and text[end:].lstrip().startswith("("):
            return True
    return False


def evaluates_at_compile_time(text):
    return bool(COMPILE_TIME.search(text)) or calls_lambda_on_the_spot(text)


# Options of the GCC build that clang does not take.
GCC_ONLY = re.compile(r"^-(?:fconcepts-diagnostics-depth|fno-semantic-interposition|fconstexpr-ops-limit|"
                      r"fconstexpr-loop-limit|Wno-(?:maybe-uninitialized|stringop|class-memaccess|"
                      r"dangling-reference|array-bounds|free-nonheap-object|restrict))")


def clang_command(entry, source, clang):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    compiled = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    out = [clang, "-fsyntax-only", "-Wno-unknown-warning-option", "-Wno-ignored-optimization-argument"]
    skip = False
    for arg in args[1:]:
        if os.path.realpath(os.path.join(entry["directory"], arg)) == compiled:
            continue
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD", "-Werror") or arg.startswith("-Werror=") or GCC_ONLY.match(arg):
            continue
        if arg.startswith("-fsanitize") or arg.startswith("-fprofile") or arg.startswith("--coverage"):
            continue
        out.append(arg)
    out.append(source)
    return out


UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.cpp)"', re.M)


def sources_of(entry, build_dir):
    """The sources an entry compiles: itself, or those a batch file includes."""
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(build_dir):
        return [path]
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [os.path.realpath(os.path.join(os.path.dirname(path), p)) for p in UNITY_INCLUDE.findall(f.read())]
    except OSError:
        return []


def selected(entries, source_dir, build_dir):
    source_dir = os.path.realpath(source_dir)
    build_dir = os.path.realpath(build_dir) + os.sep
    fuzz_dir = os.path.join(source_dir, "fuzz") + os.sep
    # The fuzz build has no tests.
    tests_dir = os.path.join(source_dir, "tests") + os.sep
    chosen, seen = [], set()
    for entry in entries:
        for path in sources_of(entry, build_dir):
            if path in seen or not path.endswith(".cpp") or path.startswith(tests_dir):
                continue
            seen.add(path)
            if path.startswith(fuzz_dir):
                chosen.append((path, entry))
                continue
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            if evaluates_at_compile_time(text):
                chosen.append((path, entry))
    return chosen


def classify(folder):
    wrong = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            chosen = evaluates_at_compile_time(f.read())
        if chosen != name.startswith("checked_"):
            wrong += 1
            print(f"{name}: {'chosen' if chosen else 'passed over'}, wrongly", file=sys.stderr)
    return 1 if wrong else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="build folder with compile_commands.json")
    parser.add_argument("--source", help="source folder")
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--list", action="store_true", help="name the sources checked, compile nothing")
    parser.add_argument("--classify", metavar="FOLDER",
                        help="check the choice on FOLDER's sources: checked_*.cpp must be chosen, skipped_*.cpp not")
    args = parser.parse_args()
    if args.classify:
        return classify(args.classify)
    if not args.build or not args.source:
        parser.error("--build and --source are needed")

    clang = shutil.which(args.clang)
    if not clang:
        print(f"{args.clang} not found: nothing checked")
        # CI installs clang with the test's packages: missing there, the
        # check would never run.
        return 1 if os.environ.get("CI") else 77
    with open(os.path.join(args.build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    chosen = selected(entries, args.source, args.build)
    if args.list:
        for path, _ in chosen:
            print(os.path.relpath(path, args.source))
        return 0
    if not any(path.endswith("_fuzz.cpp") for path, _ in chosen):
        print("no fuzz entry in the build: nothing to check")
        return 77

    def compile_one(item):
        path, entry = item
        run = subprocess.run(clang_command(entry, path, clang), cwd=entry["directory"], capture_output=True, text=True)
        return path, run.returncode, run.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for path, code, err in pool.map(compile_one, chosen):
            if code != 0:
                failed += 1
                print(f"{os.path.relpath(path, args.source)}: clang refuses it", file=sys.stderr)
                print(err, file=sys.stderr)
    print(f"{len(chosen)} sources compiled by clang, {failed} refused")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
