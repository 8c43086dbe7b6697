"""Level files in the real Tiled through the Quorl extension (tiled/quorl-map.js).

Each level goes map -> TMX -> map through `tiled --export-map`, as a designer
opens it in Tiled and saves it again; edits are made in the TMX that Tiled
wrote, as its mouse tools would leave them. What Tiled draws of a map is
compared with what the editor shows after loading the file Tiled saved.
"""

import copy
import os
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest

import plant
from editor import RES_DIR, EditorTestCase, resource_bytes
from frame import SPRITE_CELLS
from mapfile import BLOCK_CHARS
from screen import BACKGROUND, bmp565, convert_exe
from tiled import CELL, COLS, ROWS, Rgba, Tiled, Tmx, check_tiled

CRLF = b"\r\n"
SPACE_LINE = b" " * COLS + CRLF


def lines(*rows):
    """40 lines from the given ones (bytes, each without its line end),
    completed with empty rows, each ended by CR LF."""
    rows = list(rows) + [b" " * COLS] * (ROWS - len(rows))
    return b"".join(r + CRLF for r in rows)


def full(*rows):
    """lines() of rows filled to 64 cells with spaces."""
    return lines(*[r.ljust(COLS) for r in rows])


def pattern_row(r):
    """A row of every block type, shifted by row."""
    return bytes(BLOCK_CHARS[(r + c) % 7] for c in range(COLS))


CANONICAL = b"".join(pattern_row(r) + CRLF for r in range(ROWS))

KEPT = bytes([0x41, 0xC4, 0xFF, 0x09, 0x7F, 0x0D, 0x0D, 0x80])  # 0D 0D loads as one 0D

# (name, file given to Tiled, file Tiled saves back). The first group comes
# back byte for byte; the second loads into the same grid as what it came
# from, written in the editor's own form.
ROUND_TRIPS = [
    ("canonical", CANONICAL, CANONICAL),
    ("empty level", lines(), lines()),
    ("short lines", lines(b"\xdb" * 10, b"", b"#" * 63, b"@"),
     lines(b"\xdb" * 10, b"", b"#" * 63, b"@")),
    ("kept bytes", lines(KEPT + b"\xdb" * 55, b"", b"A@"),
     lines(KEPT + b"\xdb" * 55, b"", b"A@")),
    ("kept byte in the last column", lines(b"\xb0" * 63 + b"\xc4"), lines(b"\xb0" * 63 + b"\xc4")),
    # Loaded alike by the editor, saved in its form:
    ("bare line feeds", b"".join(pattern_row(r) + b"\n" for r in range(ROWS)), CANONICAL),
    ("lone carriage return", lines(b"\xdb\r\xdb" + b" " * 62), lines(b"\xdb\xdb" + b" " * 62)),
    ("bytes 00 to 06", lines(bytes(range(7)) * 9 + b"\x00"),
     lines(bytes(BLOCK_CHARS) * 9 + b" ")),
    ("long line", lines(b"\xb2" * 64 + b"@@@@@@"), lines(b"\xb2" * 64)),
    ("30 lines", b"".join(pattern_row(r) + CRLF for r in range(30)),
     b"".join(pattern_row(r) + CRLF for r in range(30)) + SPACE_LINE * 10),
    ("0x1A ends the data", b"".join(pattern_row(r) + CRLF for r in range(5)) + b"\x1a" + CANONICAL,
     b"".join(pattern_row(r) + CRLF for r in range(5)) + SPACE_LINE * 35),
    ("last line without line end", CANONICAL[:-2 * 66] + b"\xdb" * 64 + CRLF + b"##",
     CANONICAL[:-2 * 66] + b"\xdb" * 64 + CRLF + b"##" + b" " * 62 + CRLF),
    ("41 lines", CANONICAL + b"@" * 64 + CRLF, CANONICAL),
]

SHORT_ROW_0 = lines(b"A@", b"\xdb" * 64)  # row 0: 'A', type 6, the line feed in cell 2


def block(t):
    return t  # gid of block type t: the tileset "quorl" comes first, one tile a type


# (name, level, [(column, row, gid or ("byte", value))], file Tiled saves).
EDITS = [
    ("block on an empty cell", lines(), [(5, 3, block(3))], full(b"", b"", b"", b"     \xb1")),
    ("block erased", CANONICAL, [(0, 0, 0)], b" " + CANONICAL[1:]),
    ("every type set", lines(), [(c, 0, block(c + 1)) for c in range(6)],
     full(bytes(BLOCK_CHARS[1:]))),
    ("block after a short line's end", SHORT_ROW_0, [(3, 0, block(1))],
     full(b"A@ \xdb", b"\xdb" * 64)),
    ("short line's end erased", SHORT_ROW_0, [(2, 0, 0)], full(b"A@", b"\xdb" * 64)),
    ("kept byte replaced by a block", SHORT_ROW_0, [(0, 0, block(4))],
     lines(b"\xb0@", b"\xdb" * 64)),
    ("byte tile that no file keeps", SHORT_ROW_0, [(5, 1, ("byte", 0xDB)), (6, 1, ("byte", 0x1A))],
     lines(b"A@", b"\xdb" * 5 + b"  " + b"\xdb" * 57)),
    ("kept byte drawn from the byte tiles", SHORT_ROW_0, [(0, 1, ("byte", 0x41))],
     lines(b"A@", b"A" + b"\xdb" * 63)),
]


def gid_of(tmx, what):
    if isinstance(what, tuple):
        return tmx.tilesets()["quorl bytes"] + what[1]
    return what


def refusal_cases():
    """(name, mutate(Tmx, its folder), words the refusal names) for maps that are no level."""
    def other_size(t, folder):
        t.root.set("width", "65")
        t.root.find("layer").set("width", "65")
        t.set_gids([r + [0] for r in t.gids()])

    def two_layers(t, folder):
        twin = copy.deepcopy(t.root.find("layer"))
        twin.set("id", "9")
        twin.set("name", "second")
        t.root.append(twin)

    def flipped(t, folder):
        t.set(4, 4, block(2) | 0x80000000)

    def foreign_tileset(t, folder):
        # Its picture is another file than the strip (it may look the same).
        shutil.copy(os.path.join(folder, "quorl-tiles.png"), os.path.join(folder, "walls.png"))
        ts = copy.deepcopy(t.root.find("tileset"))
        ts.set("name", "other")
        ts.find("image").set("source", "walls.png")
        ts.set("firstgid", "7")
        t.root.insert(list(t.root).index(t.root.find("layer")), ts)
        t.set(4, 4, 8)

    return [("64 x 40 only", other_size, "64 x 40"),
            ("one tile layer", two_layers, "one tile layer"),
            ("no flipped tiles", flipped, "flipped"),
            ("tiles of another tileset", foreign_tileset, "no Quorl block")]


class TiledCase(unittest.TestCase):
    """One Tiled for the class, and a temp folder a case."""

    @classmethod
    def setUpClass(cls):
        check_tiled()
        cls.tiled = Tiled()
        cls.dir = tempfile.mkdtemp(prefix="quorled-levels-")

    @classmethod
    def tearDownClass(cls):
        cls.tiled.remove()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def folder(self, name):
        """name's own folder: Tiled runs side by side each write the tile
        strip beside their level."""
        folder = os.path.join(self.dir, name.replace(" ", "_").replace("/", "_"))
        os.makedirs(folder, exist_ok=True)
        return folder


class TiledExtension(TiledCase):

    def path(self, name, ending):
        """name's file with that ending, in name's own folder."""
        return os.path.join(self.folder(name), "level" + ending)

    def write(self, name, ending, data):
        with open(self.path(name, ending), "wb") as f:
            f.write(data)
        return self.path(name, ending)

    def read(self, name, ending):
        with open(self.path(name, ending), "rb") as f:
            return f.read()

    def to_tmx(self, named_levels):
        """Each (name, level bytes) through Tiled into name.tmx; the Tmx of each."""
        jobs = [("tmx", self.write(n, ".map", data), self.path(n, ".tmx")) for n, data in named_levels]
        for (n, _), res in zip(named_levels, self.tiled.export_all(jobs)):
            self.assertEqual(res.returncode, 0, "%s: %s" % (n, res.stderr))
        return [Tmx.load(self.path(n, ".tmx")) for n, _ in named_levels]

    def to_map(self, names):
        """Each name.tmx through Tiled into name.back.map; the results."""
        return self.tiled.export_all([("quorl", self.path(n, ".tmx"), self.path(n, ".back.map"))
                                      for n in names])

    def test_levels_come_back_as_the_editor_loads_them(self):
        names = ["rt %d" % i for i in range(len(ROUND_TRIPS))]
        self.to_tmx([(n, given) for n, (_, given, _) in zip(names, ROUND_TRIPS)])
        for n, res, (case, _, want) in zip(names, self.to_map(names), ROUND_TRIPS):
            with self.subTest(case):
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertEqual(self.read(n, ".back.map"), want)

    def test_tmx_holds_the_grid_in_the_block_tileset(self):
        tmx, = self.to_tmx([("grid", CANONICAL)])
        self.assertEqual((tmx.root.get("width"), tmx.root.get("height")), ("64", "40"))
        self.assertEqual((tmx.root.get("tilewidth"), tmx.root.get("tileheight")), ("10", "10"))
        self.assertEqual(tmx.tilesets(), {"quorl": 1})
        image = tmx.root.find("tileset").find("image")
        self.assertEqual((image.get("source"), image.get("width"), image.get("height")),
                         ("quorl-tiles.png", "60", "10"))
        want = [[(r + c) % 7 for c in range(COLS)] for r in range(ROWS)]
        self.assertEqual(tmx.gids(), want)

    def test_edits_made_in_tiled_are_saved(self):
        names = ["edit %d" % i for i in range(len(EDITS))]
        tmxs = self.to_tmx([(n, level) for n, (_, level, _, _) in zip(names, EDITS)])
        for n, tmx, (_, _, edits, _) in zip(names, tmxs, EDITS):
            for c, r, what in edits:
                tmx.set(c, r, gid_of(tmx, what))
            tmx.save(self.path(n, ".tmx"))
        for n, res, (case, _, _, want) in zip(names, self.to_map(names), EDITS):
            with self.subTest(case):
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertEqual(self.read(n, ".back.map"), want)

    def test_maps_that_are_no_level_are_refused_and_nothing_is_written(self):
        cases = refusal_cases()
        names = ["refuse %d" % i for i in range(len(cases))]
        tmxs = self.to_tmx([(n, CANONICAL) for n in names])
        before = b"the level that was there\r\n"
        for n, tmx, (_, mutate, _) in zip(names, tmxs, cases):
            mutate(tmx, self.folder(n))
            tmx.save(self.path(n, ".tmx"))
            self.write(n, ".back.map", before)
        for n, res, (case, _, words) in zip(names, self.to_map(names), cases):
            with self.subTest(case):
                self.assertNotEqual(res.returncode, 0)
                self.assertIn(words, res.stderr)
                self.assertIn("nothing written", res.stderr)
                self.assertEqual(self.read(n, ".back.map"), before)

    def test_a_tileset_named_after_its_picture_is_the_block_tileset(self):
        # As Tiled names a tileset that a designer makes from quorl-tiles.png.
        tmx, = self.to_tmx([("renamed", CANONICAL)])
        tmx.root.find("tileset").set("name", "quorl-tiles")
        tmx.save(self.path("renamed", ".tmx"))
        res, = self.to_map(["renamed"])
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(self.read("renamed", ".back.map"), CANONICAL)

    def test_the_strip_is_cut_from_the_sprite_sheet_beside_the_level_or_the_installed_one(self):
        generated = os.path.join(RES_DIR, "HISprite.pcx")
        paletted = os.path.join(self.dir, "paletted.pcx")
        subprocess.run([convert_exe(), generated, "-colors", "8", "-type", "Palette",
                        "PCX:" + paletted], check=True, timeout=30)
        with open(generated, "rb") as f:
            cut_short = f.read()[:300]
        # (case, sheet put beside the level or None, picture the cells must come from)
        cases = [("no sheet beside the level", None, generated),
                 ("24-bit sheet", generated, generated),
                 ("256-colour sheet (8 colours used)", paletted, paletted),
                 ("damaged sheet", cut_short, generated)]
        for case, sheet, _ in cases:
            beside = os.path.join(self.folder(case), "HISprite.pcx")
            if isinstance(sheet, str):
                shutil.copy(sheet, beside)
            elif sheet is not None:
                with open(beside, "wb") as f:
                    f.write(sheet)
        self.to_tmx([(case, CANONICAL) for case, _, _ in cases])
        for case, _, source in cases:
            with self.subTest(case):
                strip = Rgba(os.path.join(self.folder(case), "quorl-tiles.png"))
                sheet = Rgba(source)
                for t, (sx, sy) in SPRITE_CELLS.items():
                    got = [strip.pixel(10 * (t - 1) + i, j) for j in range(CELL) for i in range(CELL)]
                    want = [bmp565(*sheet.pixel(sx + i, sy + j)[:3]) + (255,)
                            for j in range(CELL) for i in range(CELL)]
                    self.assertEqual(got, want, "block type %d, in the editor's colours" % t)


def pcx_header(width, height, planes, line):
    """A PCX header of 8 bits a plane (RLE) for a picture of that size."""
    h = bytearray(128)
    h[0:4] = b"\x0a\x05\x01\x08"
    struct.pack_into("<HHHH", h, 4, 0, 0, width - 1, height - 1)
    h[65] = planes
    struct.pack_into("<H", h, 66, line)
    return bytes(h)


class HostileFiles(TiledCase):
    """Files that are no plain level around the extension: it reads only
    regular files and only what the editor reads of them, writes nothing on
    opening, and writes a save as the editor's S does."""

    def victim(self, folder):
        """A file of someone else's that a planted link points at."""
        path = os.path.join(folder, "victim")
        with open(path, "wb") as f:
            f.write(b"the victim's file\n")
        return path

    def assertVictimKept(self, path):
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"the victim's file\n")

    def test_only_regular_files_are_read_and_only_what_l_reads_of_them(self):
        long_line = b"#" * 70000 + b"\r\n" + b"@@@\r\n"  # L reads 64 KiB: row 1 stays empty
        shown = [[(r + c) % 7 for c in range(COLS)] for r in range(ROWS)]

        def link_to_level(path):
            plant.data(CANONICAL)(path + ".real")
            os.symlink(os.path.basename(path) + ".real", path)

        grid_of_long = [[5] * COLS] + [[0] * COLS for _ in range(ROWS - 1)]  # "#" is type 5
        # (case, how the level file is made, the grid Tiled shows or the refusal's words)
        cases = [("FIFO", plant.fifo, "not a regular file"),
                 ("link to /dev/zero", plant.link_to("/dev/zero"), "not a regular file"),
                 ("folder", plant.folder, "not a regular file"),
                 ("missing", lambda p: None, "no such file"),
                 ("2 GiB starting with a level", plant.sparse(2 << 30, CANONICAL), shown),
                 ("a line past 64 KiB", plant.data(long_line), grid_of_long),
                 ("link to a level", link_to_level, shown)]
        jobs = []
        for case, make, _ in cases:
            level = os.path.join(self.folder(case), "level.map")
            make(level)
            jobs.append(("tmx", level, os.path.join(self.folder(case), "level.tmx")))
        for (case, _, want), res, job in zip(cases, self.tiled.export_all(jobs), jobs):
            with self.subTest(case):
                if isinstance(want, str):
                    self.assertNotEqual(res.returncode, 0)
                    self.assertIn("quorl: %s: %s" % (job[1], want), res.stderr)
                    self.assertFalse(os.path.exists(job[2]))
                else:
                    self.assertEqual(res.returncode, 0, res.stderr)
                    self.assertEqual(Tmx.load(job[2]).gids(), want)

    def test_opening_writes_nothing_and_a_picture_is_written_in_place_of_a_planted_link(self):
        # The byte tiles too: the level holds a byte that is no block.
        level_bytes = lines(b"A" + b"\xdb" * 10)
        folder = self.folder("opened in the window")
        level = os.path.join(folder, "level.map")
        with open(level, "wb") as f:
            f.write(level_bytes)
        victim = self.victim(folder)
        for png in ("quorl-tiles.png", "quorl-bytes.png"):
            os.symlink(victim, os.path.join(folder, png))
        before = {n: os.lstat(os.path.join(folder, n)) for n in os.listdir(folder)}
        self.tiled.open_in_window(level)
        after = {n: os.lstat(os.path.join(folder, n)) for n in os.listdir(folder)}
        self.assertEqual(sorted(after), sorted(before), "opening made or removed a file")
        for n in before:
            self.assertEqual((after[n].st_ino, after[n].st_mtime_ns), (before[n].st_ino, before[n].st_mtime_ns), n)
        self.assertVictimKept(victim)

        # An export to TMX names the pictures, so it writes them: in place of
        # the links, not through them.
        tmx = os.path.join(folder, "level.tmx")
        res = self.tiled.export("tmx", level, tmx)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertVictimKept(victim)
        for png, size in (("quorl-tiles.png", (60, 10)), ("quorl-bytes.png", (160, 160))):
            path = os.path.join(folder, png)
            self.assertTrue(stat.S_ISREG(os.lstat(path).st_mode), png)
            picture = Rgba(path)
            self.assertEqual((picture.width, picture.height), size, png)
        self.assertEqual({i.get("source") for i in Tmx.load(tmx).root.iter("image")},
                         {"quorl-tiles.png", "quorl-bytes.png"})

    def test_sprite_sheets_the_editor_refuses_are_passed_over_at_once(self):
        # A header alone can claim a picture of 800 MB, a FIFO would hold the
        # open for ever: such a sheet beside the level is refused before it is
        # decoded, and the strip comes from the installed sheet.
        generated = resource_bytes("HISprite.pcx")
        wide_lines = bytearray(generated)
        struct.pack_into("<H", wide_lines, 66, 65535)

        cases = [("header of 4096 x 4096, lines of 65535", plant.data(pcx_header(4096, 4096, 3, 65535))),
                 ("lines of 65535", plant.data(bytes(wide_lines))),
                 ("FIFO", plant.fifo),
                 ("link to /dev/zero", plant.link_to("/dev/zero")),
                 ("17 MiB", plant.sparse(17 << 20, generated))]
        installed = Rgba(os.path.join(self.tiled.extensions, "quorl-sprites.pcx"))
        for case, make in cases:
            with self.subTest(case):
                folder = self.folder("sheet " + case)
                level = os.path.join(folder, "level.map")
                with open(level, "wb") as f:
                    f.write(CANONICAL)
                make(os.path.join(folder, "HISprite.pcx"))
                code, err, peak = self.tiled.run_measured(
                    ["tiled", "--export-map", "tmx", level, os.path.join(folder, "level.tmx")], timeout=20)
                self.assertEqual(code, 0, err)
                self.assertLess(peak, 150, "MiB at the peak")
                strip = Rgba(os.path.join(folder, "quorl-tiles.png"))
                for t, (sx, sy) in SPRITE_CELLS.items():
                    self.assertEqual(strip.pixel(10 * (t - 1) + 4, 4),
                                     bmp565(*installed.pixel(sx + 4, sy + 4)[:3]) + (255,), case)

    def test_saving_keeps_hard_links_and_symbolic_links_and_refuses_a_fifo(self):
        folder = self.folder("saves")
        source = os.path.join(folder, "source.map")
        with open(source, "wb") as f:
            f.write(CANONICAL)
        tmx = os.path.join(folder, "source.tmx")
        self.assertEqual(self.tiled.export("tmx", source, tmx).returncode, 0)
        edited = Tmx.load(tmx)
        edited.set(0, 0, 0)
        edited.save(tmx)
        want = b" " + CANONICAL[1:]
        old = b"the old level\r\n"

        def hard_linked(path):
            with open(path, "wb") as f:
                f.write(old)
            os.link(path, path + ".other-name")

        def symlinked(path):
            os.makedirs(os.path.join(folder, "elsewhere"), exist_ok=True)
            real = os.path.join(folder, "elsewhere", os.path.basename(path))
            with open(real, "wb") as f:
                f.write(old)
            os.symlink(real, path)

        cases = [("hard link", hard_linked), ("symbolic link", symlinked), ("FIFO", plant.fifo)]
        targets = [os.path.join(folder, "%d.map" % i) for i in range(len(cases))]
        for (_, make), target in zip(cases, targets):
            make(target)
        inode = os.stat(targets[0]).st_ino
        results = self.tiled.export_all([("quorl", tmx, t) for t in targets])
        for (case, _), target, res in zip(cases, targets, results):
            with self.subTest(case):
                if case == "FIFO":
                    self.assertNotEqual(res.returncode, 0)
                    self.assertIn("not a regular file; nothing written", res.stderr)
                    self.assertTrue(stat.S_ISFIFO(os.lstat(target).st_mode))
                    continue
                self.assertEqual(res.returncode, 0, res.stderr)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), want)
                if case == "hard link":
                    self.assertEqual(os.stat(target).st_ino, inode, "the file was replaced")
                    with open(target + ".other-name", "rb") as f:
                        self.assertEqual(f.read(), want, "the other name still holds the old level")
                else:
                    self.assertTrue(os.path.islink(target))


class HostileFilesWithoutStat(HostileFiles):
    """The same files under a Tiled whose PATH has no stat, as on a system
    without GNU's: the extension tells a file's kind with Tiled's own file
    API, and a file's other names with POSIX's ls."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tiled.hide_programs("stat")

    def test_without_ls_too_a_level_opens_and_saves(self):
        tiled = Tiled()
        self.addCleanup(tiled.remove)
        tiled.hide_programs("stat", "ls")
        folder = self.folder("no ls")
        level, tmx, back = (os.path.join(folder, n) for n in ("level.map", "level.tmx", "back.map"))
        plant.data(CANONICAL)(level)
        plant.fifo(os.path.join(folder, "fifo.map"))
        self.assertEqual(tiled.export("tmx", level, tmx).returncode, 0)
        res = tiled.export("quorl", tmx, back)
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(back, "rb") as f:
            self.assertEqual(f.read(), CANONICAL)
        res = tiled.export("tmx", os.path.join(folder, "fifo.map"), tmx)
        self.assertIn("not a regular file", res.stderr)


def grid_bytes(cells):
    """The level file of full rows of cell bytes (rows of 64 ints)."""
    return b"".join(bytes(r) + CRLF for r in cells)


class CopyAndPasteInTheWindow(TiledCase):
    """A region copied and pasted in Tiled's window, then saved, as a designer
    does it (select, Ctrl+C, Ctrl+V, a click, Ctrl+S). Tiled copies a region
    as a map that names its tilesets' pictures by their files and reads it
    back on a paste: the pictures must be files wherever the level is."""

    # The region copied, (column, row, width, height), pasted at (0, 0).
    REGION = (20, 10, 10, 5)
    SCRIPT = """
        log("tilesets " + map.tilesets.map(function (t) { return t.name; }).join(","));
        map.currentLayer = map.layers[0];
        map.selectedLayers = [map.layers[0]];
        map.selectedArea.set(Qt.rect(%d, %d, %d, %d));
        tiled.trigger("Copy");
        tiled.trigger("Paste");
        map.merge(tiled.mapEditor.currentBrush, false);
        log("tilesets " + map.tilesets.map(function (t) { return t.name; }).join(","));
        tiled.trigger("Save");
    """ % REGION

    def test_a_pasted_region_is_saved_in_the_level(self):
        cells = [list(pattern_row(r)) for r in range(ROWS)]
        cells[11][22] = 0x41  # a kept byte in the region: the byte tiles' picture too
        level = os.path.join(self.folder("pasted"), "level.map")
        plant.data(grid_bytes(cells))(level)
        before = set(os.listdir(self.folder("pasted")))

        out = self.tiled.script_in_window(level, self.SCRIPT)

        tilesets = [l.split("script: tilesets ")[1] for l in out.splitlines() if "script: tilesets " in l]
        self.assertEqual(tilesets, ["quorl,quorl bytes"] * 2, out)
        self.assertNotIn("nothing written", out)
        c0, r0, w, h = self.REGION
        want = [row[:] for row in cells]
        for r in range(h):
            for c in range(w):
                if cells[r0 + r][c0 + c] != 0x20:  # an empty cell of a paste leaves the cell below
                    want[r][c] = cells[r0 + r][c0 + c]
        with open(level, "rb") as f:
            self.assertEqual(f.read(), grid_bytes(want))
        self.assertEqual(set(os.listdir(self.folder("pasted"))), before, "a file was written beside the level")


# A level with every type, a short line and a kept byte, then edited in Tiled.
SHOWN_LEVEL = lines(*([b"A@"] + [pattern_row(r)[:40] for r in range(1, ROWS)]))
SHOWN_EDITS = [(50, 5, block(2)), (3, 0, block(6)), (7, 7, 0)]


class WhatTiledShowsTheEditorShows(EditorTestCase):
    """Tiled's drawing of an edited level, cell for cell, against the editor's
    frame after L of the file Tiled saved."""

    def test_editor_shows_what_tiled_drew(self):
        check_tiled()
        tiled = Tiled()
        self.addCleanup(tiled.remove)
        work = tempfile.mkdtemp(prefix="quorled-shown-")
        self.addCleanup(shutil.rmtree, work, True)
        level, tmx_path, back = (os.path.join(work, n) for n in ("in.map", "in.tmx", "back.map"))
        with open(level, "wb") as f:
            f.write(SHOWN_LEVEL)
        self.assertEqual(tiled.export("tmx", level, tmx_path).returncode, 0)
        tmx = Tmx.load(tmx_path)
        for c, r, gid in SHOWN_EDITS:
            tmx.set(c, r, gid)
        tmx.save(tmx_path)
        png = os.path.join(work, "drawn.png")
        for res in tiled.export_all([("quorl", tmx_path, back)]) + [tiled.rasterize(tmx_path, png)]:
            self.assertEqual(res.returncode, 0, res.stderr)
        drawn = Rgba(png)
        self.assertEqual((drawn.width, drawn.height), (640, 400))
        with open(back, "rb") as f:
            saved = f.read()

        ed = self.editor()
        ed.leave_title()
        ed.load(saved)
        shot = ed.shot()
        gids = tmx.gids()
        bytes_gid = tmx.tilesets()["quorl bytes"]
        bad = []
        for r in range(ROWS):
            for c in range(COLS):
                gid = gids[r][c]
                for j in range(CELL):
                    for i in range(CELL):
                        x, y = 10 * c + i, 10 * r + j
                        if x <= 10 and y <= 10:
                            continue  # the cursor marker
                        got = shot.pixel(x, y)
                        if 1 <= gid < bytes_gid:
                            want = bmp565(*drawn.pixel(x, y)[:3])
                        else:
                            want = BACKGROUND  # Tiled shows a byte tile, the editor nothing
                            self.assertTrue(gid == 0 or gid >= bytes_gid)
                        if got != want:
                            bad.append(((c, r), (x, y), got, want))
                if gid == 0:
                    self.assertEqual(drawn.pixel(10 * c + 4, 10 * r + 4)[3], 0, (c, r))
        self.assertEqual(bad[:5], [], "%d pixels differ" % len(bad))


if __name__ == "__main__":
    unittest.main()
