#!/usr/bin/env python3
"""Fails when one class name is defined at global scope in two headers of
the tree: one program would hold two layouts under one name. Forward
declarations, classes inside a namespace or another class, and a class
defined twice in one header (under different conditions) are no
duplicates."""

import os
import re
import subprocess
import sys

# Comments, then string and character literals (kept as empty quotes).
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
LITERAL = re.compile(r'R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
TOKEN = re.compile(r"[A-Za-z_]\w*|::|[{};()<>,=:\[\]]")


def headers(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "*.h", "*.hpp"], capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        return [name for name in listed.stdout.decode().split("\0") if name]
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith((".h", ".hpp"))]
    return found


def global_classes(text):
    """The names of the classes and structs a header defines at global scope."""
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


# Headers made to show what counts as a duplicate, checked on their own.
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
    for name in headers(root):
        if name.replace(os.sep, "/").startswith(FIXTURES):
            continue
        path = os.path.join(root, name)
        try:
            with open(path, encoding="utf-8", errors="replace") as header:
                text = header.read()
        except OSError:
            continue
        for cls in global_classes(text):
            seen.setdefault(cls, []).append(name)
    twice = {cls: where for cls, where in seen.items() if len(where) > 1}
    for cls, where in sorted(twice.items()):
        print(f"class {cls} is defined at global scope in more than one header: {', '.join(sorted(where))}")
    if expected is not None:
        return 0 if set(twice) == expected else 1
    return 1 if twice else 0


if __name__ == "__main__":
    sys.exit(main())
