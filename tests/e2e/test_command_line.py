"""The editor's command line: --help, --version and every wrong line,
LEVEL names that cannot be a level file, and a LEVEL that L reads and S
writes, also one that does not exist yet."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

from editor import BIN, EditorTestCase, program_env
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from wait import wait_until

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(quorled VERSION ([0-9.]+)", f.read()).group(1)


class CommandLine(unittest.TestCase):
    """The options need no display: each run has none."""

    def run_editor(self, *args):
        if not BIN:
            self.skipTest("QUORLED_BIN not set")
        env = program_env(os.environ.get("TMPDIR", "/tmp"))
        return subprocess.run([BIN] + list(args), env=env, capture_output=True, timeout=10,
                              stdin=subprocess.DEVNULL)

    def test_help_version_and_every_wrong_line(self):
        usage = b"Usage: quorled [OPTIONS] [LEVEL]\n"
        version = ("quorled %s\n" % project_version()).encode()
        cases = [
            # (arguments, status, stdout starts with, first stderr line)
            (["--help"], 0, usage, None),
            (["-h", "level.map"], 0, usage, None),
            (["--version"], 0, version, None),
            (["--vers"], 0, version, None),  # any unique prefix, as getopt_long takes them
            (["--bogus"], 2, b"", b"quorled: unknown option '--bogus'"),
            (["-x"], 2, b"", b"quorled: unknown option '-x'"),
            (["a.map", "b.map"], 2, b"", b"quorled: one level file at most: 'b.map' is a second"),
            (["--scale", "9"], 2, b"", b"quorled: --scale takes a whole number from 1 to 8, not '9'"),
            (["--scale", "2x"], 2, b"", b"quorled: --scale takes a whole number from 1 to 8, not '2x'"),
            (["--scale"], 2, b"", b"quorled: option '--scale' needs a value"),
            (["--window=yes"], 2, b"", b"quorled: option '--window=yes' takes no value"),
            ([""], 2, b"", b"quorled: the level file's name is empty"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                r = self.run_editor(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stdout.startswith(out), r.stdout)
                if err is None:
                    self.assertEqual(r.stderr, b"")
                else:
                    lines = r.stderr.splitlines(keepends=True)
                    self.assertEqual(lines[0].rstrip(b"\n"), err)
                    self.assertEqual(lines[1], usage, "the usage follows the one line")
                    self.assertEqual(r.stdout, b"")

    def test_a_level_that_cannot_be_a_level_file_is_refused(self):
        """Refused before the display is opened (status 2, no DISPLAY set):
        one line and the usage, nothing made. An accepted one goes on to
        look for the display (status 1)."""
        if not BIN:
            self.skipTest("QUORLED_BIN not set")
        tmp = tempfile.mkdtemp(prefix="quorled-level-")
        self.addCleanup(shutil.rmtree, tmp)
        os.mkdir(os.path.join(tmp, "adir"))
        os.mkfifo(os.path.join(tmp, "fifo"))
        with open(os.path.join(tmp, "file.map"), "wb") as f:
            f.write(EMPTY_MAP)
        os.symlink("adir", os.path.join(tmp, "ladir"))
        os.symlink("nowhere.map", os.path.join(tmp, "dangling"))
        os.symlink("loop", os.path.join(tmp, "loop"))
        sock = socket.socket(socket.AF_UNIX)
        self.addCleanup(sock.close)
        sock.bind(os.path.join(tmp, "sock"))
        too_long = "(%d bytes; 244 at most)"
        cases = [
            # (LEVEL, why it is refused, or None: accepted)
            ("adir/", "a name that ends in '/' names a folder"),
            ("file.map/", "a name that ends in '/' names a folder"),
            (".", "'.' and '..' name folders"),
            ("..", "'.' and '..' name folders"),
            ("adir/.", "'.' and '..' name folders"),
            ("missing/..", "'.' and '..' name folders"),
            ("adir", "it is a folder"),
            ("ladir", "it is a folder"),
            ("fifo", "it is not a regular file"),
            ("sock", "it is not a regular file"),
            ("/dev/null", "it is not a regular file"),
            ("loop", "Too many levels of symbolic links"),
            ("file.map/x", "Not a directory"),
            ("a" * 245, "its name is too long for a recovery copy beside it " + too_long % 245),
            ("adir/" + "\u00e9" * 123,
             "its name is too long for a recovery copy beside it " + too_long % 246),
            ("file.map", None),
            ("new.map", None),
            ("adir/new.map", None),
            ("dangling", None),  # a new level: S makes nowhere.map, as a plain open would
            ("a" * 244, None),
            ("\u00e9" * 122, None),
        ]
        env = program_env(tmp)
        before = sorted(os.walk(tmp))
        for level, why in cases:
            with self.subTest(level=level[:20]):
                r = subprocess.run([os.path.abspath(BIN), level], env=env, cwd=tmp, capture_output=True,
                                   timeout=10, stdin=subprocess.DEVNULL)
                lines = r.stderr.splitlines(keepends=True)
                self.assertEqual(r.stdout, b"")
                if why is None:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(b"no X display", lines[0])
                    continue
                self.assertEqual(r.returncode, 2, r.stderr)
                name = level.encode()  # shown up to 80 bytes, no character cut
                shown = name[:80].decode("utf-8", "ignore").encode()
                shown += b"..." if len(name) > 80 else b""
                self.assertEqual(lines[0], b"quorled: cannot edit '%s': %s\n"
                                 % (shown, why.encode()))
                self.assertEqual(lines[1], b"Usage: quorled [OPTIONS] [LEVEL]\n")
                self.assertFalse([l for l in lines[1:] if l.startswith(b"quorled")])
                self.assertEqual(sorted(os.walk(tmp)), before, "something was made")
        self.assertFalse(os.path.lexists("/dev/null.unsaved"))

    def test_double_dash_ends_the_options(self):
        r = self.run_editor("--", "--help")  # a level file named --help: the editor starts
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"no X display", r.stderr)


class LevelFile(EditorTestCase):

    def test_a_relative_level_is_read_by_l_and_written_by_s(self):
        data = map_bytes({(5, 5): 2, (63, 39): 6})
        ed = self.editor(start=False, args=["levels/mine.map"])
        ed.prepare(data_overrides={MAP_FILE: b"the data folder's own"})
        os.makedirs(os.path.join(ed.tmp, "levels"))
        mine = os.path.join(ed.tmp, "levels", "mine.map")  # the editor runs in ed.tmp
        with open(mine, "wb") as f:
            f.write(data)
        ed.spawn()
        ed.wait_ready()
        self.assertEqual(ed.title(), "Quorl Editor - mine.map")
        ed.leave_title()
        ed.keys(["l", "3"])
        before = os.stat(mine).st_mtime_ns
        ed.press_until("s", lambda: os.stat(mine).st_mtime_ns != before, what="mine.map saved")
        with open(mine, "rb") as f:
            self.assertEqual(f.read(), map_bytes({(0, 0): 3, (5, 5): 2, (63, 39): 6}))
        self.assertEqual(ed.read_file(MAP_FILE), b"the data folder's own")
        self.assertFalse(ed.exists("screen002.bmp"))
        ed.shot()  # screenshots stay in the data folder
        self.assertFalse(os.path.exists(os.path.join(ed.tmp, "levels", "screen002.bmp")))
        self.assertEqual(ed.quit(), 0)

    def test_a_level_that_does_not_exist_yet_is_made_by_s(self):
        ed = self.editor(args=["new.map"])
        new = os.path.join(ed.tmp, "new.map")
        ed.leave_title()
        ed.keys(["l", "Right", "4"])  # L of no file: nothing, silently
        ed.press_until("s", lambda: os.path.exists(new), what="new.map made")
        wait_until(lambda: os.path.getsize(new) == len(EMPTY_MAP), 3, what="new.map whole")
        with open(new, "rb") as f:
            self.assertEqual(f.read(), map_bytes({(1, 0): 4}))
        self.assertEqual(ed.quorled_lines(), [])
        self.assertFalse(ed.exists(MAP_FILE))
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
