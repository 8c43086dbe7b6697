"""Level map files as the editor reads and writes them: 40 lines of 64 block characters."""

MAP_FILE = "level003.map"

# Block characters of block types 0..6 in the level map file.
BLOCK_CHARS = bytes([0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40])


def map_bytes(cells, short_rows=None):
    """The bytes a save should write: 40 lines of 64 block characters with
    CR LF, for {(column, row): type 0..6}. short_rows: {row: [columns]} whose
    cells hold a value that is no block type and so are written as nothing."""
    out = bytearray()
    skip = short_rows or {}
    for r in range(40):
        for c in range(64):
            if c in skip.get(r, ()):
                continue
            out.append(BLOCK_CHARS[cells.get((c, r), 0)])
        out += b"\r\n"
    return bytes(out)


EMPTY_MAP = map_bytes({})


def map_cells(data):
    """{(column, row): type} of the cells that hold a block in a file of the
    editor's save (map_bytes' form)."""
    lines = data.split(b"\r\n")
    return {(c, r): BLOCK_CHARS.index(ch) for r, line in enumerate(lines[:40])
            for c, ch in enumerate(line) if ch != BLOCK_CHARS[0]}


def random_bytes(rng, n):
    """n random bytes from rng (random.Random), biased toward the block
    characters and the text-control bytes CR, LF, 0x1A and 0x00."""
    pool = list(BLOCK_CHARS) * 6 + [0x0D] * 3 + [0x0A] * 6 + [0x1A, 0x00, 0x00]
    out = bytearray()
    for _ in range(n):
        out.append(rng.choice(pool) if rng.random() < 0.85 else rng.randrange(256))
    return bytes(out)
