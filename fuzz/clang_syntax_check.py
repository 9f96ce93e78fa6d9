#!/usr/bin/env python3
"""Checks that the fuzz build still compiles with clang, in a few minutes.

The fuzz build is clang's; the test build may be GCC's, which accepts code
clang refuses (compile-time tables past clang's step limit, a lambda that
captures a structured binding). So this configures the fuzz build as
`make fuzz` does, in a folder of its own beside the test build, and compiles,
syntax only, every translation unit the fuzz entries link, with that build's
own commands. Its sources come in the batches of the unity build (one parse
of the shared headers per batch), as `make fuzz` compiles them by default.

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
# They are the slowest to compile, so they start first.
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


def classify(folder):
    wrong = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            chosen = evaluates_at_compile_time(f.read())
        if chosen != name.startswith("first_"):
            wrong += 1
            print(f"{name}: {'first' if chosen else 'later'}, wrongly", file=sys.stderr)
    return 1 if wrong else 0


# The fuzz build as `make fuzz` configures it (its UNITY default included).
FUZZ_OPTIONS = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DLUMETRA_SANITIZE=ON", "-DLUMETRA_TSAN=OFF",
                "-DLUMETRA_FUZZ=ON", "-DLUMETRA_UNITY=ON", "-DLUMETRA_WERROR=OFF"]


def configure(cmake, ninja, clang, source, folder):
    """Configures the fuzz build in `folder`; None when it worked, else why not."""
    clang_c = os.path.join(os.path.dirname(clang), re.sub(r"\+\+(-[\d.]+)?$", r"\1", os.path.basename(clang)))
    if not os.access(clang_c, os.X_OK):
        clang_c = clang
    # A cache left by an earlier run would keep options the fuzz build no longer has.
    cache = os.path.join(folder, "CMakeCache.txt")
    if os.path.exists(cache):
        os.remove(cache)
    command = [cmake, "-S", source, "-B", folder, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}",
               f"-DCMAKE_CXX_COMPILER={clang}", f"-DCMAKE_C_COMPILER={clang_c}"] + FUZZ_OPTIONS
    # The test build's compilers must not leak in through the environment.
    env = {k: v for k, v in os.environ.items() if k not in ("CC", "CXX", "CFLAGS", "CXXFLAGS", "LDFLAGS")}
    run = subprocess.run(command, capture_output=True, text=True, env=env)
    return None if run.returncode == 0 else run.stdout + run.stderr


def syntax_only(entry, clang):
    """The entry's own compile command, checking syntax only."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [clang, "-fsyntax-only"]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out


def object_of(entry):
    if "output" in entry:
        return entry["output"]
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return args[args.index("-o") + 1] if "-o" in args else None


UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.cpp)"', re.M)


def sources_of(entry):
    """The sources a unit compiles: itself, or those its batch file includes."""
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.endswith(".cxx"):
        return [path]
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [os.path.realpath(os.path.join(os.path.dirname(path), p)) for p in UNITY_INCLUDE.findall(f.read())]
    except OSError:
        return [path]


def reads_compile_time_tables(paths):
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if evaluates_at_compile_time(f.read()):
                    return True
        except OSError:
            pass
    return False


def fuzz_units(folder, ninja):
    """The fuzz build's compile entries for every object its entries link."""
    run = subprocess.run([ninja, "-C", folder, "-t", "inputs", "fuzz"], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    linked = {line.strip() for line in run.stdout.splitlines() if line.strip().endswith(".o")}
    with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = [e for e in entries if object_of(e) in linked]
    # Slowest first, so that the last ones to finish are short.
    units.sort(key=lambda e: not reads_compile_time_tables(sources_of(e)))
    return units


DIAGNOSTIC = re.compile(r"^(?:[^\s:][^:]*:\d+:\d+: |[\w.+-]+: )?(warning|error|fatal error|note): ")


def errors_only(text):
    """Clang's diagnostics less its warnings (the fuzz build does not stop at
    them), each error with its include chain and notes."""
    kept, group = [], []
    is_error = in_chain = False
    for line in text.splitlines():
        diagnostic = DIAGNOSTIC.match(line)
        starts = line.startswith("In file included from ") or (diagnostic and diagnostic.group(1) != "note")
        if starts and not in_chain:
            if is_error:
                kept.extend(group)
            group, is_error = [], False
        in_chain = line.startswith("In file included from ")
        if diagnostic and diagnostic.group(1) in ("error", "fatal error"):
            is_error = True
        if re.match(r"^\d+ (?:warnings? and \d+ )?errors? generated\.$", line):
            continue
        group.append(line)
    if is_error:
        kept.extend(group)
    return "\n".join(kept)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="the test build's folder: the fuzz build is configured inside it")
    parser.add_argument("--source", help="source folder")
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--ninja", default="ninja")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--list", action="store_true", help="name the sources checked, compile nothing")
    parser.add_argument("--classify", metavar="FOLDER",
                        help="check the order on FOLDER's sources: first_*.cpp must start first, later_*.cpp not")
    args = parser.parse_args()
    if args.classify:
        return classify(args.classify)
    if not args.build or not args.source:
        parser.error("--build and --source are needed")

    clang = shutil.which(args.clang)
    ninja = shutil.which(args.ninja)
    cmake = shutil.which(args.cmake)
    if not clang or not ninja or not cmake:
        missing = [name for name, found in ((args.clang, clang), (args.ninja, ninja), (args.cmake, cmake)) if not found]
        print(f"{', '.join(missing)} not found: nothing checked")
        # CI installs clang with the test's packages: missing there, the
        # check would never run.
        return 1 if os.environ.get("CI") else 77

    source = os.path.realpath(args.source)
    folder = os.path.join(os.path.realpath(args.build), "fuzz-clang")
    why = configure(cmake, ninja, clang, source, folder)
    if why is not None:
        print(why, file=sys.stderr)
        print("the fuzz build does not configure with clang")
        return 1
    units = fuzz_units(folder, ninja)
    if not units:
        print("no fuzz entry in the build: nothing to check")
        return 77
    if args.list:
        for entry in units:
            for path in sources_of(entry):
                print(os.path.relpath(path, source))
        return 0

    def compile_one(entry):
        run = subprocess.run(syntax_only(entry, clang), cwd=entry["directory"], capture_output=True, text=True)
        return entry, run.returncode, run.stderr

    failed = 0
    sources = 0
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for entry, code, err in pool.map(compile_one, units):
            members = sources_of(entry)
            sources += len(members)
            if code != 0:
                failed += 1
                names = ", ".join(os.path.relpath(p, source) for p in members)
                print(f"clang refuses the unit of {names}:", file=sys.stderr)
                print(errors_only(err) or err, file=sys.stderr)
    print(f"{sources} sources in {len(units)} units compiled by clang, {failed} units refused")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
