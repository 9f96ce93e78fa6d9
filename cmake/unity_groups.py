#!/usr/bin/env python3
"""Batches a target's sources for a unity build so that no two sources of a
batch declare the same file-local name.

A unity batch is one translation unit: two sources that each keep a helper
`kTol` or `implOf` in an unnamed namespace, or a `static` function, or a
macro of the same name, cannot share it. Renaming them all would fight every
later change, so the batches are chosen around them instead.

A name a source keeps to itself also meets the names of the project's
headers that the batch's other sources include: a test's own `FileDwgFiler`
in an unnamed namespace and a header's class of that name make every use of
either ambiguous. So each source's file-local names are kept apart from the
names its headers declare (read through their own includes), and a batch
takes no source whose file-local names its headers declare, nor one whose
headers declare the batch's file-local names.

Usage: unity_groups.py SIZE [--root DIR] FILE... ; prints "GROUP|FILE"
lines, one per source that joins a batch (a source alone in its batch is left
out, and is compiled by itself). DIR: where includes not beside their file
are found (the project's include folder).
"""
import os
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
              "template", "using", "namespace", "extern", "thread_local", "static_assert"}


def local_names(text, hidden=None, scopes=None):
    """Names a source declares with internal linkage, plus its macros; those
    no other file can declare for it (unnamed namespace, `static`, macros)
    also go to `hidden`, and each name to `scopes[the named namespace it is
    declared in]` ("" for the global one)."""
    names = set()
    if hidden is None:
        hidden = set()
    if scopes is None:
        scopes = {}
    stack = []          # per open brace: 'anon', 'ns', 'enum' or 'other'
    spaces = []         # per open brace: the named namespace it opens, or ""
    head = []           # tokens of the statement begun at namespace scope

    def found(new, file_local):
        names.update(new)
        if file_local:
            hidden.update(new)
        scopes.setdefault("::".join(n for n in spaces if n), set()).update(new)
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "comment" or kind == "string":
            continue
        tok = m.group(kind)
        if kind == "directive":
            d = DEFINE.match(tok.strip())
            if d:
                names.add(d.group(1))
                hidden.add(d.group(1))
                scopes.setdefault("", set()).add(d.group(1))
            continue
        at_ns = all(s in ("anon", "ns") for s in stack)
        local = "anon" in stack
        if tok == "{":
            if at_ns:
                head = strip_macro_calls(head)
                if "namespace" in head:
                    words = head[len(head) - head[::-1].index("namespace"):]
                    stack.append("ns" if words else "anon")
                    spaces.append("".join(w for w in words if w != "inline"))
                else:
                    found(declare(head), local or "static" in head)
                    is_enum = "enum" in head and "class" not in head and "struct" not in head
                    stack.append("enum" if is_enum else "other")
                    spaces.append("")
                head = []
            else:
                stack.append("other")
                spaces.append("")
            continue
        if tok == "}":
            if stack:
                stack.pop()
                spaces.pop()
            head = []
            continue
        if stack and stack[-1] == "enum":
            # Unscoped enumerators land in the enclosing namespace.
            if kind == "ident" and "anon" in stack:
                found({tok}, True)
            continue
        if not at_ns:
            continue
        if tok == ";":
            found(declare(head), local or "static" in head)
            head = []
            continue
        head.append(tok)
    return names


def declare(head):
    """The name a namespace-scope statement declares where another source
    of the batch could meet it (a set of none or one): file-local names
    (unnamed namespace, `static`, namespace-scope constants) and unqualified
    functions and variables, which an unnamed-namespace helper elsewhere
    would hide."""
    names = set()
    _declare(head, names)
    return names


def _declare(head, names):
    head = strip_macro_calls(strip_attributes(head))
    if not head:
        return
    if head[0] == "using":
        # An alias (`using Name = ...`) declares Name; a using-declaration
        # (`using Outer::Name;`) brings Name into the scope, where another
        # source's Name of its own conflicts; a directive declares nothing.
        if len(head) > 2 and head[2] == "=":
            names.add(head[1])
        elif len(head) > 1 and head[1] != "namespace" and re.match(r"[A-Za-z_]\w*$", head[-1]):
            names.add(head[-1])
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


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


class Headers:
    """The names the project's headers declare, each header read once."""

    def __init__(self, root):
        self.root = root
        self.read = {}   # path: (its names by namespace, the headers it includes)

    def _resolve(self, including, name):
        for folder in (os.path.dirname(including), self.root):
            if folder is None:
                continue
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def _header(self, path):
        if path not in self.read:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            scopes = {}
            local_names(text, scopes=scopes)
            self.read[path] = (scopes, [h for h in (self._resolve(path, i) for i in INCLUDE.findall(text)) if h])
        return self.read[path]

    def names(self, path, text, using):
        """What the headers a source includes declare, through their own
        includes, where the source meets it unqualified: in the global
        namespace or one of its using-directives."""
        out = set()
        todo = [h for h in (self._resolve(path, i) for i in INCLUDE.findall(text)) if h]
        seen = set(todo)
        while todo:
            scopes, includes = self._header(todo.pop())
            for space, names in scopes.items():
                if space == "" or space in using:
                    out |= names
            for h in includes:
                if h not in seen:
                    seen.add(h)
                    todo.append(h)
        return out


def main():
    args = sys.argv[1:]
    size = int(args.pop(0))
    root = None
    if args and args[0] == "--root":
        root = args[1]
        args = args[2:]
    headers = Headers(root)
    groups = []         # [names, hidden names, headers' names, files, using-directives]
    for path in args:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        hidden = set()
        names = local_names(text, hidden)
        # A file-scope using-directive reaches every later source of its
        # batch, and its names meet every earlier one's: a batch holds only
        # sources with the same directives.
        using = frozenset(USING.findall(text))
        declared = headers.names(path, text, using)
        for g in groups:
            if (len(g[3]) < size and g[4] == using and not (g[0] & names)
                    and not (g[1] & declared) and not (g[2] & hidden)):
                g[0] |= names
                g[1] |= hidden
                g[2] |= declared
                g[3].append(path)
                break
        else:
            groups.append([set(names), hidden, declared, [path], using])
    n = 0
    for _, _, _, members, _ in groups:
        if len(members) < 2:
            continue
        for path in members:
            print(f"{n}|{path}")
        n += 1


if __name__ == "__main__":
    main()
