"""A session with a level: the command line, the window title, undo and
redo, and the recovery copy that keeps every edit through Esc, the close
button, signals, a kill and a lost X connection."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from editor import BIN, Editor, EditorTestCase, program_env
from frame import PREVIEWS
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from wait import wait_until
from xserver import GAP, XServer

COPY = MAP_FILE + ".unsaved"
SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
PALETTE = {b: (x + 10, y + 10) for b, (x, y) in PREVIEWS.items()}  # the middle of each preview


def memory_kb(pid):
    """The process's own memory now (RssAnon: its heap and stacks, no files)."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^RssAnon:\s+(\d+) kB", f.read(), re.M).group(1))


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


class Title(EditorTestCase):

    def test_the_mark_follows_the_grid_against_the_file(self):
        ed = self.editor()
        ed.leave_title()
        plain, marked = "Quorl Editor - level003.map", "Quorl Editor - level003.map *"
        steps = [
            # (keys, title after them)
            ([], plain),
            (["3"], marked),
            (["z"], plain),          # undone back to the grid at start
            (["y"], marked),
            (["s"], plain),          # saved: the grid is the file's
            (["Right", "5"], marked),
            (["l"], plain),          # the file loaded: the grid is the file's again
            (["z"], marked),         # the load undone: the grid differs from the file
        ]
        for keys, title in steps:
            with self.subTest(keys=keys):
                ed.keys(keys)
                wait_until(lambda: ed.title() == title, 3, what="title %r, not %r"
                           % (title, ed.title()))
        self.assertEqual(ed.quit(), 0)


class UndoRedo(EditorTestCase):

    def test_z_and_y_step_through_places_erases_and_a_load(self):
        loaded = map_bytes({(10, 10): 1, (11, 10): 1})
        ed = self.editor(data_overrides={MAP_FILE: loaded})
        ed.leave_title()
        ed.keys(["3", "Right", "5", "BackSpace", "5"])
        ed.load()
        # Each step back, and forward again, the grid as S then writes it;
        # the cursor stays where it is (column 1), as the last place shows.
        expected = [
            ("z", map_bytes({(0, 0): 3, (1, 0): 5})),  # the load undone
            ("z", map_bytes({(0, 0): 3})),             # the second 5
            ("z", map_bytes({(0, 0): 3, (1, 0): 5})),  # the erase
            ("z", map_bytes({(0, 0): 3})),             # the first 5
            ("z", EMPTY_MAP),                          # the 3
            ("z", EMPTY_MAP),                          # nothing left to undo
            ("y", map_bytes({(0, 0): 3})),
            ("y", map_bytes({(0, 0): 3, (1, 0): 5})),
            ("y", map_bytes({(0, 0): 3})),
            ("y", map_bytes({(0, 0): 3, (1, 0): 5})),
            ("y", loaded),
            ("y", loaded),                             # nothing left to redo
        ]
        for k, want in expected:
            with self.subTest(key=k, want=want[:200]):
                ed.key(k)
                self.assertEqual(ed.save(), want)
        # A new change drops the redo steps.
        ed.keys(["z", "z", "6"])
        ed.key("y")
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3, (1, 0): 6}))
        self.assertEqual(ed.audio_bursts(), 5, "undo and redo are silent")
        self.assertEqual(ed.quit(), 0)

    def test_hundreds_of_whole_grid_fills_cost_about_a_grid_each(self):
        """F with two brushes in turn refills the whole grid, one step a
        fill; the editor's memory grows by the history alone."""
        warm, fills = 20, 300
        ed = self.editor()
        ed.leave_title()
        ed.shot()  # the frame loop runs: the screen shows the grid
        far = ed.x.window_area(ed.picture(), (630, 390, 10, 10))  # cell 63,39
        self.addCleanup(far.close)
        shown = [far.read(), 0]  # the far cell as shown, the fills so far

        def filled():
            """Waits for the next fill where the grid ends (the cursor is at 0,0)."""
            shown[1] += 1
            wait_until(lambda: far.read() != shown[0], 3, what="fill %d" % shown[1])
            shown[0] = far.read()

        def fill(n):
            """n fills more: F stays held, a click on the palette changes the brush."""
            for _ in range(n):
                ed.point(*PALETTE[brush(shown[1] + 1)])
                ed.x.button(1, True)
                ed.x.button(1, False)
                filled()

        def brush(k):
            return 1 if k % 2 else 2  # block 1, the brush at start, fills first

        ed.down("f")
        try:
            filled()
            fill(warm)  # past what the first frames of the loop allocate
            before = memory_kb(ed.proc.pid)
            fill(fills)
            grown = memory_kb(ed.proc.pid) - before
        finally:
            ed.up("f")
        time.sleep(GAP)
        # A step is about a grid, 2.7 KB: twice that and more leaves room for
        # the allocator. It was four bytes a cell and more: 11 KB a fill.
        self.assertLess(grown, fills * 6, "%d KB for %d fills" % (grown, fills))
        ed.key("z")
        self.assertEqual(ed.save(), map_bytes({(c, r): brush(shown[1] - 1) for c in range(64)
                                               for r in range(40)}))
        self.assertEqual(ed.quit(), 0)


class RecoveryCopy(EditorTestCase):
    """The copy holds what S would write; the level file is never written
    without S."""

    EDIT = ["Down", "2", "Right", "6"]
    EDITED = map_bytes({(0, 1): 2, (1, 1): 6})

    def edited(self, **kwargs):
        ed = self.editor(**kwargs)
        ed.leave_title()
        ed.keys(self.EDIT)
        return ed

    def test_a_copy_follows_an_edit_and_survives_a_kill(self):
        ed = self.edited(data_overrides={MAP_FILE: EMPTY_MAP})
        wait_until(lambda: ed.exists(COPY) and ed.read_file(COPY) == self.EDITED, 3,
                   what="the recovery copy of the edit")
        ed.kill()
        self.assertEqual(ed.read_file(COPY), self.EDITED)
        self.assertEqual(ed.read_file(MAP_FILE), EMPTY_MAP)

    def test_every_way_out_keeps_the_edits_at_once(self):
        def esc(ed):
            self.assertEqual(ed.quit(), 0)

        def close_button(ed):
            ed.close_window()
            self.assertEqual(ed.wait_exit(), 0)

        def by_signal(sig):
            def send(ed):
                os.kill(ed.proc.pid, sig)
                self.assertEqual(ed.wait_exit(), -sig)
            return send

        ways = [("Esc", esc), ("close button", close_button),
                ("SIGTERM", by_signal(signal.SIGTERM)), ("SIGINT", by_signal(signal.SIGINT)),
                ("SIGHUP", by_signal(signal.SIGHUP))]
        for name, leave in ways:
            with self.subTest(name):
                ed = self.edited()
                leave(ed)  # at once: within the copy's wait after the edit
                self.assertEqual(ed.read_file(COPY), self.EDITED)
                self.assertFalse(ed.exists(MAP_FILE), "leaving wrote the level file")
                self.assertEqual(ed.quorled_lines(), [])
                ed.stop()

    def test_a_lost_x_connection_keeps_the_edits(self):
        x = XServer().start()
        ed = Editor(x)
        try:
            ed.start()
            ed.leave_title()
            ed.keys(self.EDIT)
            x.stop()
            self.assertNotEqual(ed.wait_exit(10), 0)
            self.assertEqual(ed.read_file(COPY), self.EDITED)
        finally:
            ed.stop()

    def test_s_and_an_undo_back_to_the_file_remove_the_copy(self):
        for last in ("s", "z"):
            with self.subTest(last=last):
                ed = self.editor()
                ed.leave_title()
                ed.key("3")
                wait_until(lambda: ed.exists(COPY), 3, what="the recovery copy")
                ed.key(last)
                wait_until(lambda: not ed.exists(COPY), 3, what="the copy removed")
                self.assertEqual(ed.quit(), 0)
                self.assertFalse(ed.exists(COPY), "leaving wrote the copy again")
                ed.stop()

    def test_r_restores_an_earlier_sessions_copy(self):
        earlier = map_bytes({(7, 3): 4, (8, 3): 1})
        ed = self.editor(data_overrides={COPY: earlier, MAP_FILE: EMPTY_MAP})
        self.assertEqual(ed.title(),
                         "Quorl Editor - level003.map - unsaved edits found: R restores them")
        ed.leave_title()
        ed.key("r")
        wait_until(lambda: ed.title() == "Quorl Editor - level003.map *", 3,
                   what="the restored grid marked as unsaved")
        self.assertEqual(ed.read_file(MAP_FILE), EMPTY_MAP, "R wrote the level file")
        self.assertEqual(ed.save(), earlier)
        wait_until(lambda: not ed.exists(COPY), 3, what="the copy removed after S")
        ed.key("z")  # R was one step: undone, the grid is empty again
        self.assertEqual(ed.save(), EMPTY_MAP)
        self.assertEqual(ed.quit(), 0)

    def test_a_session_that_edits_nothing_leaves_an_earlier_copy_alone(self):
        earlier = map_bytes({(1, 1): 5})
        ed = self.editor(data_overrides={COPY: earlier})
        ed.leave_title()
        ed.keys(["Right", "Down", "Left"])  # moves change no cell
        time.sleep(2)
        self.assertEqual(ed.read_file(COPY), earlier)
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.read_file(COPY), earlier)

    def test_a_copy_that_cannot_be_written_is_told_once(self):
        ed = self.editor(start=False)
        ed.prepare()
        os.mkdir(ed.path(COPY))  # a folder where the copy goes: it cannot be replaced
        ed.spawn()
        ed.wait_ready()
        ed.leave_title()
        ed.keys(["3", "Right", "4"])
        wait_until(ed.quorled_lines, 4, what="a line on stderr")
        ed.keys(["Right", "5"])
        time.sleep(2)
        self.assertEqual(ed.quit(), 0)
        lines = ed.quorled_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("quorled: cannot keep the unsaved edits in %s: "
                                            % ed.path(COPY)), lines[0])
        self.assertTrue(os.path.isdir(ed.path(COPY)))


if __name__ == "__main__":
    unittest.main()
