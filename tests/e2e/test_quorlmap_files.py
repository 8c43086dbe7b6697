"""quorlmap on hostile files, the real binary: every input, whatever it
names and however big, ends in bounded time and memory (wall time and peak
RSS of the process measured here), and running out of memory is said as
such.

The bounds are generous: the work is some milliseconds and some MB, the
faults they catch were seconds and gigabytes.

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_RES_DIR.
"""

import base64
import json
import os
import resource
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

from test_quorlmap import GOOD, Tool

SECONDS_BOUND = 2.0
RSS_BOUND_MB = 150

KIB = 1024
MIB = 1024 * KIB
GROUPS = (256 * KIB - 12) // 15  # <group> and </group> each, in 256 KiB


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


def sparse(size, head=b""):
    """A file of size bytes that takes no room on disk past its head."""
    def make(path):
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)
    return make


class Inputs(unittest.TestCase):
    """Each input as check reads it: its status, its words, and the time and
    memory the process took."""

    @classmethod
    def setUpClass(cls):
        from quorlmap import check_quorlmap
        check_quorlmap()
        cls.tool = Tool()
        t = cls.tool
        t.put("good.map", GOOD)
        t.ok("convert", "good.map", "good.json")
        t.ok("convert", "good.map", "good.tmx")
        cls.good_json, cls.good_tmx = t.get("good.json"), t.get("good.tmx")

    @classmethod
    def tearDownClass(cls):
        cls.tool.close()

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


class OutOfMemory(unittest.TestCase):
    """Under an address space limit a JSON map that needs more memory than is
    left is said to be out of memory, exit 2 as for a file that cannot be
    read, never taken for a map that is no level (jansson words some failed
    allocations as syntax errors). The limit is found for this machine: the
    least under which a small map reads, plus a little."""

    @classmethod
    def setUpClass(cls):
        from quorlmap import check_quorlmap
        check_quorlmap()
        cls.tool = Tool()

    @classmethod
    def tearDownClass(cls):
        cls.tool.close()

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
        t.put("good.map", GOOD)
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


if __name__ == "__main__":
    unittest.main()
