#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_region_text, texts as other programs hand
them over, into the folder given (the fuzz build runs it)."""
import os
import sys

GLYPHS = " \u2588\u2593\u2592\u2591#@"


def level_text(eol):
    rows = ("".join(GLYPHS[(r * 5 + c * 3) % 7] for c in range(64)) for r in range(40))
    return "".join(row + eol for row in rows).encode()


SEEDS = {
    "level_lf.txt": level_text("\n"),
    "level_crlf_bom.txt": b"\xef\xbb\xbf" + level_text("\r\n"),
    "room.txt": "\u2588\u2588\u2588\u2588\n\u2588  \u2588\n\u2588\u2588\u2588\u2588".encode(),
    "typed.txt": b"0123456\n..#..\n  @\n",
    "placeholder.txt": "#\u00b7#\n".encode(),
    "too_wide_too_long.txt": (b"1" * 70 + b"\n") * 45,
    "bad_character.txt": b"##\n#q#\n",
    "bad_utf8.txt": b"#\xe2\x96\n\xc0\xaf",
}

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
