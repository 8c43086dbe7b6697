"""quorlmap, the level file outside the editor: the real binary on a private
copy beside its own quorl/ folder, with no X display in its environment.

Its pictures are compared with the real editor's screenshot after L and U,
its PNGs are decoded by ImageMagick, its map files with what the editor's S
writes, and its text with what git shows through the textconv lines of docs/quorlmap.md.

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_BIN and
QUORLED_RES_DIR as for the editor's tests.
"""

import os
import random
import re
import shutil
import subprocess
import unittest

from editor import EditorTestCase
from mapfile import BLOCK_CHARS, EMPTY_MAP, MAP_FILE
from quorlmap import Tool, check_quorlmap
from screen import BACKGROUND, SCREEN_W, Bmp, Picture, empty_grid_pixel, have_convert

TEXT_CHARS = [" ", "\u2588", "\u2593", "\u2592", "\u2591", "#", "@"]
NO_BLOCK = "\u00b7"
USAGE_LINE = "usage: quorlmap render LEVEL OUT [--scale N] [--cursor C,R] [--frame]"
ALLOWED = ": expected a space, 0-6 or one of \u2588 \u2593 \u2592 \u2591 # @ \u00b7"


def random_map(seed):
    rng = random.Random(seed)
    return b"".join(bytes(rng.choice(BLOCK_CHARS) for _ in range(64)) + b"\r\n"
                    for _ in range(40))


GOOD = random_map(1)
OTHER = GOOD[:66 * 3 + 5] + b"@" + GOOD[66 * 3 + 6:]  # row 3, column 5 changed
LINES = GOOD.split(b"\r\n")[:40]


def with_lines(**changes):
    """GOOD with some of its lines replaced: row_N=b"..." (line end included)."""
    lines = [l + b"\r\n" for l in LINES]
    for key, data in changes.items():
        lines[int(key[4:])] = data
    return b"".join(lines)


# Files that differ from what S writes, each in another way.
DAMAGED = {
    "stray bytes": with_lines(row_2=b"A" + LINES[2][1:63] + b"\xC4\r\n",
                              row_7=b"\x03\x00" + LINES[7][2:] + b"\r\n"),
    "short and long lines": with_lines(row_0=LINES[0][:10] + b"\r\n",
                                       row_5=LINES[5] + b"##\r\n"),
    "LF alone and a lone CR": with_lines(row_1=LINES[1] + b"\n",
                                         row_9=LINES[9][:30] + b"\r" + LINES[9][30:] + b"\r\n"),
    "0x1A in line 6": GOOD[:66 * 5] + b"\x1Atrailing",
    "39 lines": GOOD[:66 * 39],
    "more after the 40th line": GOOD + b"#\r\n",
    "no line end at the end": GOOD[:-2],
}


class QuorlmapCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        check_quorlmap()
        cls.tool = Tool()
        cls.tool.put("good.map", GOOD)
        cls.tool.put("other.map", OTHER)

    @classmethod
    def tearDownClass(cls):
        cls.tool.close()

    def assert_one_line(self, err, line, with_usage):
        """stderr is line, and the usage after it when with_usage."""
        self.assertEqual(err[0], line)
        if with_usage:
            self.assertEqual(err[1], USAGE_LINE)
        else:
            self.assertEqual(len(err), 1, err)


class Usage(QuorlmapCase):
    """Exit statuses and messages for good and bad command lines and files."""

    def test_table(self):
        t = self.tool
        t.put("bad.txt", "##\n#x\n".encode())
        t.put("damaged.map", DAMAGED["stray bytes"])
        os.makedirs(t.path("folder.map"), exist_ok=True)
        for fifo in ("fifo.map", "fifo.txt"):
            if not os.path.exists(t.path(fifo)):
                os.mkfifo(t.path(fifo))  # never opened: no writer would ever come
        usage = USAGE_LINE
        # (arguments, status, first stderr line or None, usage follows, stdout start)
        cases = [
            ((), 2, "quorlmap: no command given", True, ""),
            (("--help",), 0, None, False, usage),
            (("render", "--help"), 0, None, False, usage),
            (("render", "-h"), 0, None, False, usage),
            (("check", "-h"), 0, None, False, usage),
            (("diff", "--help"), 0, None, False, usage),
            (("paint", "good.map"), 2, "quorlmap: unknown command paint", True, ""),
            (("render", "good.map", "o.png", "--bogus"), 2,
             "quorlmap: render: unknown option --bogus", True, ""),
            (("render", "good.map", "o.png", "--fix"), 2,
             "quorlmap: render: unknown option --fix", True, ""),
            (("diff", "good.map", "other.map", "--scale", "2"), 2,
             "quorlmap: diff: --scale goes with --picture OUT", True, ""),
            (("render", "good.map", "o.png", "-xh"), 2,
             "quorlmap: render: unknown option -x", True, ""),
            (("render", "good.map", "o.png", "--scale"), 2,
             "quorlmap: render: --scale needs a value", True, ""),
            (("render", "good.map", "o.png", "--scale", "9"), 2,
             'quorlmap: render: --scale wants a whole number from 1 to 8, not "9"', True, ""),
            (("render", "good.map", "o.png", "--scale", "2x"), 2,
             'quorlmap: render: --scale wants a whole number from 1 to 8, not "2x"', True, ""),
            (("render", "good.map", "o.png", "--cursor", "64,0"), 2,
             'quorlmap: render: --cursor wants C,R (column 0 to 63, row 0 to 39), not "64,0"',
             True, ""),
            (("render", "good.map", "o.png", "--cursor", "3"), 2,
             'quorlmap: render: --cursor wants C,R (column 0 to 63, row 0 to 39), not "3"',
             True, ""),
            (("render", "good.map"), 2, "quorlmap: render: missing argument", True, ""),
            (("render", "good.map", "o.png", "x"), 2,
             "quorlmap: render: unexpected argument x", True, ""),
            (("render", "good.map", "o.gif"), 2,
             "quorlmap: render: o.gif: the picture must end in .png or .bmp", True, ""),
            (("render", "missing.map", "o.png"), 2,
             "quorlmap: cannot read missing.map: No such file or directory", False, ""),
            (("render", "folder.map", "o.png"), 2,
             "quorlmap: cannot read folder.map: Is a directory", False, ""),
            (("render", "good.map", "no/such/o.png"), 2,
             "quorlmap: cannot write no/such/o.png: No such file or directory", False, ""),
            (("render", "good.png", "o.png"), 2,
             "quorlmap: cannot read good.png: no level is read from this kind of file", False, ""),
            (("check", "fifo.map"), 2, "quorlmap: cannot read fifo.map: not a regular file",
             False, ""),
            (("convert", "fifo.txt", "o.map"), 2,
             "quorlmap: cannot read fifo.txt: not a regular file", False, ""),
            (("check",), 2, "quorlmap: check: missing argument", True, ""),
            (("check", "good.map"), 0, None, False, ""),
            (("check", "damaged.map"), 1, None, False, "damaged.map:3:1: byte 0x41"),
            (("check", "good.map", "missing.map"), 2,
             "quorlmap: cannot read missing.map: No such file or directory", False, ""),
            (("text", "good.map", "other.map"), 2,
             "quorlmap: text: unexpected argument other.map", True, ""),
            (("text", "missing.map"), 2,
             "quorlmap: cannot read missing.map: No such file or directory", False, ""),
            (("convert", "good.map", "o.gif"), 2,
             "quorlmap: convert: o.gif: cannot convert to this kind of file", True, ""),
            (("convert", "good.xyz", "o.map"), 2,
             "quorlmap: cannot read good.xyz: No such file or directory", False, ""),
            (("convert", "good.png", "o.map"), 2,
             "quorlmap: convert: good.png: cannot convert from this kind of file", True, ""),
            (("convert", "bad.txt", "o.map"), 2,
             "quorlmap: bad.txt:2:2: unknown character U+0078" + ALLOWED, False, ""),
            (("convert", "good.map", "no/such/o.txt"), 2,
             "quorlmap: cannot write no/such/o.txt: No such file or directory", False, ""),
            (("diff", "good.map", "good.map"), 0, None, False, ""),
            (("diff", "good.map", "other.map"), 1, None, False, "4:6: "),
            (("diff", "good.map", "missing.map"), 2,
             "quorlmap: cannot read missing.map: No such file or directory", False, ""),
            (("diff", "good.map", "other.map", "--picture", "d.gif"), 2,
             "quorlmap: diff: d.gif: the picture must end in .png or .bmp", True, ""),
        ]
        for args, status, line, with_usage, out_start in cases:
            with self.subTest(args=" ".join(args)):
                code, out, err = t.run(*args)
                self.assertEqual(code, status, err)
                self.assertTrue(out.startswith(out_start), out[:200])
                if line is None:
                    self.assertEqual(err, [])
                    continue
                self.assert_one_line(err, line, with_usage)
        self.assertFalse(os.path.exists(t.path("o.png")), "no picture after a failure")

    def test_missing_resources_name_the_file(self):
        t = Tool()
        try:
            os.remove(os.path.join(os.path.dirname(t.exe), "quorl", "HISprite.pcx"))
            t.put("good.map", GOOD)
            code, _, err = t.run("render", "good.map", "o.png")
            self.assertEqual(code, 2)
            self.assertEqual(len(err), 1, err)
            self.assertIn("HISprite.pcx", err[0])
            self.assertEqual(t.run("text", "good.map")[0], 0, "text needs no resources")
        finally:
            t.close()


class Pictures(QuorlmapCase):
    """PNG and BMP of the same drawing agree, through an independent decoder."""

    def test_png_decodes_to_the_bmp_pixels(self):
        if not have_convert():
            self.skipTest("ImageMagick is needed to decode the PNG")
        t = self.tool
        # Enlarged, most rows repeat the one above, which the writer filters
        # otherwise than the rest.
        for args in [(), ("--cursor", "63,39"), ("--frame", "--cursor", "7,3"),
                     ("--frame", "--scale", "2")]:
            with self.subTest(args=args):
                t.ok("render", "good.map", "p.png", *args)
                t.ok("render", "good.map", "p.bmp", *args)
                png, bmp = Picture.load(t.path("p.png")), Bmp.load(t.path("p.bmp"))
                scale = 2 if "--scale" in args else 1
                self.assertEqual((png.width, png.height),
                                 (scale * SCREEN_W, scale * (480 if "--frame" in args else 400)))
                self.assertEqual(png.rows(), bmp.rows())

    def test_the_marker_only_where_asked(self):
        t = self.tool
        t.put("empty.map", EMPTY_MAP)
        for args, cursor in [((), None), (("--cursor", "0,0"), (0, 0)),
                             (("--cursor", "63,39"), (63, 39)), (("--cursor", "20,7"), (20, 7))]:
            with self.subTest(args=args):
                t.ok("render", "empty.map", "e.bmp", *args)
                img = Bmp.load(t.path("e.bmp"))
                want = BACKGROUND if cursor is None else empty_grid_pixel(*cursor)
                count, samples = img.mismatches(want, 0, 0, 639, 399)
                self.assertEqual(count, 0, samples)

    def test_scale_repeats_each_pixel(self):
        t = self.tool
        t.ok("render", "good.map", "s1.bmp", "--frame")
        t.ok("render", "good.map", "s3.bmp", "--frame", "--scale", "3")
        one, three = Bmp.load(t.path("s1.bmp")), Bmp.load(t.path("s3.bmp"))
        self.assertEqual((three.width, three.height), (3 * 640, 3 * 480))
        rows1, rows3 = one.rows(), three.rows()
        for y in range(three.height):
            want = [p for p in rows1[y // 3] for _ in range(3)]
            self.assertEqual(rows3[y], want, "row %d" % y)

    def test_diff_picture_outlines_only_changed_cells(self):
        t = self.tool
        self.assertEqual(t.run("diff", "good.map", "other.map", "--picture", "d.bmp")[0], 1)
        t.ok("render", "other.map", "b.bmp")
        d, b = Bmp.load(t.path("d.bmp")), Bmp.load(t.path("b.bmp"))
        x1, y1 = 50, 30  # column 5, row 3: the outline covers (50, 30)-(60, 40)
        outline = {(x, y) for x in range(x1, x1 + 11) for y in range(y1, y1 + 11)
                   if x in (x1, x1 + 10) or y in (y1, y1 + 10)}
        count, samples = d.mismatches(b, 0, 0, 639, 399, exclude=lambda x, y: (x, y) in outline)
        self.assertEqual(count, 0, samples)
        colours = {d.pixel(x, y) for x, y in outline}
        self.assertEqual(len(colours), 1)
        self.assertNotIn(b.pixel(x1, y1), colours)


def bmp_rows(bmp):
    """A Bmp's rows, top first, as bytes (3 a pixel): cheap to compare."""
    w = bmp.width * 3
    rows = [bmp.data[bmp.offset + r * bmp.stride:bmp.offset + r * bmp.stride + w] for r in range(bmp.height)]
    return rows[::-1] if bmp.bottom_up else rows


class Diff(QuorlmapCase):
    """diff places a change as check does, from 1, on the file's own line
    and column; its picture's outline is as wide as a pixel drawn at the
    scale, so it shows at every scale."""

    def test_each_change_at_its_line_and_column(self):
        t = self.tool
        # (line, column) from 1: corners, and a cell inside
        places = [(1, 1), (1, 64), (40, 1), (40, 64), (4, 6), (21, 33)]
        lines = [bytearray(l) for l in LINES]
        for line, column in places:
            old = lines[line - 1][column - 1]
            lines[line - 1][column - 1] = BLOCK_CHARS[(BLOCK_CHARS.index(old) + 1) % len(BLOCK_CHARS)]
        b = t.put("b.map", b"".join(bytes(l) + b"\r\n" for l in lines))
        code, out, err = t.run("diff", "good.map", b)
        self.assertEqual((code, err), (1, []))
        got = [re.match(r"^(\d+):(\d+): (\d) -> (\d)$", l).groups() for l in out.splitlines()]
        self.assertEqual(sorted((int(g[0]), int(g[1])) for g in got), sorted(places))
        for line, column, was, now in got:
            # The place is B's own byte in its file, and the values its block types.
            self.assertEqual(t.get(b).split(b"\r\n")[int(line) - 1][int(column) - 1], BLOCK_CHARS[int(now)])
            self.assertEqual(LINES[int(line) - 1][int(column) - 1], BLOCK_CHARS[int(was)])

    def test_the_outline_is_a_scaled_pixel_wide_at_every_scale(self):
        t = self.tool
        x1, y1 = 50, 30  # column 5, row 3 of OTHER: the outline covers (50, 30)-(60, 40) at scale 1
        for scale in (1, 2, 3):
            with self.subTest(scale=scale):
                args = ("--scale", str(scale))
                listed = "4:6: %d -> 6\n" % BLOCK_CHARS.index(LINES[3][5])
                self.assertEqual(t.run("diff", "good.map", "other.map", "--picture", "d.bmp", *args),
                                 (1, listed, []))
                t.ok("render", "other.map", "b.bmp", *args)
                d, b = Bmp.load(t.path("d.bmp")), Bmp.load(t.path("b.bmp"))
                self.assertEqual((d.width, d.height), (640 * scale, 400 * scale))
                ring = {(x, y) for x in range(x1 * scale, (x1 + 11) * scale)
                        for y in range(y1 * scale, (y1 + 11) * scale)
                        if not ((x1 + 1) * scale <= x < (x1 + 10) * scale
                                and (y1 + 1) * scale <= y < (y1 + 10) * scale)}
                drows, brows = bmp_rows(d), bmp_rows(b)
                changed = {(x, y) for y in range(d.height) if drows[y] != brows[y]
                           for x in range(d.width) if drows[y][3 * x:3 * x + 3] != brows[y][3 * x:3 * x + 3]}
                self.assertLessEqual(changed, ring, "only the outline differs from render's")
                self.assertEqual({drows[y][3 * x:3 * x + 3] for x, y in ring}, {bytes((255, 0, 255))[::-1]},
                                 "the whole outline, %d pixels wide, in magenta" % scale)


class Files(QuorlmapCase):
    """Conversions and fixes against what the editor's own S writes."""

    def through(self, source, via):
        """convert source -> level.VIA -> back.map: (status, stderr lines)"""
        t = self.tool
        t.ok("convert", source, "level." + via)
        if os.path.exists(t.path("back.map")):
            os.remove(t.path("back.map"))
        code, _, err = t.run("convert", "level." + via, "back.map")
        return code, err

    def test_round_trips_give_the_canonical_file(self):
        """Through .txt and .csv and back a level comes out as S writes it.
        A cell of no block type has no byte in a saved file (S drops it and
        the row moves left), so a grid that holds one is refused as a map
        file, naming the cell; once check --fix has emptied such cells the
        round trip gives the fixed file."""
        t = self.tool
        for name, data in [("canonical", GOOD)] + list(DAMAGED.items()):
            with self.subTest(level=name):
                t.put("in.map", data)
                t.ok("convert", "in.map", "canon.map")
                canon = t.get("canon.map")
                if name == "canonical":
                    self.assertEqual(canon, GOOD)
                if NO_BLOCK in t.ok("text", "in.map"):
                    for via in ("txt", "csv"):
                        code, err = self.through("in.map", via)
                        self.assertEqual(code, 2, "through ." + via)
                        self.assertEqual(len(err), 1, err)
                        self.assertRegex(err[0], r"^quorlmap: level\.%s: row \d+, column \d+ "
                                         r"holds -?\d+, no block type" % via)
                        self.assertFalse(os.path.exists(t.path("back.map")), "nothing written")
                    t.run("check", "--fix", "in.map")
                    canon = t.get("in.map")
                for via in ("txt", "csv"):
                    self.assertEqual(self.through("in.map", via), (0, []), "through ." + via)
                    self.assertEqual(t.get("back.map"), canon, "through ." + via)

    def test_a_cell_of_no_block_type_is_never_written_to_a_map_file(self):
        """A CSV value outside 0..6 stays in .csv and .tmx, is refused as .map."""
        t = self.tool
        t.ok("convert", "good.map", "g.csv")
        rows = [r.split(",") for r in t.get("g.csv").decode().splitlines()]
        for row, column, value in [(0, 0, 7), (3, 17, -1), (39, 63, 65), (20, 5, 10),
                                   (12, 40, 127), (1, 62, -128)]:
            with self.subTest(row=row, column=column, value=value):
                cells = [list(r) for r in rows]
                cells[row][column] = str(value)
                t.put("odd.csv", "".join(",".join(r) + "\n" for r in cells).encode())
                t.ok("convert", "odd.csv", "kept.csv")
                self.assertEqual(t.get("kept.csv"), t.get("odd.csv"))
                t.ok("convert", "odd.csv", "odd.tmx")
                want = ("row %d, column %d holds %d, no block type: a map file cannot keep it "
                        "in its place" % (row, column, value))
                for source in ("odd.csv", "odd.tmx"):
                    t.put("o.map", GOOD)
                    self.assertEqual(t.run("convert", source, "o.map"),
                                     (2, "", ["quorlmap: %s: %s" % (source, want)]))
                    self.assertEqual(t.get("o.map"), GOOD, "the old level is kept")

    def test_check_reads_a_level_of_another_form_and_never_fixes_it(self):
        t = self.tool
        for form in ("txt", "csv", "tmx", "json"):
            t.ok("convert", "good.map", "good." + form)
        t.put("bad.txt", "##\n#x\n".encode())
        t.put("short.csv", t.get("good.csv")[:t.get("good.csv").rindex(b"\n", 0, -1) + 1])
        t.put("bad.tmx", t.get("good.tmx").replace(b'width="64"', b'width="65"', 1))
        t.put("bad.json", b"{")
        # (file, status, stdout)
        cases = [("good.txt", 0, ""), ("good.csv", 0, ""), ("good.tmx", 0, ""), ("good.json", 0, ""),
                 ("bad.txt", 1, "bad.txt:2:2: no level: unknown character U+0078" + ALLOWED + "\n"),
                 ("short.csv", 1, "short.csv:40:1: no level: 39 rows, 40 wanted\n"),
                 ("bad.tmx", 1, "bad.tmx:1:1: no level: "), ("bad.json", 1, "bad.json:1:1: no level: ")]
        for name, status, out_start in cases:
            with self.subTest(level=name):
                before = t.get(name)
                for args in (("check", name), ("check", "--fix", name)):
                    code, out, err = t.run(*args)
                    self.assertEqual((code, err), (status, []), args)
                    self.assertTrue(out.startswith(out_start), out[:300])
                    self.assertEqual(len(out.splitlines()), 1 if status else 0, out[:300])
                    self.assertEqual(t.get(name), before, "%s rewrote it" % " ".join(args))
        code, out, _ = t.run("check", "good.map", "bad.txt", "good.tmx")
        self.assertEqual((code, out.splitlines()),
                         (1, ["bad.txt:2:2: no level: unknown character U+0078" + ALLOWED]))

    def test_an_unknown_ending_is_read_as_a_map_file(self):
        t = self.tool
        t.put("level.xyz", DAMAGED["LF alone and a lone CR"])
        t.put("level.map", DAMAGED["LF alone and a lone CR"])
        for out in ("o.map", "o.csv", "o.txt"):
            with self.subTest(out=out):
                t.ok("convert", "level.xyz", "x" + out)
                t.ok("convert", "level.map", out)
                self.assertEqual(t.get("x" + out), t.get(out))

    def test_text_is_the_grid(self):
        t = self.tool
        out = t.ok("text", "good.map")
        want = "".join("".join(TEXT_CHARS[BLOCK_CHARS.index(b)] for b in line) + "\n"
                       for line in LINES)
        self.assertEqual(out, want)
        t.put("d.map", DAMAGED["stray bytes"])
        row2 = t.ok("text", "d.map").split("\n")[2]
        self.assertEqual(row2[0], NO_BLOCK)
        self.assertEqual(row2[63], NO_BLOCK)

    def test_csv_is_block_numbers(self):
        t = self.tool
        t.ok("convert", "good.map", "g.csv")
        rows = t.get("g.csv").decode().splitlines()
        self.assertEqual(len(rows), 40)
        self.assertEqual([int(v) for v in rows[39].split(",")],
                         [BLOCK_CHARS.index(b) for b in LINES[39]])

    def test_fix_leaves_a_file_that_check_passes(self):
        t = self.tool
        for name, data in DAMAGED.items():
            with self.subTest(level=name):
                t.put("f.map", data)
                code, out, err = t.run("check", "f.map")
                self.assertEqual(code, 1, err)
                self.assertTrue(out and all(l.startswith("f.map:") for l in out.splitlines()))
                grid = t.ok("text", "f.map").replace(NO_BLOCK, " ")
                code, out, err = t.run("check", "--fix", "f.map")
                self.assertEqual(code, 1, err)
                self.assertEqual(out.splitlines()[-1],
                                 "f.map: fixed: rewritten as the editor saves it")
                self.assertEqual(t.run("check", "f.map"), (0, "", []))
                self.assertEqual(t.ok("text", "f.map"), grid, "the level looks the same")


class Textconv(QuorlmapCase):
    """The git lines of docs/quorlmap.md make git diff show a level as text."""

    def test_git_diff_shows_the_changed_row(self):
        if not shutil.which("git"):
            self.skipTest("git not installed")
        t = self.tool
        repo = t.path("repo")
        os.makedirs(repo)
        env = dict(t.env(), GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")

        def git(*args):
            return subprocess.run(["git"] + list(args), cwd=repo, env=env, check=True,
                                  capture_output=True).stdout.decode("utf-8")
        git("init", "-q")
        git("config", "diff.quorl.textconv", t.exe + " text")
        with open(os.path.join(repo, ".gitattributes"), "w") as f:
            f.write("*.map -text diff=quorl\n")  # as docs/quorlmap.md has it
        shutil.copy(t.path("good.map"), os.path.join(repo, MAP_FILE))
        git("add", ".")
        git("commit", "-qm", "one")
        shutil.copy(t.path("other.map"), os.path.join(repo, MAP_FILE))
        diff = git("diff", "--", MAP_FILE).splitlines()
        removed = [l[1:] for l in diff if l.startswith("-") and not l.startswith("---")]
        added = [l[1:] for l in diff if l.startswith("+") and not l.startswith("+++")]
        old_row = "".join(TEXT_CHARS[BLOCK_CHARS.index(b)] for b in LINES[3])
        self.assertEqual(removed, [old_row])
        self.assertEqual(added, [old_row[:5] + "@" + old_row[6:]])


class AgainstTheEditor(EditorTestCase):
    """render --frame is the editor's screen002.bmp after L with the cursor
    at 0,0; convert to .map writes what the editor's S writes after L."""

    @classmethod
    def setUpClass(cls):
        check_quorlmap()
        super().setUpClass()

    def test_frame_and_save_match_the_editor(self):
        t = Tool()
        self.addCleanup(t.close)
        ed = self.editor()
        ed.leave_title()
        for name in ["canonical", "stray bytes", "short and long lines", "0x1A in line 6"]:
            data = GOOD if name == "canonical" else DAMAGED[name]
            with self.subTest(level=name):
                ed.load(EMPTY_MAP)  # quorlmap reads onto an empty grid
                ed.load(data)
                shot = ed.shot()
                saved = ed.save()
                t.put("in.map", data)
                t.ok("render", "in.map", "frame.bmp", "--frame")
                frame = Bmp.load(t.path("frame.bmp"))
                self.assertEqual(frame.data[54:], shot.data[54:], "pixels")
                self.assertEqual(frame.data, shot.data, "the whole file")
                t.ok("convert", "in.map", "out.map")
                self.assertEqual(t.get("out.map"), saved)
        # The last level again, the cursor moved: marker and readouts follow --cursor.
        ed.keys(["Right"] * 3 + ["Down"] * 2)
        shot = ed.shot()
        t.ok("render", "in.map", "moved.bmp", "--frame", "--cursor", "3,2")
        self.assertEqual(Bmp.load(t.path("moved.bmp")).data, shot.data, "cursor on 3,2")


if __name__ == "__main__":
    unittest.main()
