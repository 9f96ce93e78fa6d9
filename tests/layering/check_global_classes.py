#!/usr/bin/env python3
"""Fails when one class name is defined at global scope in two files that
one program holds (two headers, a header and a source, or two sources of
one program): the program would hold two layouts under one name. Forward
declarations, classes inside a namespace (an anonymous one too) or another
class, and a class defined twice in one file (under different conditions)
are no duplicates. Every header and library source may be in any program;
the sources of one test folder make one program, each fuzz entry one."""

import os
import re
import subprocess
import sys

# Comments, then string and character literals (kept as empty quotes).
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
LITERAL = re.compile(r'R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
TOKEN = re.compile(r"[A-Za-z_]\w*|::|[{};()<>,=:\[\]]")


KINDS = (".h", ".hpp", ".cpp")


def files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"] + ["*" + kind for kind in KINDS],
                            capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        return [name for name in listed.stdout.decode().split("\0") if name]
    found = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in names if f.endswith(KINDS)]
    return found


def program(name):
    """None for a file any program may hold, else the one program of a source."""
    name = name.replace(os.sep, "/")
    if not name.endswith(".cpp"):
        return None
    parts = name.split("/")
    if parts[0] == "tests" and len(parts) > 2:
        return "tests/" + parts[1]
    if parts[0] in ("tests", "fuzz", "examples"):
        return name
    return None


def together(first, second):
    a, b = program(first), program(second)
    return a is None or b is None or a == b


def global_classes(text):
    """The names of the classes and structs a file defines at global scope."""
    text = PREPROCESSOR.sub("", LITERAL.sub('""', COMMENT.sub(" ", text)))
    tokens = TOKEN.findall(text)
    # One entry per open brace: whether it is global for what it holds.
    scopes = []
    names = set()
    pending = None  # what the next "{" opens: "namespace", "extern", ("class", name, at global scope)
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "namespace":
            pending = "namespace"
        elif t == "extern" and i + 1 < len(tokens) and tokens[i + 1] == '""':
            pending = "extern"
        elif t in ("class", "struct", "union") and (i == 0 or tokens[i - 1] not in ("enum", "friend")):
            # The name is the last identifier before a base clause or the
            # body; a template parameter or an elaborated type ends first.
            j, name = i + 1, None
            while j < len(tokens) and tokens[j] not in ("{", ";", ":", "(", ")", ",", ">", "=", "<"):
                if re.match(r"[A-Za-z_]", tokens[j]) and tokens[j] not in ("final", "alignas"):
                    name = tokens[j]
                j += 1
            if j < len(tokens) and tokens[j] == "<":
                # A specialisation: not a new class.
                name = None
            if j < len(tokens) and tokens[j] == ":" and name:
                while j < len(tokens) and tokens[j] not in ("{", ";"):
                    j += 1
            if j < len(tokens) and tokens[j] == "{" and name:
                pending = ("class", name, all(scopes))
                i = j
                continue
        elif t == "{":
            if pending == "namespace":
                scopes.append(False)
            elif pending == "extern":
                scopes.append(all(scopes))
            elif isinstance(pending, tuple):
                if pending[2]:
                    names.add(pending[1])
                scopes.append(False)
            else:
                scopes.append(False)
            pending = None
        elif t == "}":
            if scopes:
                scopes.pop()
            pending = None
        elif t == ";":
            pending = None
        i += 1
    return names


# Files made to show what counts as a duplicate, checked on their own.
FIXTURES = "tests/layering/global_classes/"


def main():
    args = sys.argv[1:]
    expected = None
    if len(args) >= 2 and args[0] == "--expect":
        # Passes when exactly these names are found twice.
        expected = set(filter(None, args[1].split(",")))
        args = args[2:]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    seen = {}
    for name in files(root):
        if name.replace(os.sep, "/").startswith(FIXTURES):
            continue
        path = os.path.join(root, name)
        try:
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
        except OSError:
            continue
        for cls in global_classes(text):
            seen.setdefault(cls, []).append(name)
    twice = {}
    for cls, where in seen.items():
        clashes = sorted(a for a in set(where) if any(b != a and together(a, b) for b in where))
        if clashes:
            twice[cls] = clashes
    for cls, where in sorted(twice.items()):
        print(f"class {cls} is defined at global scope in more than one file of one program: {', '.join(where)}")
    if expected is not None:
        return 0 if set(twice) == expected else 1
    return 1 if twice else 0


if __name__ == "__main__":
    sys.exit(main())
