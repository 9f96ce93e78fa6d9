#!/usr/bin/env python3
"""The unity batches keep apart the sources whose names would meet in one
translation unit, and no others."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "unity_groups.py")


def batches(files, size=16):
    """{file name: batch} for the sources given as {name: text}; a source
    alone in its batch is missing."""
    with tempfile.TemporaryDirectory() as root:
        paths = []
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            if name.endswith(".cpp"):
                paths.append(path)
        out = subprocess.run([sys.executable, SCRIPT, str(size), "--root", root] + sorted(paths),
                             capture_output=True, text=True, check=True).stdout
    return {os.path.relpath(line.split("|", 1)[1], root): line.split("|", 1)[0] for line in out.splitlines()}


class UnityGroups(unittest.TestCase):
    def test_a_file_local_name_and_a_header_class_of_that_name_are_kept_apart(self):
        header = "#pragma once\nclass FileFiler : public Base {\n};\n"
        own = "namespace {\nclass FileFiler : public Base {\n};\n}\nvoid a() {}\n"
        found = batches({"tests/Filers.h": header, "tests/a.cpp": own,
                         "tests/b.cpp": '#include "tests/Filers.h"\nvoid b() {}\n',
                         "tests/c.cpp": "void c() {}\n"})
        self.assertIn("tests/a.cpp", found)
        self.assertNotEqual(found.get("tests/a.cpp"), found.get("tests/b.cpp"))

    def test_a_name_a_header_includes_from_its_own_includes_counts(self):
        found = batches({"x/Inner.h": "#pragma once\nclass Kind {\n};\n",
                         "x/Outer.h": '#pragma once\n#include "Inner.h"\n',
                         "x/a.cpp": '#include "x/Outer.h"\nvoid a() {}\n',
                         "x/b.cpp": "namespace {\nenum Kind { kOne };\n}\nvoid b() {}\n",
                         "x/c.cpp": "void c() {}\n"})
        self.assertIn("x/a.cpp", found)
        self.assertNotEqual(found.get("x/a.cpp"), found.get("x/b.cpp"))

    def test_a_using_declaration_meets_another_sources_name(self):
        found = batches({"a.cpp": "using Outer::Kind;\nvoid a() {}\n",
                         "b.cpp": "enum Kind { kOne };\nvoid b() {}\n",
                         "c.cpp": "void c() {}\n"})
        self.assertIn("a.cpp", found)
        self.assertNotEqual(found.get("a.cpp"), found.get("b.cpp"))

    def test_sources_sharing_a_header_share_a_batch(self):
        header = "#pragma once\nnamespace Version {\ninline constexpr int kOne = 1;\n}\nclass Db {\n};\nvoid helper();\n"
        found = batches({"h/Db.h": header,
                         "h/a.cpp": '#include "h/Db.h"\nvoid helper() {}\n',
                         "h/b.cpp": '#include "h/Db.h"\nnamespace {\nconstexpr int kOne = 2;\n}\nvoid b() {}\n',
                         "h/c.cpp": '#include "h/Db.h"\nstatic_assert(sizeof(int) == 4);\nvoid c() {}\n',
                         "h/d.cpp": "static_assert(sizeof(long) == 8);\nvoid d() {}\n"})
        self.assertEqual(len(found), 4)
        self.assertEqual(len(set(found.values())), 1)


if __name__ == "__main__":
    unittest.main()
