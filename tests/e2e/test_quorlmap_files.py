"""quorlmap on hostile files, the real binary: every input, whatever it
names and however big, ends in bounded time and memory (wall time and peak
RSS of the process measured here), running out of memory is said as such,
and every output lands where the file written is, or nothing is written.

The bounds are generous: the work is some milliseconds and some MB, the
faults they catch were seconds and gigabytes.

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_RES_DIR.
"""

import base64
import json
import os
import resource
import shutil
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

from plant import sparse
from test_quorlmap import GOOD, QuorlmapCase

SECONDS_BOUND = 2.0
RSS_BOUND_MB = 150

KIB = 1024
MIB = 1024 * KIB
GROUPS = (256 * KIB - 12) // 15  # <group> and </group> each, in 256 KiB

OTHER = 65534
ROOT = os.geteuid() == 0
AS_OTHER = ("setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups")

# GOOD with a byte of no block type in row 0: its Tiled maps need the byte tiles too.
WITH_BYTE = b"A" + GOOD[1:]


def run_measured(tool, args, cwd=None, limit=None, prefix=()):
    """Runs quorlmap: (status, stdout + stderr text, seconds, peak RSS in MB).
    limit: (resource, bytes) set in the child before it starts."""
    def set_limit():
        if limit:
            resource.setrlimit(limit[0], (limit[1], limit[1]))
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        proc = subprocess.Popen(list(prefix) + [tool.exe] + list(args), cwd=cwd or tool.work,
                                env=tool.env(), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, preexec_fn=set_limit)
        killer = threading.Timer(60, proc.kill)
        killer.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)  # this child's own rusage
        finally:
            killer.cancel()
        seconds = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    return proc.returncode, text, seconds, usage.ru_maxrss / 1024.0


def padded(head, tail, filler, size):
    """head + filler repeated + tail, just under size bytes."""
    n = (size - len(head) - len(tail) - 1) // len(filler)
    return head + filler * n + tail


def json_tileset(size):
    """A quorl tileset of just under size bytes, padded with empty objects."""
    head = b'{"type":"tileset","name":"quorl","tilecount":6,"image":"quorl-tiles.png","pad":['
    return padded(head + b"{}", b"]}", b",{}", size)


def tsx_tileset(size):
    head = (b'<?xml version="1.0"?>\n<tileset name="quorl" tilewidth="10" tileheight="10" '
            b'tilecount="6" columns="6"><image source="quorl-tiles.png" width="60" height="10"/>')
    return padded(head, b"</tileset>", b"<p/>", size)


def json_naming(good_json, sources):
    """The level's JSON map with its tilesets replaced by the files named."""
    m = json.loads(good_json)
    m["tilesets"] = [{"firstgid": 1 + 6 * i, "source": s} for i, s in enumerate(sources)]
    return json.dumps(m).encode()


def tmx_naming(good_tmx, sources):
    start = good_tmx.index(b" <tileset")
    end = good_tmx.index(b"</tileset>\n") + len(b"</tileset>\n")
    sets = b"".join(b' <tileset firstgid="%d" source="%s"/>\n' % (1 + 6 * i, s.encode())
                    for i, s in enumerate(sources))
    return good_tmx[:start] + sets + good_tmx[end:]


def tmx_with_data(good_tmx, data):
    start = good_tmx.index(b"<data")
    end = good_tmx.index(b"</data>") + len(b"</data>")
    return good_tmx[:start] + data + good_tmx[end:]


class Inputs(QuorlmapCase):
    """Each input as check reads it: its status, its words, and the time and
    memory the process took."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        t = cls.tool
        t.ok("convert", "good.map", "good.json")
        t.ok("convert", "good.map", "good.tmx")
        cls.good_json, cls.good_tmx = t.get("good.json"), t.get("good.tmx")

    def make(self, files):
        for name, content in files.items():
            if callable(content):
                content(self.tool.path(name))
            else:
                self.tool.put(name, content)

    def test_every_input_ends_in_bounded_time_and_memory(self):
        gj, gt = self.good_json, self.good_tmx
        bomb = base64.b64encode(zlib.compress(bytes(16 * MIB), 9))
        sets16 = ["set%d.json" % i for i in range(16)]
        tsx16 = ["set%d.tsx" % i for i in range(16)]
        layer_width = gj.replace(b'"width":64, "height":40, "opacity"',
                                 b'"width":64.0, "height":40, "opacity"', 1)
        # (name, files, the file checked, status, words of the output)
        cases = [
            ("a JSON map naming a 16 MB tileset 16 times",
             {"big.json": json_tileset(16 * MIB), "m.json": json_naming(gj, ["big.json"] * 16)},
             "m.json", 1, "tileset ./big.json is over 64 KiB"),
            ("a TMX naming a 16 MB TSX 15 times",
             {"big.tsx": tsx_tileset(16 * MIB), "m.tmx": tmx_naming(gt, ["big.tsx"] * 15)},
             "m.tmx", 1, "tileset ./big.tsx is over 64 KiB"),
            ("16 MB of JSON empty objects",
             {"objects.json": padded(b"[{}", b"]", b",{}", 16 * MIB)},
             "objects.json", 2, "cannot read objects.json: over 256 KiB"),
            ("a 20 GB sparse JSON map", {"huge.json": sparse(20 << 30, gj)},
             "huge.json", 2, "over 256 KiB"),
            ("a TMX naming a 20 GB sparse TSX",
             {"huge.tsx": sparse(20 << 30, tsx_tileset(KIB)), "h.tmx": tmx_naming(gt, ["huge.tsx"])},
             "h.tmx", 1, "tileset ./huge.tsx is over 64 KiB"),
            ("a 16 MB map file, of which L reads 64 KiB",
             {"big.map": sparse(16 * MIB, GOOD)}, "big.map", 1, "big.map:41:1:"),
            # Within the bounds: the most each reader builds from a file.
            ("just under 256 KiB of JSON empty objects",
             {"objects256.json": padded(b"[{}", b"]", b",{}", 256 * KIB)},
             "objects256.json", 1, 'no Tiled map'),
            ("just under 256 KiB of XML elements",
             {"elements.tmx": padded(b"<map>", b"</map>", b"<a/>", 256 * KIB)},
             "elements.tmx", 1, "the map is -1 x -1 tiles"),
            ("just under 256 KiB of nested groups",
             {"deep.tmx": b"<map>" + b"<group>" * GROUPS + b"</group>" * GROUPS + b"</map>"},
             "deep.tmx", 1, "the map is -1 x -1 tiles"),
            ("a JSON map naming 16 tilesets of just under 64 KiB",
             dict({s: json_tileset(64 * KIB) for s in sets16}, **{"w.json": json_naming(gj, sets16)}),
             "w.json", 0, ""),
            ("a JSON map naming one such tileset 16 times",
             {"set0.json": json_tileset(64 * KIB), "s.json": json_naming(gj, ["set0.json"] * 16)},
             "s.json", 0, ""),
            ("a TMX naming 16 TSX of just under 64 KiB",
             dict({s: tsx_tileset(64 * KIB) for s in tsx16}, **{"w.tmx": tmx_naming(gt, tsx16)}),
             "w.tmx", 0, ""),
            ("layer data that inflates to 16 MB",
             {"bomb.tmx": tmx_with_data(gt, b'<data encoding="base64" compression="zlib">' + bomb
                                        + b"</data>")},
             "bomb.tmx", 1, "compressed layer data: more than 2560 tiles"),
            # Numbers and tilesets said for what they are.
            ("a map width of 64.0", {"f.json": gj.replace(b'"width":64', b'"width":64.0', 1)},
             "f.json", 1, 'the map\'s "width" is not a whole number'),
            ("a layer width of 64.0", {"l.json": layer_width},
             "l.json", 1, 'tile layer "level": "width" is not a whole number'),
            ("a tileset file that is no object",
             {"list.json": b"[]", "n.json": json_naming(gj, ["list.json"])},
             "n.json", 1, "tileset ./list.json: no JSON object"),
        ]
        for name, files, checked, status, words in cases:
            with self.subTest(name):
                self.make(files)
                code, out, seconds, rss = run_measured(self.tool, ["check", checked])
                self.assertLess(seconds, SECONDS_BOUND, "seconds")
                self.assertLess(rss, RSS_BOUND_MB, "MB of peak RSS")
                self.assertEqual(code, status, out)
                self.assertIn(words, out)
                for n in files:
                    os.remove(self.tool.path(n))


class OutOfMemory(QuorlmapCase):
    """Under an address space limit a JSON map that needs more memory than is
    left is said to be out of memory, exit 2 as for a file that cannot be
    read, never taken for a map that is no level (jansson words some failed
    allocations as syntax errors). The limit is found for this machine: the
    least under which a small map reads, plus a little."""

    def check_under(self, mb, *args):
        return run_measured(self.tool, args, limit=(resource.RLIMIT_AS, mb * MIB))[:2]

    def least_mb_for(self, *args):
        low, high = 4, 1024  # fails, reads
        self.assertEqual(self.check_under(high, *args)[0], 0)
        while high - low > 1:
            mid = (low + high) // 2
            if self.check_under(mid, *args)[0] == 0:
                high = mid
            else:
                low = mid
        return high

    def test_out_of_memory_is_said_and_exits_2(self):
        t = self.tool
        t.ok("convert", "good.map", "small.json")
        # About 16 MB of jansson objects from 256 KiB of text.
        t.put("objects.json", padded(b"[{}", b"]", b",{}", 256 * KIB))
        floor = self.least_mb_for("check", "small.json")
        tight = floor + 6
        self.assertEqual(self.check_under(tight, "check", "small.json"), (0, ""))
        for args in (("check", "objects.json"), ("convert", "objects.json", "o.map")):
            with self.subTest(" ".join(args)):
                self.assertEqual(self.check_under(tight, *args),
                                 (2, "quorlmap: cannot read objects.json: out of memory\n"))
        self.assertFalse(os.path.exists(t.path("o.map")))
        code, out = self.check_under(floor + 200, "check", "objects.json")
        self.assertEqual(code, 1, "with room the file is read and refused: " + out)


def describe(top, names):
    """Each file under top: '-> target' for a link, 'folder', 'fifo', or for
    a file the name in `names` (bytes -> name) of what it holds, or 'other'."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for n in dirs + files:
            path = os.path.join(folder, n)
            rel = os.path.relpath(path, top)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                found[rel] = "-> " + os.readlink(path)
            elif stat.S_ISDIR(mode):
                found[rel] = "folder"
            elif stat.S_ISFIFO(mode):
                found[rel] = "fifo"
            else:
                with open(path, "rb") as f:
                    found[rel] = names.get(f.read(), "other")
    return found


OLD = b"old content\n"
FORMS = ("map", "txt", "csv", "tmx", "json", "png", "bmp")


class OutputPaths(QuorlmapCase):
    """Where each OUT is written: a link's target is replaced and the link
    stays, for every form, and a file of several hard links is written
    through all of them; the tile pictures go beside the map file written
    and replace a link of their own name; a map that cannot be written
    leaves nothing behind."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        t = cls.tool
        t.put("byte.map", WITH_BYTE)
        # What each command writes to a plain new file, by name.
        cls.names = {OLD: "old"}
        for level, tag in (("good.map", ""), ("byte.map", " with byte")):
            for form in FORMS:
                t.ok("convert", level, "ref." + form)
                cls.names.setdefault(t.get("ref." + form), form + tag)
        cls.names[t.get("quorl-tiles.png")] = "tiles"
        cls.names[t.get("quorl-bytes.png")] = "bytes"

    def test_table(self):
        def link_to(target):
            return lambda d: os.symlink(target, os.path.join(d, "out", "x" + os.path.splitext(target)[1]))

        def linked_target(form):
            def setup(d):
                with open(os.path.join(d, "t", "x." + form), "wb") as f:
                    f.write(OLD)
                link_to("../t/x." + form)(d)
            return setup

        def hard_linked(form):
            def setup(d):
                with open(os.path.join(d, "out", "x." + form), "wb") as f:
                    f.write(OLD)
                os.link(os.path.join(d, "out", "x." + form), os.path.join(d, "out", "twin"))
            return setup

        def folder(d):
            os.mkdir(os.path.join(d, "out", "x.tmx"))

        def fifo(d):
            os.mkfifo(os.path.join(d, "out", "x.tmx"))

        def planted_picture(d):
            with open(os.path.join(d, "t", "victim"), "wb") as f:
                f.write(OLD)
            os.symlink("../t/victim", os.path.join(d, "out", "quorl-tiles.png"))

        def nothing(d):
            pass

        fsize = (resource.RLIMIT_FSIZE, 2000)  # the block tiles' picture fits, the map does not
        # (name, setup of the case folder (out/ and t/ in it), arguments,
        #  status, words of the output, the files afterwards, limit)
        cases = []
        for form in FORMS:
            beside = {"tmx": {"t/quorl-tiles.png": "tiles"}, "json": {"t/quorl-tiles.png": "tiles"}}
            cases.append(("a link to a ." + form, linked_target(form), ["convert", "../good.map", "out/x." + form],
                          0, "", dict({"out/x." + form: "-> ../t/x." + form, "t/x." + form: form},
                                      **beside.get(form, {})), None))
            pictures = {"out/quorl-tiles.png": "tiles"} if form in ("tmx", "json") else {}
            cases.append(("a ." + form + " of two hard links", hard_linked(form),
                          ["convert", "../good.map", "out/x." + form], 0, "",
                          dict({"out/x." + form: form, "out/twin": form}, **pictures), None))
        cases += [
            ("render to a link", linked_target("png"), ["render", "../good.map", "out/x.png"], 0, "",
             {"out/x.png": "-> ../t/x.png", "t/x.png": "png"}, None),
            ("a dangling link, both tilesets", link_to("../t/new.json"),
             ["convert", "../byte.map", "out/x.json"], 0, "",
             {"out/x.json": "-> ../t/new.json", "t/new.json": "json with byte",
              "t/quorl-tiles.png": "tiles", "t/quorl-bytes.png": "bytes"}, None),
            ("a folder", folder, ["convert", "../good.map", "out/x.tmx"], 2,
             "cannot write out/x.tmx: Is a directory", {"out/x.tmx": "folder"}, None),
            ("a FIFO", fifo, ["convert", "../good.map", "out/x.tmx"], 2,
             "cannot write out/x.tmx: not a regular file", {"out/x.tmx": "fifo"}, None),
            ("a missing folder", nothing, ["convert", "../byte.map", "out/no/x.json"], 2,
             "cannot write out/no/x.json: No such file or directory", {}, None),
            ("a link into a missing folder", link_to("../none/x.tmx"), ["convert", "../good.map", "out/x.tmx"],
             2, "No such file or directory", {"out/x.tmx": "-> ../none/x.tmx"}, None),
            ("the map over the file size limit", nothing, ["convert", "../good.map", "out/x.tmx"], 2,
             "cannot write out/x.tmx: File too large", {}, fsize),
            ("a link planted as the tile picture", planted_picture, ["convert", "../good.map", "out/x.tmx"],
             0, "", {"out/x.tmx": "tmx", "out/quorl-tiles.png": "tiles", "t/victim": "old"}, None),
        ]
        for i, (name, setup, args, status, words, after, limit) in enumerate(cases):
            with self.subTest(name):
                d = self.tool.path("case%d" % i)
                os.makedirs(os.path.join(d, "out"))
                os.makedirs(os.path.join(d, "t"))
                setup(d)
                code, out, _, _ = run_measured(self.tool, args, cwd=d, limit=limit)
                self.assertEqual(code, status, out)
                self.assertIn(words, out)
                want = dict({"out": "folder", "t": "folder"}, **after)
                self.assertEqual(describe(d, self.names), want)

    def test_a_folder_the_user_may_not_write_takes_nothing(self):
        t = self.tool
        d = t.path("locked")
        os.makedirs(os.path.join(d, "out"))
        for p in (t.tmp, os.path.dirname(t.exe), os.path.join(os.path.dirname(t.exe), "quorl"), t.work, d):
            os.chmod(p, 0o755)
        os.chmod(t.path("good.map"), 0o644)
        prefix = AS_OTHER if ROOT else ()
        if not ROOT:
            os.chmod(os.path.join(d, "out"), 0o555)
        try:
            code, out, _, _ = run_measured(t, ["convert", "../good.map", "out/x.tmx"], cwd=d, prefix=prefix)
        finally:
            os.chmod(os.path.join(d, "out"), 0o755)
        self.assertEqual((code, out), (2, "quorlmap: cannot write out/x.tmx: Permission denied\n"))
        self.assertEqual(os.listdir(os.path.join(d, "out")), [])


def snapshot(top):
    """Every name under top: a link's target, a file's inode and bytes."""
    found = {}
    for here, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(here, name)
            rel = os.path.relpath(path, top)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = ("folder",)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", os.lstat(path).st_ino, f.read())
    return found


class OwnInput(QuorlmapCase):
    """convert (and render, diff --picture, sheet) refuses a run whose output
    is one of its inputs however the two are spelled, before anything is
    written; an output that is no input is written as before."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        t = cls.tool
        t.ok("convert", "good.map", "good.tmx")
        tmx = t.get("good.tmx")
        # An object layer: what a TMX written over itself would lose.
        cls.tmx = tmx.replace(b"</map>", b' <objectgroup id="2" name="notes"><object id="1" x="5" y="5"/>'
                              b'</objectgroup>\n</map>')
        cls.stray = GOOD[:70] + b"\x03" + GOOD[70:]  # a stray byte that a rewrite would drop

    def setup_folder(self, d):
        os.makedirs(d)
        for name, data in (("lv.map", self.stray), ("lv.tmx", self.tmx), ("b.map", GOOD)):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(d, "out"))
        os.symlink(".", os.path.join(d, "here"))

    def test_an_output_over_an_input_is_refused_whole(self):
        def symlink(name, target):
            return lambda d: os.symlink(target, os.path.join(d, name))

        def hardlink(name, target):
            return lambda d: os.link(os.path.join(d, target), os.path.join(d, name))

        def picture_named_level(d):
            shutil.copy(os.path.join(d, "lv.map"), os.path.join(d, "quorl-tiles.png"))

        def nothing(d):
            pass

        # (case, setup, arguments, the output and the input the line names)
        cases = [
            ("the same name", nothing, ["convert", "lv.map", "lv.map"], ("lv.map", "lv.map")),
            ("./", nothing, ["convert", "lv.map", "./lv.map"], ("./lv.map", "lv.map")),
            ("--out-dir .", nothing, ["convert", "--to", "map", "--out-dir", ".", "lv.map"], ("./lv.map", "lv.map")),
            ("--out-dir through a link", nothing, ["convert", "--to", "map", "--out-dir", "here", "lv.map"],
             ("here/lv.map", "lv.map")),
            (".tmx over itself", nothing, ["convert", "--to", "tmx", "--out-dir", ".", "lv.tmx"], ("./lv.tmx", "lv.tmx")),
            ("a symbolic link named as the output", symlink("lv.csv", "lv.map"), ["convert", "--to", "csv", "lv.map"],
             ("lv.csv", "lv.map")),
            ("a hard link named as the output", hardlink("lv.csv", "lv.map"), ["convert", "lv.map", "lv.csv"],
             ("lv.csv", "lv.map")),
            ("one file's output another's input", hardlink("lv.csv", "b.map"), ["convert", "--to", "csv", "lv.map", "b.map"],
             ("lv.csv", "b.map")),
            ("a tile picture over the input", picture_named_level,
             ["convert", "--from", "map", "--to", "tmx", "quorl-tiles.png"], ("./quorl-tiles.png", "quorl-tiles.png")),
            # A picture written through a hard link would be written in place, over the level.
            ("render's picture", hardlink("lv.png", "lv.map"), ["render", "lv.map", "lv.png"], ("lv.png", "lv.map")),
            ("diff's picture", hardlink("d.png", "b.map"), ["diff", "lv.map", "b.map", "--picture", "d.png"],
             ("d.png", "b.map")),
            ("a sheet", hardlink("s.png", "b.map"), ["sheet", "lv.map", "b.map", "s.png"], ("s.png", "b.map")),
        ]
        for i, (name, setup, args, (written, read)) in enumerate(cases):
            with self.subTest(name):
                d = self.tool.path("own%d" % i)
                self.setup_folder(d)
                setup(d)
                before = snapshot(d)
                code, out, _, _ = run_measured(self.tool, args, cwd=d)
                self.assertEqual((code, out), (2, "quorlmap: %s: %s would be written over %s, which "
                                                  "this run reads\n" % (args[0], written, read)))
                self.assertEqual(snapshot(d), before, "nothing written")

    def test_an_output_that_is_no_input_is_written(self):
        def dangling(d):
            os.symlink("new.csv", os.path.join(d, "lv.csv"))

        def unrelated(d):
            with open(os.path.join(d, "lv.csv"), "wb") as f:
                f.write(OLD)

        # (case, setup, arguments, the file written)
        cases = [
            ("a new name", lambda d: None, ["lv.map", "fresh.csv"], "fresh.csv"),
            ("a dangling link", dangling, ["--to", "csv", "lv.map"], "new.csv"),
            ("another file of the name", unrelated, ["--to", "csv", "lv.map"], "lv.csv"),
            ("into another folder", lambda d: None, ["--to", "map", "--out-dir", "out", "lv.map"], "out/lv.map"),
            (".tmx into another folder", lambda d: None, ["--to", "tmx", "--out-dir", "out", "lv.tmx"],
             "out/lv.tmx"),
        ]
        for i, (name, setup, args, written) in enumerate(cases):
            with self.subTest(name):
                d = self.tool.path("fresh%d" % i)
                self.setup_folder(d)
                setup(d)
                code, out, _, _ = run_measured(self.tool, ["convert"] + args, cwd=d)
                self.assertEqual((code, out), (0, ""))
                with open(os.path.join(d, written), "rb") as f:
                    self.assertNotEqual(f.read(), OLD)
                with open(os.path.join(d, "lv.map"), "rb") as f:
                    self.assertEqual(f.read(), self.stray, "the input as it was")


if __name__ == "__main__":
    unittest.main()
