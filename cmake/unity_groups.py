#!/usr/bin/env python3
"""Batches a target's sources for a unity build so that no two sources of a
batch declare the same file-local name.

A unity batch is one translation unit: two sources that each keep a helper
`kTol` or `implOf` in an unnamed namespace, or a `static` function, or a
macro of the same name, cannot share it. Renaming them all would fight every
later change, so the batches are chosen around them instead.

Usage: unity_groups.py SIZE FILE... ; prints "GROUP|FILE" lines, one per
source that joins a batch (a source alone in its batch is left out, and is
compiled by itself).
"""
import re
import sys

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<directive>^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<scope>::)
  | (?P<punct>[{}()\[\];=<>:,])
""", re.S | re.M | re.X)

DEFINE = re.compile(r"#\s*define\s+(\w+)")
HEAD_END = {"(", "=", "{", ";", "[", ":"}
MACRO_LIKE = re.compile(r"[A-Z][A-Z0-9_]*$")
USING = re.compile(r"^using namespace (?!std\b)([\w:]+)", re.M)
SKIP_WORDS = {"operator", "const", "constexpr", "inline", "static", "noexcept",
              "override", "final", "struct", "class", "enum", "union", "typename",
              "template", "using", "namespace", "extern", "thread_local"}


def local_names(text):
    """Names a source declares with internal linkage, plus its macros."""
    names = set()
    stack = []          # per open brace: 'anon', 'ns', 'enum' or 'other'
    head = []           # tokens of the statement begun at namespace scope
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "comment" or kind == "string":
            continue
        tok = m.group(kind)
        if kind == "directive":
            d = DEFINE.match(tok.strip())
            if d:
                names.add(d.group(1))
            continue
        at_ns = all(s in ("anon", "ns") for s in stack)
        local = "anon" in stack
        if tok == "{":
            if at_ns:
                head = strip_macro_calls(head)
                if "namespace" in head:
                    words = head[len(head) - head[::-1].index("namespace"):]
                    stack.append("ns" if words else "anon")
                else:
                    declare(head, names, local)
                    is_enum = "enum" in head and "class" not in head and "struct" not in head
                    stack.append("enum" if is_enum else "other")
                head = []
            else:
                stack.append("other")
            continue
        if tok == "}":
            if stack:
                stack.pop()
            head = []
            continue
        if stack and stack[-1] == "enum":
            # Unscoped enumerators land in the enclosing namespace.
            if kind == "ident" and "anon" in stack:
                names.add(tok)
            continue
        if not at_ns:
            continue
        if tok == ";":
            declare(head, names, local)
            head = []
            continue
        head.append(tok)
    return names


def declare(head, names, local):
    """Adds the name a namespace-scope statement declares where another
    source of the batch could meet it: file-local names (unnamed namespace,
    `static`, namespace-scope constants) and unqualified functions and
    variables, which an unnamed-namespace helper elsewhere would hide."""
    head = strip_macro_calls(strip_attributes(head))
    if not head:
        return
    if head[0] == "using":
        # An alias (`using Name = ...`) declares Name; a using-declaration
        # or directive declares nothing of its own.
        if len(head) > 2 and head[2] == "=":
            names.add(head[1])
        return
    if head[0] == "namespace":
        return
    if head[0] == "extern":
        return
    last = None
    qualified = False
    depth = 0
    prev = None
    for t in head:
        after_scope = prev == "::"
        prev = t
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in HEAD_END:
            if t == ":" and last is None:
                continue
            break
        elif depth == 0 and re.match(r"[A-Za-z_]\w*$", t) and t not in SKIP_WORDS:
            last = t
            qualified = after_scope
    if not last or qualified or MACRO_LIKE.match(last):
        return
    names.add(last)


def strip_macro_calls(head):
    """Drops the macro invocations (no semicolon of their own) that open a
    statement, such as a class-registration macro before a declaration."""
    while len(head) > 1 and MACRO_LIKE.match(head[0]) and head[1] == "(":
        depth = 0
        for i in range(1, len(head)):
            if head[i] == "(":
                depth += 1
            elif head[i] == ")":
                depth -= 1
                if depth == 0:
                    break
        else:
            return head
        head = head[i + 1:]
    return head


def strip_attributes(head):
    out = []
    depth = 0
    for i, t in enumerate(head):
        if t == "[" and (depth or (i + 1 < len(head) and head[i + 1] == "[")):
            depth += 1
            continue
        if depth:
            if t == "]":
                depth -= 1
            continue
        out.append(t)
    return out


def main():
    size = int(sys.argv[1])
    groups = []         # [names, files, using-directives]
    for path in sys.argv[2:]:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        names = local_names(text)
        # A file-scope using-directive reaches every later source of its
        # batch, and its names meet every earlier one's: a batch holds only
        # sources with the same directives.
        using = frozenset(USING.findall(text))
        for g in groups:
            if len(g[1]) < size and g[2] == using and not (g[0] & names):
                g[0] |= names
                g[1].append(path)
                break
        else:
            groups.append([set(names), [path], using])
    n = 0
    for _, members, _ in groups:
        if len(members) < 2:
            continue
        for path in members:
            print(f"{n}|{path}")
        n += 1


if __name__ == "__main__":
    main()
