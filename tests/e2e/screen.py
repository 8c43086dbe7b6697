"""Screenshots and colours: the one picture reader, and colours as the editor's 16-bit screen shows them.

Bmp reads the 24-bit bottom-up BMP screenshots that Allegro's save_bmp
writes; Picture.load decodes any other picture (PNG, PCX) with ImageMagick.
Both give pixel(x, y) -> (r, g, b) with (0, 0) the top-left pixel, and
mismatches(expected, rect) for region comparisons.
"""

import os
import shutil
import struct
import subprocess
import unittest

SCREEN_W, SCREEN_H = 640, 480
BMP_SIZE = 54 + SCREEN_W * SCREEN_H * 3
TITLE_SHOT = "screen001.bmp"
FRAME_SHOT = "screen002.bmp"


# --------------------------------------------------------------------- colours

def expand565(r5, g6, b5):
    """A 5-6-5 pixel as the 24-bit BMP written by Allegro's save_bmp shows it."""
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def q565(rgb):
    """Quantise an 8-bit (r, g, b) to its 5-6-5 parts, as makecol16 does."""
    r, g, b = rgb
    return (r >> 3, g >> 2, b >> 3)


def bmp565(r, g, b):
    """What makecol16(r, g, b) reads as in a screenshot."""
    return expand565(*q565((r, g, b)))


def _pack565(p):
    r5, g6, b5 = p
    return (r5 << 11) | (g6 << 5) | b5


def _unpack565(c):
    return ((c >> 11) & 31, (c >> 5) & 63, c & 31)


def blend_trans16(src_rgb, dst_rgb, alpha):
    """Allegro 4's 16-bit translucent blender (_blender_trans16), C unsigned
    long (64-bit) arithmetic: src drawn over dst at alpha 0..255. Takes and
    returns 8-bit colours as a screenshot shows them."""
    mask = (1 << 64) - 1
    x = _pack565(q565(src_rgb))
    y = _pack565(q565(dst_rgb))
    n = (alpha + 1) // 8 if alpha else 0
    x = ((x & 0xFFFF) | (x << 16)) & 0x7E0F81F
    y = ((y & 0xFFFF) | (y << 16)) & 0x7E0F81F
    res = (((((x - y) & mask) * n) & mask) // 32 + y) & mask & 0x7E0F81F
    return expand565(*_unpack565(((res & 0xFFFF) | (res >> 16)) & 0xFFFF))


BACKGROUND = bmp565(64, 64, 92)  # the level area's background colour
WHITE = bmp565(255, 255, 255)
BLACK = (0, 0, 0)
CURSOR_TINT = blend_trans16((0, 0, 255), BACKGROUND, 64)  # marker interior over background


# -------------------------------------------------------------------- pictures

def have_convert():
    return bool(shutil.which("convert") or shutil.which("magick"))


def convert_exe():
    """ImageMagick's command; raises unittest.SkipTest when it is not installed."""
    exe = shutil.which("convert") or shutil.which("magick")
    if not exe:
        raise unittest.SkipTest("ImageMagick convert not installed")
    return exe


class Picture:
    """Pixels as rows (top first) of (r, g, b) tuples."""

    def __init__(self, width, height, rgb):
        """rgb: packed top-down r, g, b bytes."""
        self.width, self.height = width, height
        self._rgb = rgb
        self._rows = None

    @classmethod
    def load(cls, path):
        """Any picture ImageMagick reads (PNG, PCX, ...), as 8-bit RGB."""
        out = subprocess.run([convert_exe(), path, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=30).stdout
        # P6 header: magic, width, height, maxval, each ended by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while out[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not out[pos:pos + 1].isspace():
                pos += 1
            fields.append(out[start:pos])
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("%s: unexpected ppm header %r" % (path, fields))
        w, h = int(fields[1]), int(fields[2])
        return cls(w, h, out[pos:pos + w * h * 3])

    def _row(self, y):
        raw = self._rgb[y * self.width * 3:(y + 1) * self.width * 3]
        return list(zip(raw[0::3], raw[1::3], raw[2::3]))

    def region(self, x, y, w, h):
        """The packed r, g, b bytes of the w x h pixels at (x, y), row by row:
        cheap to compare for a large picture (one Picture.load made; a Bmp
        has rows())."""
        stride = self.width * 3
        return b"".join(self._rgb[(y + r) * stride + x * 3:(y + r) * stride + (x + w) * 3] for r in range(h))

    def rows(self):
        """All pixels as rows (top first) of (r, g, b) tuples; built once."""
        if self._rows is None:
            self._rows = [self._row(y) for y in range(self.height)]
        return self._rows

    def pixel(self, x, y):
        """(r, g, b) of pixel (x, y), y counted from the top."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError((x, y))
        return self.rows()[y][x]

    def pixel565(self, x, y):
        """The pixel as it shows after the editor's load into 16-bit colour."""
        return bmp565(*self.pixel(x, y))

    def mismatches(self, expected, x1, y1, x2, y2, exclude=None, limit=20):
        """Pixels of the inclusive rectangle (x1, y1)-(x2, y2) that differ
        from `expected`.

        expected: an (r, g, b), another Picture (same positions), or a callable
        (x, y) -> (r, g, b). exclude: optional callable (x, y) -> bool for
        pixels to skip. Returns (count, [((x, y), got, want), ...up to limit]).
        """
        if isinstance(expected, Picture):
            other = expected.rows()
            want_of = lambda xx, yy: other[yy][xx]
        elif callable(expected):
            want_of = expected
        else:
            want_of = None
        count, samples = 0, []
        rows = self.rows()
        for yy in range(y1, y2 + 1):
            row = rows[yy]
            for xx in range(x1, x2 + 1):
                got = row[xx]
                want = expected if want_of is None else want_of(xx, yy)
                if got != want and not (exclude and exclude(xx, yy)):
                    count += 1
                    if len(samples) < limit:
                        samples.append(((xx, yy), got, want))
        return count, samples


class Bmp(Picture):
    """An uncompressed 24-bit BMP (bottom-up rows, BGR), as save_bmp writes it."""

    def __init__(self, data):
        if len(data) < 54 or data[:2] != b"BM":
            raise ValueError("not a BMP (%d bytes)" % len(data))
        self.data = bytes(data)
        self.offset = struct.unpack_from("<I", data, 10)[0]
        width, h, _planes, self.bpp = struct.unpack_from("<iiHH", data, 18)
        self.compression = struct.unpack_from("<I", data, 30)[0]
        self.bottom_up = h > 0
        super().__init__(width, abs(h), None)
        if self.bpp != 24 or self.compression != 0:
            raise ValueError("BMP is %d bpp, compression %d" % (self.bpp, self.compression))
        self.stride = (self.width * 3 + 3) & ~3
        need = self.offset + self.stride * self.height
        if len(data) < need:
            raise ValueError("BMP truncated: %d of %d bytes" % (len(data), need))

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def _row(self, y):
        row = self.height - 1 - y if self.bottom_up else y
        i = self.offset + row * self.stride
        raw = self.data[i:i + self.width * 3]
        return list(zip(raw[2::3], raw[1::3], raw[0::3]))


_resource_cache = {}


def resource_image(name, width, height, res_dir):
    """A generated picture (e.g. "QuorlED.pcx", 640, 480) of the folder
    `res_dir`, decoded once; raises unittest.SkipTest without ImageMagick."""
    path = os.path.join(res_dir, name)
    key = (path, os.path.getmtime(path))
    if key not in _resource_cache:
        img = Picture.load(path)
        if (img.width, img.height) != (width, height):
            raise ValueError("%s is %dx%d, not %dx%d" % (path, img.width, img.height, width, height))
        _resource_cache[key] = img
    return _resource_cache[key]


def as_shown(img, dx=0, dy=0):
    """Callable (x, y) -> colour of the picture `img` drawn at (dx, dy) in the
    16-bit back buffer, as a screenshot shows it (for mismatches)."""
    return lambda x, y: img.pixel565(x - dx, y - dy)


def empty_grid_pixel(cx=0, cy=0):
    """Callable (x, y) -> expected colour of the level area (0, 0)-(639, 399)
    for an empty grid with the cursor on cell (cx, cy): background, white
    11 x 11 outline, tinted 9 x 9 interior (clipped at x 639)."""
    x1, y1 = 10 * cx, 10 * cy
    x2, y2 = x1 + 10, y1 + 10

    def want(x, y):
        if x1 <= x <= x2 and y1 <= y <= y2:
            if x in (x1, x2) or y in (y1, y2):
                return WHITE
            return CURSOR_TINT
        return BACKGROUND
    return want
