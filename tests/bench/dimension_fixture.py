"""A corpus drawing made into one whose load must build a dimension's
block: the benchmark measures it, the suite checks what it starts."""


def without_dimension_block(source, target):
    """Writes the drawing with group 2 of its first DIMENSION left out: the
    load must then build that dimension's block, measuring its text."""
    with open(source, "rb") as f:
        data = f.read()
    newline = b"\r\n" if b"\r\n" in data[:256] else b"\n"
    lines = data.split(newline)
    out = []
    inside = done = False
    i = 0
    while i + 1 < len(lines):
        code, value = lines[i].strip(), lines[i + 1]
        if code == b"0":
            inside = not done and value.strip() == b"DIMENSION"
        elif inside and code == b"2":
            done = True
            inside = False
            i += 2
            continue
        out += [lines[i], value]
        i += 2
    if not done:
        raise SystemExit("%s has no DIMENSION naming a block" % source)
    with open(target, "wb") as f:
        f.write(newline.join(out + lines[i:]))
