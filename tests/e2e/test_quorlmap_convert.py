"""quorlmap convert: many levels in one run, each as its own convert writes
it, a run that would write over a file refused whole, and Tiled's maps:
the XML tile ids their reader takes, the background they name."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from screen import BACKGROUND
from test_quorlmap import DAMAGED, GOOD, OTHER, QuorlmapCase


class ManyFiles(QuorlmapCase):
    """convert --to FORM FILE...: each level as its own convert writes it."""

    def setUp(self):
        t = self.tool
        self.dir = tempfile.mkdtemp(dir=t.work)
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "sub"))
        os.makedirs(os.path.join(self.dir, "out"))
        t.ok("convert", "good.map", os.path.join(self.dir, "sub", "b.txt"))
        t.ok("convert", "other.map", os.path.join(self.dir, "d.CSV"))
        for name, data in (("a.map", GOOD), ("level003", OTHER), ("e.map", DAMAGED["stray bytes"])):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.files = ["a.map", "sub/b.txt", "level003", "d.CSV", "e.map"]

    def run_in(self, *args):
        r = subprocess.run([self.tool.exe] + list(args), cwd=self.dir, env=self.tool.env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return r.returncode, r.stdout.decode(), r.stderr.decode().splitlines()

    def tree(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.dir)
                      for d, _, files in os.walk(self.dir) for f in files)

    def same_as_one_convert(self, source, written, form):
        one = os.path.join(self.dir, "one." + form)
        self.assertEqual(self.run_in("convert", source, one)[0], 0)
        with open(one, "rb") as a, open(os.path.join(self.dir, written), "rb") as b:
            self.assertEqual(b.read(), a.read(), written)
        os.remove(one)

    def test_each_level_beside_itself_or_in_the_folder(self):
        # (FORM, --out-dir, the names written)
        cases = [
            ("csv", None, ["a.csv", "sub/b.csv", "level003.csv", "d.csv", "e.csv"]),
            ("txt", "out", ["out/a.txt", "out/b.txt", "out/level003.txt", "out/d.txt", "out/e.txt"]),
            ("json", "out/", ["out/a.json", "out/b.json", "out/level003.json", "out/d.json",
                              "out/e.json", "out/quorl-tiles.png", "out/quorl-bytes.png"]),
        ]
        for form, out_dir, names in cases:
            with self.subTest(form=form, out_dir=out_dir):
                before = self.tree()
                args = ["convert", "--to", form] + (["--out-dir", out_dir] if out_dir else [])
                self.assertEqual(self.run_in(*args + self.files), (0, "", []))
                self.assertEqual(self.tree(), sorted(before + names))
                for source, written in zip(self.files, names):
                    self.same_as_one_convert(source, written, form)
                for name in names:
                    os.remove(os.path.join(self.dir, name))

    def test_a_run_that_would_overwrite_writes_nothing(self):
        with open(os.path.join(self.dir, "a.txt"), "wb") as f:
            f.write(b"#\n")
        with open(os.path.join(self.dir, "file"), "wb") as f:
            f.write(b"")
        # (arguments, first stderr line)
        cases = [
            (["--to", "txt", "a.map", "sub/b.txt"],
             "quorlmap: convert: sub/b.txt is .txt already: it would be written over itself "
             "(--out-dir DIR)"),
            (["--to", "csv", "a.map", "a.txt"],
             "quorlmap: convert: a.map and a.txt would both be written to a.csv"),
            (["--to", "csv", "--out-dir", "out", "a.map", "sub/a.txt", "e.map"], None),
            (["--to", "csv", "-", "a.map"],
             "quorlmap: convert: - has nothing to be written beside: convert - OUT"),
            (["--to", "csv", "--out-dir", "missing", "a.map"],
             "quorlmap: cannot write into missing: No such file or directory"),
            (["--to", "csv", "--out-dir", "file", "a.map"], "quorlmap: cannot write into file: Not a directory"),
            (["a.map", "x.csv", "--out-dir", "out"],
             "quorlmap: convert: --out-dir goes with convert --to FORM FILE..."),
        ]
        os.makedirs(os.path.join(self.dir, "sub"), exist_ok=True)
        with open(os.path.join(self.dir, "sub", "a.txt"), "wb") as f:
            f.write(b"@\n")
        for args, line in cases:
            with self.subTest(args=" ".join(args)):
                before = {p: os.path.getmtime(os.path.join(self.dir, p)) for p in self.tree()}
                code, out, err = self.run_in("convert", *args)
                self.assertEqual((code, out), (2, ""))
                if line is None:  # two files to out/a.csv, named as they were given
                    line = "quorlmap: convert: a.map and sub/a.txt would both be written to out/a.csv"
                self.assertEqual(err[0], line)
                self.assertEqual({p: os.path.getmtime(os.path.join(self.dir, p)) for p in self.tree()},
                                 before, "nothing written")

    def test_a_file_that_fails_stops_only_itself(self):
        code, out, err = self.run_in("convert", "--to", "csv", "a.map", "missing.map", "sub/b.txt",
                                     "pic.png")
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, ["quorlmap: cannot read missing.map: No such file or directory",
                               "quorlmap: cannot read pic.png: no level is read from this kind of file"])
        self.assertTrue(os.path.exists(os.path.join(self.dir, "a.csv")))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "sub", "b.csv")))


class TiledTileIds(QuorlmapCase):
    """Tiled's old <tile gid=...> list follows the rules of CSV data."""

    def test_tile_ids_that_are_no_whole_32_bit_number_are_refused(self):
        t = self.tool
        t.ok("convert", "good.map", "g.tmx")
        tmx = t.get("g.tmx").decode()
        data = re.search(r'<data encoding="csv">\n(.*?)</data>', tmx, re.S)
        gids = data.group(1).replace("\n", "").split(",")

        def with_first(gid):
            tiles = "".join('<tile gid="%s"/>' % g for g in [gid] + gids[1:])
            return tmx[:data.start()] + "<data>" + tiles + "</data>" + tmx[data.end():]
        # (gid, reason or None when it reads as the level with that cell)
        cases = [(gids[0], None), ("4294967297", "XML layer data: tile 1: tile id 4294967297 is too big"),
                 ("1abc", 'XML layer data: tile 1: gid "1abc" is no tile id'),
                 ("+1", 'XML layer data: tile 1: gid "+1" is no tile id')]
        for gid, reason in cases:
            with self.subTest(gid=gid):
                t.put("x.tmx", with_first(gid).encode())
                if reason is None:
                    self.assertEqual(t.ok("text", "x.tmx"), t.ok("text", "good.map"))
                    continue
                self.assertEqual(t.run("text", "x.tmx"), (2, "", ["quorlmap: x.tmx: %s; no level read" % reason]))

    def test_the_maps_name_the_editors_background(self):
        t = self.tool
        want = "#%02x%02x%02x" % BACKGROUND
        t.ok("convert", "good.map", "g.tmx")
        t.ok("convert", "good.map", "g.json")
        self.assertRegex(t.get("g.tmx").decode(), r'<map [^>]* backgroundcolor="%s"' % want)
        self.assertEqual(json.loads(t.get("g.json"))["backgroundcolor"], want)

if __name__ == "__main__":
    unittest.main()
