#!/usr/bin/env python3
"""Fails when a source includes a header of a library its own library does
not reach through cmake/layers.txt. A test folder tests/X is held to what
the test program of X links (library X); fuzz entries to the file readers.
With --build, the built libraries are held to the same table: a library
may not need a symbol that only a library it does not reach defines (a
function declared low and defined high)."""

import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST_PROGRAMS = {"fuzz": "fileio"}
# Fuzz entries over a library below the file readers, and test folders named
# after an area rather than a library (a sub-folder named here is held to its
# own entry: the modeler module's tests start the engine as the host does).
FUZZ_ENTRIES = {"acis_reader_fuzz.cpp": "modeler_acis"}
TEST_FOLDERS = {"modeler": "modeler_brep", "modeler/module": "host"}


def read_table(path):
    libs, folders, uses = [], {}, {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            name, folder, *deps = line
            libs.append(name)
            folders[name] = folder
            uses[name] = deps
    for name, deps in uses.items():
        for dep in deps:
            if dep not in folders:
                sys.exit(f"layers.txt: {name} uses unknown library {dep}")
    return libs, folders, uses


def closure(uses):
    reach = {}

    def visit(name, path):
        if name in reach:
            return reach[name]
        if name in path:
            sys.exit("layers.txt: cycle " + " -> ".join(path + [name]))
        found = {name}
        for dep in uses[name]:
            found |= visit(dep, path + [name])
        reach[name] = found
        return found

    for name in uses:
        visit(name, [])
    return reach


def owner(path, folders):
    best = None
    for name, folder in folders.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(folders[best]):
                best = name
    return best


def symbols(archive):
    """(kind, mangled name) of every global symbol the archive defines or
    needs: one nm pass, no demangling (that is left to the faults found)."""
    out = subprocess.run(["nm", "-g", "-P", "-p", archive], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and not line.endswith(":"):
            yield fields[1], fields[0]


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.split("\n")))


def check_links(build, libs, reach):
    archives = {}
    for name in libs:
        found = glob.glob(os.path.join(build, "**", f"lib{name}.a"), recursive=True)
        if found:
            archives[name] = found[0]
    with concurrent.futures.ThreadPoolExecutor() as pool:
        tables = dict(zip(archives, pool.map(lambda a: list(symbols(a)), archives.values())))
    owners = {}
    for name, table in tables.items():
        for kind, symbol in table:
            if kind in "TDBR":
                owners.setdefault(symbol, set()).add(name)
    faults = set()
    for name, table in tables.items():
        for kind, symbol in table:
            if kind != "U":
                continue
            where = owners.get(symbol)
            if where and name not in where and not (where & reach[name]):
                faults.add((name, symbol, ", ".join(sorted(where))))
    readable = demangle(sorted({symbol for _, symbol, _ in faults}))
    return sorted(f"lib{name}.a needs {readable[symbol]} of {where}" for name, symbol, where in faults), len(archives)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", help="build folder whose libraries are checked too")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    libs, folders, uses = read_table(os.path.join(root, "cmake", "layers.txt"))
    reach = closure(uses)

    faults = []
    checked = 0
    for top in sorted(set(f.split("/")[0] for f in folders.values()) | {"tests", "fuzz"}):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp")):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, file), root).replace(os.sep, "/")
                parts = rel.split("/")
                if parts[0] == "tests":
                    lib = owner("/".join(parts[1:2]), {n: n for n in folders}) if len(parts) > 2 else None
                    if len(parts) > 3 and "/".join(parts[1:3]) in TEST_FOLDERS:
                        lib = TEST_FOLDERS["/".join(parts[1:3])]
                    elif len(parts) > 2 and parts[1] in TEST_FOLDERS:
                        lib = TEST_FOLDERS[parts[1]]
                    if lib is None:
                        continue
                elif parts[0] == "fuzz" and parts[-1] in FUZZ_ENTRIES:
                    lib = FUZZ_ENTRIES[parts[-1]]
                elif parts[0] in TEST_PROGRAMS:
                    lib = TEST_PROGRAMS[parts[0]]
                else:
                    lib = owner(rel, folders)
                    if lib is None:
                        continue
                checked += 1
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = owner(match.group(1), folders)
                        if target is not None and target not in reach[lib]:
                            faults.append(f"{rel}:{number}: {lib} includes {match.group(1)} of {target}")
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} includes across the layers")
    if args.build:
        link_faults, count = check_links(args.build, libs, reach)
        for fault in link_faults:
            print(fault)
        print(f"{count} libraries checked, {len(link_faults)} symbols across the layers")
        faults += link_faults
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
