"""The frame model: what a frame of the editor should show, rendered from the generated resource files.

ExpectedFrame renders a frame from the resource files alone (sprite sheet, HUD
bar, font datafile) and the editor state (cells, cursor), in the editor's
5-6-5 colour format as a screenshot shows it. The tests compare screenshots
against it region by region, so a fault names the region it is in.
"""

import os
import struct

from screen import BACKGROUND, BLACK, SCREEN_H, SCREEN_W, WHITE, Picture, blend_trans16, bmp565

# Sprite cells of block types 1..6 in the sprite sheet.
SPRITE_CELLS = {1: (110, 14), 2: (120, 14), 3: (130, 14), 4: (140, 14), 5: (140, 24), 6: (140, 34)}
# Top-left corners of the double-size previews in the HUD palette.
PREVIEWS = {1: (320, 410), 2: (320, 430), 3: (320, 450), 4: (340, 410), 5: (340, 430), 6: (340, 450)}
# The middle of each preview, where a click picks its block.
PREVIEW_MIDDLES = {b: (x + 10, y + 10) for b, (x, y) in PREVIEWS.items()}
LABELS = (("X-POS:", 410), ("Y-POS:", 430), ("BTYPE:", 450))
READOUT_X = 460
READOUT_ROWS = (410, 430, 450)  # X-POS, Y-POS, BTYPE
PALE_BLUE = bmp565(192, 192, 255)


class Font:
    """The first object of an Allegro 4 datafile, read as a mono bitmap font
    (the generated fonts.dat is an unpacked datafile holding one FONT)."""

    def __init__(self, glyphs):
        self.glyphs = glyphs  # {char code: (w, h, [row bit lists])}

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"slh." or data[4:8] != b"ALL.":
            raise ValueError("%s: not an unpacked Allegro datafile" % path)
        pos = 12  # magic, datafile magic, object count
        while data[pos:pos + 4] == b"prop":
            size = struct.unpack_from(">I", data, pos + 8)[0]
            pos += 12 + size
        if data[pos:pos + 4] != b"FONT":
            raise ValueError("%s: first object is %r, not a font" % (path, data[pos:pos + 4]))
        pos += 12  # type, packed size, unpacked size
        legacy, ranges = struct.unpack_from(">hH", data, pos)
        if legacy != 0:
            raise ValueError("%s: old-style font (size %d) not supported" % (path, legacy))
        pos += 4
        glyphs = {}
        for _ in range(ranges):
            mono, begin, end = struct.unpack_from(">BII", data, pos)
            pos += 9
            if not mono:
                raise ValueError("%s: colour font range not supported" % path)
            for code in range(begin, end + 1):
                w, gh = struct.unpack_from(">HH", data, pos)
                pos += 4
                stride = (w + 7) // 8
                rows = []
                for r in range(gh):
                    line = data[pos + r * stride:pos + (r + 1) * stride]
                    rows.append([bool(line[i // 8] & (0x80 >> (i % 8))) for i in range(w)])
                pos += stride * gh
                glyphs[code] = (w, gh, rows)
        return cls(glyphs)

    def text_pixels(self, text, x, y):
        """Set of (px, py) that textout sets for `text` at top-left (x, y)."""
        out = set()
        for ch in text:
            w, _gh, rows = self.glyphs[ord(ch)]
            for r, bits in enumerate(rows):
                for i, on in enumerate(bits):
                    if on:
                        out.add((x + i, y + r))
            x += w
        return out



def cell_middle(c, r):
    """The frame pixel in the middle of cell (c, r)."""
    return (10 * c + 5, 10 * r + 5)

def datafile(*objects):
    """An unpacked Allegro datafile of (type, body) objects, as Font.load reads one."""
    out = b"slh.ALL." + struct.pack(">I", len(objects))
    for kind, body in objects:
        out += kind + struct.pack(">II", len(body), len(body)) + body
    return out


class Resources:
    """The generated resource files of one data folder, decoded once."""

    def __init__(self, res_dir):
        self.sprites = Picture.load(os.path.join(res_dir, "HISprite.pcx"))
        self.bar = Picture.load(os.path.join(res_dir, "EDBar.pcx"))
        self.font = Font.load(os.path.join(res_dir, "fonts.dat"))

    def sprite565(self, block_type, i, j):
        """Pixel (i, j) of a block type's 10 x 10 sprite cell, as drawn."""
        sx, sy = SPRITE_CELLS[block_type]
        return self.sprites.pixel565(sx + i, sy + j)


class ExpectedFrame:
    """What one frame of the editor should show.

    cells: {(column, row): value}, missing cells empty; values outside 1..6
    are not drawn but are shown by the BTYPE readout.
    """

    def __init__(self, res, cells, cursor):
        self.res = res
        self.cells = dict(cells)
        self.cursor = cursor
        self.w, self.h = SCREEN_W, SCREEN_H
        self.px = [BACKGROUND] * (self.w * self.h)
        self._level()
        self._hud()

    def _put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def _get(self, x, y):
        return self.px[y * self.w + x]

    def _level(self):
        for (c, r), v in self.cells.items():
            if v in SPRITE_CELLS:
                for j in range(10):
                    for i in range(10):
                        self._put(10 * c + i, 10 * r + j, self.res.sprite565(v, i, j))
        cx, cy = 10 * self.cursor[0], 10 * self.cursor[1]
        for y in range(cy, cy + 11):
            for x in range(cx, cx + 11):
                if x < self.w and y < self.h:
                    self._put(x, y, blend_trans16((0, 0, 255), self._get(x, y), 64))
        for k in range(11):
            for x, y in ((cx + k, cy), (cx + k, cy + 10), (cx, cy + k), (cx + 10, cy + k)):
                self._put(x, y, WHITE)

    def _text(self, text, x, y, colour):
        for p in self.res.font.text_pixels(text, x, y):
            self._put(p[0], p[1], colour)

    def _outline(self, x1, y1, x2, y2, colour):
        for x in range(x1, x2 + 1):
            self._put(x, y1, colour)
            self._put(x, y2, colour)
        for y in range(y1, y2 + 1):
            self._put(x1, y, colour)
            self._put(x2, y, colour)

    def readouts(self):
        x, y = self.cursor
        return (str(x), str(y), str(self.cells.get((x, y), 0)))

    def _hud(self):
        bar = self.res.bar
        for y in range(80):
            for x in range(640):
                self._put(x, 400 + y, bar.pixel565(x, y))
        for y in range(430, 451):
            for x in range(300, 321):
                self._put(x, y, BLACK)
        for t in range(1, 7):
            dx, dy = PREVIEWS[t]
            for j in range(20):
                for i in range(20):
                    self._put(dx + i, dy + j, self.res.sprite565(t, i // 2, j // 2))
            self._outline(dx, dy, dx + 20, dy + 20, BLACK)
        for text, y in LABELS:
            self._text(text, 370, y, BLACK)
        for text, y in zip(self.readouts(), READOUT_ROWS):
            self._text(text, READOUT_X + 2, y + 2, BLACK)
            self._text(text, READOUT_X, y, PALE_BLUE)

    def pixel(self, x, y):
        return self._get(x, y)

    def diff(self, shot, x1, y1, x2, y2, limit=8):
        """(count, samples) of screenshot pixels in the inclusive rectangle
        that differ from this frame."""
        return shot.mismatches(self.pixel, x1, y1, x2, y2, limit=limit)


def find_marker(shot):
    """Cursor (column, row) whose white outline corner is in the screenshot,
    or None: the first cell whose top-left pixel and the rest of its top row
    and left column are white."""
    for r in range(40):
        for c in range(64):
            x, y = 10 * c, 10 * r
            if shot.pixel(x, y) != WHITE:
                continue
            if all(shot.pixel(x + k, y) == WHITE and shot.pixel(x, y + k) == WHITE
                   for k in range(10)):
                return (c, r)
    return None
