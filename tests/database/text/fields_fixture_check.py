#!/usr/bin/env python3
"""The field fixture through the programs: qedump --fields lists what the
file caches, --evaluate computes the fields (file name, system variable,
DIESEL, date in two time zones), and lumetra extracts the cached text of
the attribute that holds a field. Drawings written here give the current
layout's page setup and hyperlink fields to --evaluate."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fields_fixture.dxf")
EXPECTED = os.path.join(HERE, "fields_fixture.expected")


def run(cmd, zone="UTC"):
    env = dict(os.environ, TZ=zone, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=300)
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout.decode()


def child_texts(dump):
    """The "text" line of each field and child, in dump order."""
    return [line.strip()[len("text "):] for line in dump.splitlines() if line.strip().startswith("text ")]


def dxf(pairs):
    return "".join("%3d\n%s\n" % (code, value) for code, value in pairs)


def variable_field(handle, owner, code):
    return [(0, "FIELD"), (5, handle), (330, owner), (100, "AcDbField"), (1, "AcVar"), (2, code), (90, 0), (97, 0),
            (91, 0), (92, 0), (94, 2), (95, 1), (96, 0), (300, ""), (93, 0), (7, "ACFD_FIELD_VALUE"), (93, 0),
            (90, 4), (1, "-"), (94, 0), (300, ""), (302, ""), (304, "ACVALUE_END"), (301, "-"), (98, 1)]


# The page-setup fields and the hyperlink fields, by dictionary key.
PAGE_FIELDS = [("device", "\\AcVar DeviceName"), ("setup", "\\AcVar PageSetupName"),
               ("styles", "\\AcVar PlotStyleTable"), ("paper", "\\AcVar PaperSize"),
               ("scale", "\\AcVar PlotScale"), ("orientation", "\\AcVar PlotOrientation"),
               ("link", '\\AcVar \\href "http://x/plan.dwg#Detail A#Plan sheet#1"'),
               ("bad", '\\AcVar \\href "http://x/plan.dwg#Detail A#Plan sheet"')]


def page_setup_drawing(device, name, styles, flags, rotation, factor, numerator, denominator):
    """A drawing whose model-space layout has the page setup, with the
    fields of PAGE_FIELDS in a dictionary of the named objects."""
    out = dxf([(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1021"), (9, "$HANDSEED"), (5, "200"),
               (9, "$TILEMODE"), (70, 1), (0, "ENDSEC")])
    out += dxf([(0, "SECTION"), (2, "TABLES"),
                (0, "TABLE"), (2, "APPID"), (5, "9"), (330, "0"), (100, "AcDbSymbolTable"), (70, 1),
                (0, "APPID"), (5, "12"), (330, "9"), (100, "AcDbSymbolTableRecord"), (100, "AcDbRegAppTableRecord"),
                (2, "ACAD"), (70, 0), (0, "ENDTAB"),
                (0, "TABLE"), (2, "BLOCK_RECORD"), (5, "1"), (330, "0"), (100, "AcDbSymbolTable"), (70, 2),
                (0, "BLOCK_RECORD"), (5, "1F"), (330, "1"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbBlockTableRecord"), (2, "*Model_Space"), (340, "22"),
                (0, "BLOCK_RECORD"), (5, "58"), (330, "1"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbBlockTableRecord"), (2, "*Paper_Space"), (340, "23"),
                (0, "ENDTAB"), (0, "ENDSEC")])
    out += dxf([(0, "SECTION"), (2, "BLOCKS")])
    for begin, end, record, block in (("20", "21", "1F", "*Model_Space"), ("5A", "5B", "58", "*Paper_Space")):
        out += dxf([(0, "BLOCK"), (5, begin), (330, record), (100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockBegin"),
                    (2, block), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0), (3, block), (1, ""),
                    (0, "ENDBLK"), (5, end), (330, record), (100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockEnd")])
    out += dxf([(0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"), (0, "ENDSEC")])
    fields = [(key, "%X" % (0x100 + i)) for i, (key, _) in enumerate(PAGE_FIELDS)]
    out += dxf([(0, "SECTION"), (2, "OBJECTS"),
                (0, "DICTIONARY"), (5, "C"), (330, "0"), (100, "AcDbDictionary"), (281, 1),
                (3, "ACAD_LAYOUT"), (350, "D"), (3, "FIELDS"), (350, "E"),
                (0, "DICTIONARY"), (5, "D"), (330, "C"), (100, "AcDbDictionary"), (281, 1),
                (3, "Layout1"), (350, "23"), (3, "Model"), (350, "22")]
               + [(0, "DICTIONARY"), (5, "E"), (330, "C"), (100, "AcDbDictionary"), (281, 1)]
               + [pair for key, handle in fields for pair in ((3, key), (350, handle))]
               + [(0, "LAYOUT"), (5, "22"), (330, "D"), (100, "AcDbPlotSettings"), (1, name), (2, device),
                  (4, "ISO_A4_(210.00_x_297.00_MM)"), (7, styles), (142, numerator), (143, denominator),
                  (147, factor), (70, flags), (73, rotation), (75, 16 if flags & 16 else 0),
                  (100, "AcDbLayout"), (1, "Model"), (70, 1), (71, 0), (330, "1F"),
                  (0, "LAYOUT"), (5, "23"), (330, "D"), (100, "AcDbPlotSettings"), (1, ""), (2, "none_device"),
                  (100, "AcDbLayout"), (1, "Layout1"), (70, 1), (71, 1), (330, "58")])
    for (key, code), (_, handle) in zip(PAGE_FIELDS, fields):
        out += dxf(variable_field(handle, "E", code))
    out += dxf([(0, "ENDSEC"), (0, "EOF")])
    return out


def evaluated_fields(dump):
    """key -> lines of that field's dump (top level only)."""
    found, key = {}, None
    for line in dump.splitlines():
        if line.startswith("FIELD "):
            key = line.split(' key "')[-1].rstrip('"')
            found[key] = []
        elif key is not None and line.startswith("  ") and not line.startswith("    "):
            found[key].append(line.strip())
    return found


def check_page_setups(qedump, failures):
    # device, page setup name, style table, flags (16: standard scale),
    # rotation, standard factor, custom numerator and denominator; then the
    # device, scale and orientation shown.
    rows = [
        ("none_device", "Setup A", "monochrome.ctb", 16, 0, 0.5, 1.0, 1.0, "None", "0.5", "Portrait"),
        ("DWF6 ePlot.pc3", "Setup B", "acad.stb", 0, 1, 1.0, 1.0, 4.0, "DWF6 ePlot.pc3", "0.25", "Landscape"),
        ("Plotter.pc3", "", "", 0, 2, 1.0, 2.0, 1.0, "Plotter.pc3", "2", "Portrait (upside-down)"),
        ("NONE_DEVICE", "Setup D", "", 16, 3, 1.0, 3.0, 1.0, "None", "1", "Landscape (upside-down)"),
        ("Plotter.pc3", "Setup E", "", 16, 7, 2.0, 1.0, 1.0, "Plotter.pc3", "2", ""),
    ]
    with tempfile.TemporaryDirectory() as folder:
        for i, (device, name, styles, flags, rotation, factor, num, den, shown, scale, orientation) in enumerate(rows):
            path = os.path.join(folder, "page%d.dxf" % i)
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(page_setup_drawing(device, name, styles, flags, rotation, factor, num, den))
            fields = evaluated_fields(run([qedump, path, "--fields", "--evaluate"]))
            want = {
                "device": ["evaluated status 2", 'value string "%s"' % shown],
                "setup": ["evaluated status 2", 'value string "%s"' % name],
                "styles": ["evaluated status 2", 'value string "%s"' % styles],
                "paper": ["evaluated status 2", 'value string "ISO_A4_(210.00_x_297.00_MM)"'],
                "scale": ["evaluated status 2", "value double %s" % scale],
                "orientation": ["evaluated status 2", 'value string "%s"' % orientation],
                # One hyperlink kept on the field; the field shows its display name.
                "link": ["evaluated status 2", 'text "Plan sheet"',
                         'hyperlink "http://x/plan.dwg" "Plan sheet" "Detail A"'],
                # Two '#' only: a compile error that keeps its message.
                "bad": ["evaluated status 8",
                        'state 1 status 8 error 0 "Hyperlink field must be of the form '
                        '\\"\\\\AcVar \\\\href \\"link#view#displayname#flags\\"\\""'],
            }
            for key, lines in want.items():
                for line in lines:
                    if line not in fields.get(key, []):
                        failures.append("page setup %d: field %s lacks %r:\n  %s"
                                        % (i, key, line, "\n  ".join(fields.get(key, []))))
            if any(l.startswith("hyperlink") for l in fields.get("bad", [])):
                failures.append("page setup %d: the malformed hyperlink field got a hyperlink" % i)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qedump", required=True)
    ap.add_argument("--lumetra", required=True)
    args = ap.parse_args()
    failures = []

    cached = run([args.qedump, FIXTURE, "--fields"])
    with open(EXPECTED, encoding="utf-8") as f:
        expected = f.read()
    if cached != expected:
        failures.append("qedump --fields differs from fields_fixture.expected:\n" + cached)

    sysvars = run([args.qedump, FIXTURE, "--sysvars"])
    luprec = [l.split()[1] for l in sysvars.splitlines() if l.startswith("LUPREC ")][0]

    texts = {}
    for zone in ("UTC", "Europe/Berlin"):
        texts[zone] = child_texts(run([args.qedump, FIXTURE, "--fields", "--evaluate"], zone))
    utc = texts["UTC"]
    # Attribute field: file name / $(+,1,2); multiline text: LUPREC, date, ...
    want = {1: '"%s"' % FIXTURE, 2: '"3"', 4: '"%s"' % luprec}
    for index, value in want.items():
        if len(utc) <= index or utc[index] != value:
            failures.append("evaluated text %d is %s, not %s" % (index, utc[index] if len(utc) > index else "-", value))
    # The date field shows the clock's date in each zone (a date read back
    # is not moved by the zone's offset).
    for zone, found in texts.items():
        os.environ["TZ"] = zone
        time.tzset()
        today = '"%s"' % time.strftime("%d.%m.%Y")
        if found[5] != today:
            failures.append("the date field under %s shows %s, not %s" % (zone, found[5], today))

    check_page_setups(args.qedump, failures)

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "fields.csv")
        run([args.lumetra, "/F", FIXTURE, "/O", out, "/T", "CSV"])
        with open(out, encoding="utf-8", errors="replace") as f:
            table = f.read()
        if "old.dwg / 3" not in table:
            failures.append("lumetra did not extract the cached attribute text:\n" + table)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
