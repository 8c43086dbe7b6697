"""quorlmap sheet, the real binary: each level's picture in the sheet is
the one render draws of it, at its place in the rows, its file name under
it in the font's colour, the gaps empty; the bounds are refused before
anything is read or drawn, every input as render refuses it, and memory
does not grow with the count of rows.

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_RES_DIR.
"""

import os
import unittest

from screen import Picture, have_convert
from test_quorlmap import GOOD, OTHER, QuorlmapCase, random_map
from test_quorlmap_files import run_measured

W, H, GAP = 640, 400, 8
HINT = " (fewer --columns, a smaller --scale or fewer levels)"
WHITE, BLACK = bytes((255, 255, 255)), bytes((0, 0, 0))


class Sheet(QuorlmapCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not have_convert():
            raise unittest.SkipTest("ImageMagick is needed to decode the PNGs")
        t = cls.tool
        # Three forms, three levels: each picture must be its own level's.
        t.put("third.map", random_map(3))
        t.ok("convert", "third.map", "third.tmx")
        t.ok("convert", "other.map", "other.txt")
        cls.levels = ["good.map", "other.txt", "third.tmx"]
        cls.rendered = {}
        for scale in (1, 2):
            for name in cls.levels:
                out = "r%d-%s.png" % (scale, name)
                t.ok("render", name, out, "--scale", str(scale))
                cls.rendered[scale, name] = Picture.load(t.path(out)).region(0, 0, W * scale, H * scale)

    def test_each_picture_is_renders_at_its_place_with_its_name_under_it(self):
        t = self.tool
        # (options, columns, scale)
        cases = [((), 2, 1), (("--columns", "1"), 1, 1), (("--columns", "2", "--scale", "2"), 2, 2),
                 (("--columns", "1", "--scale", "2"), 1, 2), (("--columns", "3", "--scale", "2"), 3, 2)]
        for options, columns, s in cases:
            with self.subTest(options=options):
                self.assertEqual(t.run("sheet", *self.levels, "s.png", *options), (0, "", []))
                sheet = Picture.load(t.path("s.png"))
                rows = (len(self.levels) + columns - 1) // columns
                self.assertEqual((sheet.width, sheet.height),
                                 ((columns * (W + GAP) - GAP) * s, rows * (H + GAP) * s))
                for i, name in enumerate(self.levels):
                    x, y = i % columns * (W + GAP) * s, i // columns * (H + GAP) * s
                    self.assertTrue(sheet.region(x, y, W * s, H * s) == self.rendered[s, name],
                                    "%s at (%d, %d) is render's picture" % (name, x, y))
                    label = sheet.region(x, y + H * s, W * s, GAP * s)
                    pixels = [label[j:j + 3] for j in range(0, len(label), 3)]
                    self.assertEqual(set(pixels), {WHITE, BLACK}, "the name in white on the gap")
                    inked = {j % (W * s) for j, p in enumerate(pixels) if p == WHITE}
                    self.assertTrue(inked, "a name under " + name)
                    self.assertLess(max(inked), len(name) * 8 * s, "the name's own width, no more")
                    if i % columns < columns - 1:  # the gap right of the picture is empty
                        gap = sheet.region(x + W * s, y, GAP * s, H * s)
                        self.assertEqual(gap, BLACK * (GAP * s * H * s))
                # Where a row is not full, nothing is drawn.
                empty = len(self.levels) % columns
                if empty:
                    x = empty * (W + GAP) * s
                    y = (rows - 1) * (H + GAP) * s
                    self.assertEqual(sheet.region(x, y, sheet.width - x, sheet.height - y),
                                     BLACK * ((sheet.width - x) * (sheet.height - y)))

    def test_the_standard_input_is_a_level_too(self):
        t = self.tool
        code, _, err = t.pipe("sheet", "good.map", "-", "p.png", "--columns", "1", data=OTHER)
        self.assertEqual((code, err), (0, []))
        sheet = Picture.load(t.path("p.png"))
        self.assertTrue(sheet.region(0, H + GAP, W, H) == self.rendered[1, "other.txt"], "the level piped in")

    def test_bounds_and_inputs_are_refused_with_nothing_written(self):
        t = self.tool
        t.put("bad.txt", b"##\n#x\n")
        os.makedirs(t.path("folder.map"), exist_ok=True)
        t.put("kept.png", b"an old sheet")
        t.put("level.png", GOOD)
        missing = ["no%d.map" % i for i in range(1001)]  # the bounds are judged before any is read
        bound = "quorlmap: sheet: the sheet would be "
        # (arguments before OUT, the one line, or the command whose line it is)
        cases = [
            (missing, "quorlmap: sheet: 1001 levels; a sheet holds at most 1000"),
            (missing[:26] + ["--columns", "26"], bound + "16840 x 408 pixels, more than 16384 a side" + HINT),
            (missing[:41] + ["--columns", "1"], bound + "640 x 16728 pixels, more than 16384 a side" + HINT),
            (missing[:4] + ["--columns", "4", "--scale", "7"], bound + "18088 x 2856 pixels, more than 16384 a side" + HINT),
            (["good.map", "missing.map"], ("render", "missing.map")),
            (["good.map", "bad.txt"], ("render", "bad.txt")),
            (["folder.map", "good.map"], ("render", "folder.map")),
            (["good.map", "good.png"], ("render", "good.png")),
            (["good.map", "-", "-"], "quorlmap: cannot read the standard input again: an earlier - took it"),
            (["--from", "map", "good.map", "kept.png"],
             "quorlmap: sheet: kept.png would be written over kept.png, which this run reads"),
        ]
        for args, line in cases:
            with self.subTest(args=args[-3:]):
                if isinstance(line, tuple):
                    _, _, render_err = t.run(line[0], line[1], "r.png")
                    self.assertEqual(len(render_err), 1, render_err)
                    line = render_err[0]
                code, out, err = t.run("sheet", *args, "kept.png")
                self.assertEqual((code, out, err), (2, "", [line]))
                self.assertEqual(t.get("kept.png"), b"an old sheet")
        code, _, err = t.run("sheet", "good.map", "s.gif")
        self.assertEqual((code, err[0]), (2, "quorlmap: sheet: s.gif: the sheet must be a file ending in .png"))
        self.assertFalse(os.path.exists(t.path("s.gif")))

    def test_memory_holds_one_row_of_pictures_whatever_the_rows(self):
        t = self.tool
        peak = {}
        for rows in (1, 12):
            code, out, _, peak[rows] = run_measured(t, ["sheet"] + ["good.map"] * (10 * rows)
                                                    + ["m.png", "--columns", "10"])
            self.assertEqual((code, out), (0, ""))
        # A row is 6472 x 408 pixels, 5 MB at 16 bits; twelve rows held whole would be 60 MB more.
        self.assertLess(peak[12], peak[1] + 10, peak)


if __name__ == "__main__":
    unittest.main()
