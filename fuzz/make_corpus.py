#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_level, cases of the loader's tests, into
the folder given (the fuzz build runs it)."""
import os
import sys

BLOCKS = b" \xdb\xb2\xb1\xb0#@"


def mixed(eol):
    return b"".join(bytes(BLOCKS[(r + c) % 7] for c in range(64)) + eol for r in range(40))


SEEDS = {
    "seven_types_crlf.map": mixed(b"\r\n"),
    "seven_types_lf.map": mixed(b"\n"),
    "empty.map": b"",
    "line_lengths.map": b"@#\xb0\xb1\xb2\xdb @#\xb0\r\n" + b"".join(
        b"#" * n + b"\r\n" for n in (63, 64, 65, 66, 100)),
    "eof_at_line_6.map": (b" " * 64 + b"\r\n") * 5 + b"\x1a" + (b"#" * 64 + b"\r\n") * 3,
    "carriage_returns.map": b"#\r#\r\n\r@\r\n#\r\r\n\r\r\r\n##\r\x1a@@",
    "control_and_kept.map": b"\x00\x01\x02\x03\x04\x05\x06#\nA\xc4#\n",
    "forty_one_no_lf.map": (b"@" * 64 + b"\r\n") * 40 + b"@@@",
    # Canonical in size and nearly so in bytes, where check's recognition of
    # a canonical file must say no: a CR turned into a block character, a
    # stray byte in a cell.
    "canonical_but_a_cr.map": mixed(b"\r\n")[:66 * 7 + 64] + b"#" + mixed(b"\r\n")[66 * 7 + 65:],
    "canonical_but_a_cell.map": mixed(b"\r\n")[:66 * 30 + 12] + b"A" + mixed(b"\r\n")[66 * 30 + 13:],
}

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
