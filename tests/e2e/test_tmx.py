"""quorlmap's Tiled maps (TMX and Tiled JSON) against the real Tiled.

Tiled reads the maps quorlmap writes and converts them to its own formats;
quorlmap reads what Tiled writes, in each layer data encoding Tiled offers,
into the grid the editor's L reads from the level file. Tiled's drawing of a
map is compared with quorlmap's render of the level, and the maps of the
Tiled extension and of quorlmap read alike in both.

Grids are compared through quorlmap's CSV form (every cell's value), which
this module does not test.
"""

import base64
import copy
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from mapfile import BLOCK_CHARS
from editor import program_env
from quorlmap import check_quorlmap, install_quorlmap
from screen import BACKGROUND
from tiled import CELL, COLS, ROWS, Rgba, Tiled, Tmx, check_tiled

BYTES_FIRSTGID = 7

CRLF = b"\r\n"


def pattern_row(r):
    return bytes(BLOCK_CHARS[(3 * r + c) % 7] for c in range(COLS))


# Level files, each in the editor's form or not; what L reads of them is
# what every map must hold.
LEVELS = {
    "blocks": b"".join(pattern_row(r) + CRLF for r in range(ROWS)),
    "kept bytes": b"".join((b"A\xc4\x7f\xff\r\r" + pattern_row(r)[6:] if r % 5 == 0 else
                            pattern_row(r)[:r + 3]) + CRLF for r in range(ROWS)),
    "empty": b"",
}


class Quorlmap:
    """A private copy of quorlmap with its quorl/ folder beside it."""

    def __init__(self, tmp):
        self.exe = install_quorlmap(tmp)
        self.env = program_env(tmp)

    def run(self, *args):
        return subprocess.run([self.exe] + list(args), env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=60)

    def ok(self, *args):
        r = self.run(*args)
        if r.returncode != 0:
            raise AssertionError("quorlmap %s: status %d: %s" % (" ".join(args), r.returncode, r.stderr))
        return r


def csv_cells(path):
    with open(path) as f:
        return [[int(v) for v in line.strip().rstrip(",").split(",")] for line in f if line.strip()]


def gid_of_cell(v):
    return v if 0 <= v < 7 else BYTES_FIRSTGID + (v & 0xFF)


def with_data(tmx, attrs, text):
    """A copy of tmx whose layer data is `text` with the given attributes."""
    t = copy.deepcopy(tmx)
    d = t.data()
    d.attrib.clear()
    d.attrib.update(attrs)
    for child in list(d):
        d.remove(child)
    d.text = text
    return t


def as_xml_tiles(tmx, gids):
    t = with_data(tmx, {}, "\n")
    d = t.data()
    for g in gids:
        e = d.makeelement("tile", {"gid": str(g)} if g else {})
        e.tail = "\n"
        d.append(e)
    return t


class TiledMaps(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        check_tiled()
        check_quorlmap()
        cls.tmp = tempfile.mkdtemp(prefix="quorled-tmx-")
        cls.tiled = Tiled()
        cls.qm = Quorlmap(cls.tmp)
        cls.cells = {}
        for name, data in LEVELS.items():
            with open(cls.at(name, "level.map"), "wb") as f:
                f.write(data)
            cls.qm.ok("convert", cls.at(name, "level.map"), cls.at(name, "level.csv"))
            cls.cells[name] = csv_cells(cls.at(name, "level.csv"))
            cls.qm.ok("convert", cls.at(name, "level.map"), cls.at(name, "ours.tmx"))
            cls.qm.ok("convert", cls.at(name, "level.map"), cls.at(name, "ours.json"))

    @classmethod
    def tearDownClass(cls):
        cls.tiled.remove()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def at(cls, level, name):
        folder = os.path.join(cls.tmp, level.replace(" ", "_"))
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, name)

    def exports(self, jobs):
        for job, res in zip(jobs, self.tiled.export_all(jobs)):
            self.assertEqual(res.returncode, 0, "tiled --export-map %s: %s" % (" ".join(job), res.stderr))

    def assert_reads_as_level(self, level, path):
        csv = path + ".csv"
        self.qm.ok("convert", path, csv)
        self.assertEqual(csv_cells(csv), self.cells[level], "%s read as another grid" % path)

    def test_tiled_converts_our_maps_and_we_read_what_it_writes(self):
        jobs = []
        for name in LEVELS:
            jobs.append(("json", self.at(name, "ours.tmx"), self.at(name, "tiled.json")))
            jobs.append(("tmx", self.at(name, "ours.json"), self.at(name, "tiled.tmx")))
        self.exports(jobs)
        for name in LEVELS:
            with self.subTest(name):
                with open(self.at(name, "tiled.json")) as f:
                    m = json.load(f)
                self.assertEqual((m["width"], m["height"], m["tilewidth"], m["tileheight"]), (64, 40, 10, 10))
                layers = [l for l in m["layers"] if l["type"] == "tilelayer"]
                self.assertEqual(len(layers), 1)
                want = [gid_of_cell(v) for row in self.cells[name] for v in row]
                self.assertEqual(layers[0]["data"], want)
                # Tiled found each tileset's picture: it counts its tiles.
                counts = {ts["name"]: ts["tilecount"] for ts in m["tilesets"]}
                has_bytes = any(g >= BYTES_FIRSTGID for g in want)
                self.assertEqual(counts, {"quorl": 6, "quorl bytes": 256} if has_bytes else {"quorl": 6})
                self.assert_reads_as_level(name, self.at(name, "tiled.json"))
                self.assert_reads_as_level(name, self.at(name, "tiled.tmx"))

    def test_tiled_takes_the_background_the_editor_shows(self):
        want = "#%02x%02x%02x" % BACKGROUND  # as the editor's screenshots hold it
        self.exports([("json", self.at("blocks", "ours.tmx"), self.at("blocks", "bg.json")),
                      ("tmx", self.at("blocks", "ours.json"), self.at("blocks", "bg.tmx"))])
        with open(self.at("blocks", "bg.json")) as f:
            self.assertEqual(json.load(f).get("backgroundcolor"), want)
        self.assertEqual(Tmx.load(self.at("blocks", "bg.tmx")).root.get("backgroundcolor"), want)

    def test_every_data_encoding_tiled_writes_reads_alike(self):
        name = "kept bytes"
        ours = Tmx.load(self.at(name, "ours.tmx"))
        gids = [g for row in ours.gids() for g in row]
        raw = struct.pack("<%dI" % len(gids), *gids)
        gz = zlib.compressobj(9, zlib.DEFLATED, 31)
        encodings = {
            "base64": ({"encoding": "base64"}, base64.b64encode(raw).decode()),
            "base64 zlib": ({"encoding": "base64", "compression": "zlib"},
                            base64.b64encode(zlib.compress(raw)).decode()),
            "base64 gzip": ({"encoding": "base64", "compression": "gzip"},
                            base64.b64encode(gz.compress(raw) + gz.flush()).decode()),
        }
        jobs = []
        for enc, (attrs, text) in encodings.items():
            src = self.at(name, "given %s.tmx" % enc)
            with_data(ours, attrs, text).save(src)
            jobs.append(("tmx", src, self.at(name, "tiled %s.tmx" % enc)))
            jobs.append(("json", src, self.at(name, "tiled %s.json" % enc)))
        as_xml_tiles(ours, gids).save(self.at(name, "given xml.tmx"))
        jobs.append(("tmx", self.at(name, "given xml.tmx"), self.at(name, "tiled xml.tmx")))
        self.exports(jobs)
        for enc, (attrs, _) in list(encodings.items()) + [("xml", ({}, ""))]:
            with self.subTest(enc):
                written = Tmx.load(self.at(name, "tiled %s.tmx" % enc))
                self.assertEqual(written.data().attrib, attrs, "Tiled kept the encoding")
                self.assert_reads_as_level(name, self.at(name, "tiled %s.tmx" % enc))
                if enc != "xml":
                    self.assert_reads_as_level(name, self.at(name, "tiled %s.json" % enc))

    def test_tiled_draws_the_blocks_as_quorlmap_renders_them(self):
        for name in ("blocks", "kept bytes"):
            with self.subTest(name):
                drawn_png, ours_png = self.at(name, "drawn.png"), self.at(name, "render.png")
                res = self.tiled.rasterize(self.at(name, "ours.tmx"), drawn_png)
                self.assertEqual(res.returncode, 0, res.stderr)
                self.qm.ok("render", self.at(name, "level.map"), ours_png)
                drawn, ours = Rgba(drawn_png), Rgba(ours_png)
                self.assertEqual((drawn.width, drawn.height), (640, 400))
                bad = []
                for r, row in enumerate(self.cells[name]):
                    for c, v in enumerate(row):
                        for j in range(CELL):
                            for i in range(CELL):
                                x, y = 10 * c + i, 10 * r + j
                                got = drawn.pixel(x, y)
                                if 1 <= v <= 6:
                                    want = ours.pixel(x, y)
                                elif v == 0:
                                    want = got[:3] + (0,)  # transparent, whatever its colour
                                else:
                                    continue  # a byte tile in Tiled, background in the editor
                                if got != want:
                                    bad.append(((c, r), (x, y), got, want))
                self.assertEqual(bad[:5], [], "%d pixels differ" % len(bad))

    def test_the_extension_and_quorlmap_read_each_others_maps_alike(self):
        jobs = [("quorl", self.at("blocks", "ours.tmx"), self.at("blocks", "extension.map"))]
        for name in LEVELS:
            ext_dir = self.at(name, "ext")  # the extension writes its strip beside the level
            os.makedirs(ext_dir, exist_ok=True)
            shutil.copy(self.at(name, "level.map"), os.path.join(ext_dir, "level.map"))
            jobs.append(("tmx", os.path.join(ext_dir, "level.map"), os.path.join(ext_dir, "extension.tmx")))
        self.exports(jobs)
        with open(self.at("blocks", "extension.map"), "rb") as f:
            self.assertEqual(f.read(), LEVELS["blocks"])
        for name in LEVELS:
            with self.subTest(name):
                self.assert_reads_as_level(name, os.path.join(self.at(name, "ext"), "extension.tmx"))
        # Both draw the tiles alike, so either one's pictures serve the other.
        for picture in ("quorl-tiles.png", "quorl-bytes.png"):
            ext = Rgba(os.path.join(self.at("kept bytes", "ext"), picture))
            ours = Rgba(self.at("kept bytes", picture))
            self.assertEqual((ext.width, ext.height, ext.px), (ours.width, ours.height, ours.px), picture)

    def test_maps_that_tiled_keeps_but_are_no_level_are_refused(self):
        name = "blocks"
        ours = Tmx.load(self.at(name, "ours.tmx"))

        def flipped(t):
            t.set(7, 3, 2 | 0x40000000)

        def wider(t):
            t.root.set("width", "65")
            t.root.find("layer").set("width", "65")
            t.set_gids([r + [1] for r in t.gids()])

        def two_layers(t):
            twin = copy.deepcopy(t.root.find("layer"))
            twin.set("id", "5")
            twin.set("name", "decor")
            t.root.append(twin)

        cases = [("flipped", flipped, "column 7, row 3: a flipped"),
                 ("65 x 40", wider, "65 x 40"),
                 ("two layers", two_layers, "2 tile layers")]
        jobs = []
        for case, mutate, _ in cases:
            t = copy.deepcopy(ours)
            mutate(t)
            t.save(self.at(name, "given %s.tmx" % case))
            jobs.append(("tmx", self.at(name, "given %s.tmx" % case), self.at(name, "tiled %s.tmx" % case)))
        self.exports(jobs)
        for case, _, words in cases:
            with self.subTest(case):
                out = self.at(name, "refused %s.map" % case)
                res = self.qm.run("convert", self.at(name, "tiled %s.tmx" % case), out)
                self.assertEqual(res.returncode, 2)
                self.assertIn(words, res.stderr)
                self.assertFalse(os.path.exists(out), "a level was written")


if __name__ == "__main__":
    unittest.main()
