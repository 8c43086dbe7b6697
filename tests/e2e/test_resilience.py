"""Damaged resource files and hostile level map files against the real program."""

import os
import random
import struct
import unittest

from editor import RESOURCES, EditorTestCase, resource_bytes
from frame import datafile
from mapfile import BLOCK_CHARS, random_bytes
from screen import BMP_SIZE, TITLE_SHOT
from wait import wait_until

ROWS, COLS, ROW_BYTES = 40, 64, 67


def with_field(data, offset, fmt, *values):
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, *values)
    return bytes(out)


def damaged_cases():
    """(file, what, bytes). The WAV header: channels at 22, rate at 24;
    the PCX header: window (xmin, ymin, xmax, ymax) at 4."""
    pcx, wav = resource_bytes("HISprite.pcx"), resource_bytes("select.wav")
    dat = resource_bytes("fonts.dat")
    cases = [
        ("HISprite.pcx", "first 200 bytes", pcx[:200]),
        ("QuorlED.pcx", "first 200 bytes", resource_bytes("QuorlED.pcx")[:200]),
        ("EDBar.pcx", "first 200 bytes", resource_bytes("EDBar.pcx")[:200]),
        ("HISprite.pcx", "header says 65536 x 65536", with_field(pcx, 4, "<HHHH", 0, 0, 65535, 65535)),
        ("select.wav", "RIFX instead of RIFF", b"RIFX" + wav[4:]),
        ("escape.wav", "header only", resource_bytes("escape.wav")[:44]),
        ("select.wav", "sample rate 0", with_field(wav, 24, "<I", 0)),
        ("fonts.dat", "text, not a datafile", b"not a datafile\n" * 20),
        ("fonts.dat", "first object not a font", datafile((b"DATA", b"abcd"))),
        ("fonts.dat", "first 24 bytes", dat[:24]),
        ("fonts.dat", "first 100 bytes", dat[:100]),
    ]
    cases += [(name, "empty", b"") for name in RESOURCES]
    return cases


class DamagedResources(EditorTestCase):

    def run_damaged(self, name, data):
        ed = self.editor(start=False)
        ed.prepare({name: data})
        ed.spawn()
        title = ed.path(TITLE_SHOT)
        wait_until(
            lambda: ed.proc.poll() is not None
            or (os.path.exists(title) and os.path.getsize(title) == BMP_SIZE),
            10, what="the editor to fail or show its title")
        if ed.proc.poll() is not None:
            code = ed.proc.returncode
            self.assertGreaterEqual(code, 0, "killed by signal %d: %s" % (-code, ed.stderr_text()))
            self.assertEqual(code, 1, ed.stderr_text())
            lines = ed.quorled_lines()
            self.assertEqual(len(lines), 1, ed.stderr_text())
            self.assertIn(ed.path(name), lines[0])
            self.assertFalse(ed.exists(TITLE_SHOT))
        else:
            # The library read it: the editor must then work, sounds and HUD text included.
            ed.wait_ready()
            ed.leave_title()
            ed.keys(["1", "BackSpace"])
            ed.shot()
            self.assertTrue(ed.alive(), "ended in the frame loop: %s" % ed.proc.returncode)
            self.assertEqual(ed.quit(), 0)
        ed.stop()

    def test_damaged_resource_fails_cleanly_or_works(self):
        for name, what, data in damaged_cases():
            with self.subTest(file=name, damage=what):
                self.run_damaged(name, data)


# ------------------------------------------------------------- map file model

class MapModel:
    """The grid as the loader and saver treat it, carried across loads."""

    def __init__(self):
        self.grid = [bytearray(ROW_BYTES) for _ in range(ROWS)]

    @staticmethod
    def text_bytes(raw):
        """The data a DOS text stream reads: up to the first 0x1A; a CR is
        dropped and the byte after it taken as it is."""
        raw = raw.split(b"\x1a", 1)[0]
        out, i = bytearray(), 0
        while i < len(raw):
            if raw[i] == 0x0D:
                i += 1
                if i < len(raw):
                    out.append(raw[i])
            else:
                out.append(raw[i])
            i += 1
        return bytes(out)

    def load(self, raw):
        data, pos = self.text_bytes(raw), 0
        for y in range(ROWS):
            if pos >= len(data):
                break  # the data has ended: the row keeps what it held
            row, n = self.grid[y], 0
            while pos < len(data):
                c = data[pos]
                pos += 1
                row[n] = c
                n += 1
                if c == 0x0A:
                    break
                if n == ROW_BYTES - 1:  # fgets(row, 67) is full: drop the rest of the line
                    while pos < len(data):
                        pos += 1
                        if data[pos - 1] == 0x0A:
                            break
                    break
            row[n] = 0
        for row in self.grid:
            for x in range(COLS):
                if row[x] in BLOCK_CHARS:
                    row[x] = BLOCK_CHARS.index(row[x])

    def save(self):
        return b"".join(bytes(BLOCK_CHARS[v] for v in row[:COLS] if v < len(BLOCK_CHARS)) + b"\r\n"
                        for row in self.grid)


def random_map(rng):
    """A map file mixing well-formed rows, odd lengths and line ends, control
    bytes and bytes that are no block character."""
    if rng.random() < 0.15:
        return random_bytes(rng, rng.randrange(0, 3000))
    odd = [0x00, 0x01, 0x03, 0x06, 0x07, 0x41, 0xC4, 0x7F, 0xFF, 0x0D]
    out = bytearray()
    for _ in range(rng.randrange(0, 48)):
        n = rng.choice([0, 1, 10, 62, 63, 64, 64, 64, 65, 66, 67, 90, 140, rng.randrange(80)])
        for _ in range(n):
            out.append(rng.choice(odd) if rng.random() < 0.08 else rng.choice(BLOCK_CHARS))
        out += rng.choice([b"\r\n", b"\r\n", b"\n", b"\r", b"", b"\r\r\n", b"\n\r"])
    if rng.random() < 0.15:
        out.insert(rng.randrange(len(out) + 1), 0x1A)
    return bytes(out)


def format_problems(saved):
    """What makes a saved map file ill-formed, or []."""
    problems = []
    lines = saved.split(b"\r\n")
    if len(lines) != ROWS + 1 or lines[-1] != b"":
        problems.append("%d CR LF-ended lines, tail %r" % (saved.count(b"\r\n"), lines[-1][:20]))
    for i, line in enumerate(lines[:-1]):
        if len(line) > COLS:
            problems.append("line %d has %d bytes" % (i + 1, len(line)))
        bad = set(line) - set(BLOCK_CHARS)
        if bad:
            problems.append("line %d holds %s" % (i + 1, sorted(hex(b) for b in bad)))
    return problems


def first_difference(got, want):
    g, w = got.split(b"\r\n"), want.split(b"\r\n")
    for i, (a, b) in enumerate(zip(g, w)):
        if a != b:
            return "line %d: program %r, model %r" % (i + 1, a, b)
    return "line counts %d vs %d" % (len(g), len(w))


class RandomMaps(EditorTestCase):

    def test_random_maps_load_and_save_as_the_model_says(self):
        rng = random.Random(20240601)
        ed = self.editor()
        ed.leave_title()
        model = MapModel()
        for i in range(50):
            raw = b"" if i == 0 else random_map(rng)
            agree = False
            with self.subTest(map=i, raw=raw[:300]):
                ed.load(raw)
                saved = ed.save()
                self.assertTrue(ed.alive(), "editor ended: %s" % ed.proc.returncode)
                self.assertEqual(format_problems(saved), [])
                model.load(raw)
                want = model.save()
                self.assertTrue(saved == want, first_difference(saved, want))
                agree = True
            if not agree:
                break  # the grids now differ: later maps would only repeat it
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
