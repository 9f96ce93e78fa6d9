#!/usr/bin/env python3
"""Writes a flat release 12 ASCII DXF of about a given size: one block with
an attribute definition and as many references to it as fit, each carrying
its own attribute value, all in model space."""
import argparse
import sys

HEAD = ("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nDOOR\n70\n2\n10\n0\n20\n0\n30\n0\n"
        "0\nATTDEF\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n\n3\nNo\n2\nNO\n70\n0\n"
        "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
TAIL = "0\nENDSEC\n0\nEOF\n"


def reference(k):
    x, y = k % 1000, k // 1000
    return ("0\nINSERT\n8\n0\n66\n1\n2\nDOOR\n10\n%d\n20\n%d\n30\n0\n"
            "0\nATTRIB\n8\n0\n10\n%d\n20\n%d\n30\n0\n40\n1\n1\nD%d\n2\nNO\n70\n0\n"
            "0\nSEQEND\n8\n0\n") % (x, y, x, y, k)


def generate(out, target_bytes):
    out.write(HEAD)
    written = len(HEAD) + len(TAIL)
    k = 0
    chunk = []
    while written < target_bytes:
        text = reference(k)
        chunk.append(text)
        written += len(text)
        k += 1
        if len(chunk) == 10000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))
    out.write(TAIL)
    return k


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--megabytes", type=float, required=True)
    args = ap.parse_args()
    with open(args.output, "w", newline="\n") as out:
        count = generate(out, int(args.megabytes * 1e6))
    print("%d references" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
