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


def with_shape_font(source, target, style="Standard", font="romans.shx"):
    """Writes the drawing with the text style's font file replaced by a shape
    font and its typeface (extended data) left out."""
    with open(source, "rb") as f:
        data = f.read()
    newline = b"\r\n" if b"\r\n" in data[:256] else b"\n"
    lines = data.split(newline)
    out = []
    record = []
    done = False

    def flush():
        nonlocal done
        pairs = list(zip(record[0::2], record[1::2]))
        if (not done and pairs and pairs[0][1].strip() == b"STYLE" and
                any(c.strip() == b"2" and v.strip() == style.encode() for c, v in pairs)):
            done = True
            pairs = [(c, font.encode() if c.strip() == b"3" else v) for c, v in pairs if int(c) < 1000]
        for c, v in pairs:
            out.extend([c, v])
        record.clear()

    i = 0
    while i + 1 < len(lines):
        if lines[i].strip() == b"0":
            flush()
        record += [lines[i], lines[i + 1]]
        i += 2
    flush()
    if not done:
        raise SystemExit("%s has no text style %s" % (source, style))
    with open(target, "wb") as f:
        f.write(newline.join(out + lines[i:]))
