#!/usr/bin/env python3
"""The known-differences rules of the twins check: what a rule explains,
what a rule that names the value held apart leaves shown, and the verdict
on rules that explain nothing."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twins  # noqa: E402


def rule(text):
    glob, _, rest = text.partition("\t")
    pattern, _, under = rest.partition("\t")
    return re.compile(pattern), re.compile(under) if under else None, text


COLOUR = rule("*\t^    polyline color=(?P<apart>17:146:238|150) ")
TABLE = rule("*\t^        91=(?P<apart>26208|157280)$\t^ +AcDbTable layer=")
WHOLE = rule("*\t^        288=0$\t^ +AcDbTable layer=")


class Unexplained(unittest.TestCase):
    def test_rules(self):
        line = "    polyline color=%s layer=0 n=2 (%s) (1,1,0)"
        table = lambda word: ["  AcDbTable layer=0", "        91=" + word, "        70=1"]
        cases = [
            # name, rules, first dump, second dump, lines left unexplained
            ("the colour pair alone", [COLOUR], [line % ("17:146:238", "0,0,0")], [line % ("150", "0,0,0")], []),
            ("geometry moved as well", [COLOUR], [line % ("17:146:238", "0,0,0")], [line % ("150", "0,5,0")],
             ["-" + line % ("17:146:238", "0,0,0"), "+" + line % ("150", "0,5,0")]),
            ("a colour outside the pair", [COLOUR], [line % ("17:146:238", "0,0,0")], [line % ("151", "0,0,0")],
             ["-" + line % ("17:146:238", "0,0,0"), "+" + line % ("151", "0,0,0")]),
            ("one file draws it twice", [COLOUR], [line % ("17:146:238", "0,0,0")] * 2, [line % ("150", "0,0,0")],
             ["-" + line % ("17:146:238", "0,0,0")]),
            ("a line one file lacks", [COLOUR], [line % ("17:146:238", "0,0,0")], [], ["-" + line % ("17:146:238", "0,0,0")]),
            ("a value pair under its parent", [TABLE], table("157280"), table("26208"), []),
            ("a value pair under another parent", [TABLE],
             ["  AcDbMLeader layer=0", "        91=157280"], ["  AcDbMLeader layer=0", "        91=26208"],
             ["-        91=157280", "+        91=26208"]),
            ("a whole line one file holds", [WHOLE], ["  AcDbTable layer=0", "        288=0"], ["  AcDbTable layer=0"], []),
            ("no rule", [], ["a"], ["b"], ["-a", "+b"]),
        ]
        for name, rules, a, b, expected in cases:
            with self.subTest(name):
                used = set()
                self.assertEqual(twins.unexplained(rules, a, b, used), expected)
                if not expected:
                    self.assertEqual(used, {r[2] for r in rules})

    def test_a_rule_that_explains_nothing_fails_the_check(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# comment\n" + COLOUR[2] + "\n" + WHOLE[2] + "\n*\tPIXELS 3\n")
        try:
            self.assertEqual(twins.unused(f.name, [[COLOUR[2]], None]),
                             ["%s line 3 explains nothing: %s" % (os.path.basename(f.name), WHOLE[2])])
            self.assertEqual(twins.unused(f.name, [[COLOUR[2]], [WHOLE[2]]]), [])
        finally:
            os.unlink(f.name)


if __name__ == "__main__":
    unittest.main()
