"""A level named at start, and recovery copies that are never lost: every
way out (Esc, the close button, signals, a kill, a lost X connection), S,
an undo back to the file and R, sessions in a row, two editors on one
level, a disk that fills up and empties."""

import errno
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from editor import TITLE_PREFIX, Editor, EditorTestCase
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from screen import SCREEN_H, SCREEN_W
from wait import wait_until
from xserver import XServer

COPY = MAP_FILE + ".unsaved"
EARLIER_NOTE = " - unsaved edits found: R restores them"


def file_id(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_mtime_ns)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def save_at(ed, path):
    """S, held until the file at path is replaced; its bytes."""
    before = file_id(path)
    ed.press_until("s", lambda: file_id(path) != before, 10, what="%s saved" % path)
    ed.wait_frame_loop()
    return read(path)


def copy_of(level, n=1):
    return level + ".unsaved" + ("" if n == 1 else ".%d" % n)


class Folder:
    """A folder of the test's own for levels that outlive one editor."""

    def __init__(self, case):
        self.path = tempfile.mkdtemp(prefix="quorled-e2e-levels-")
        case.addCleanup(shutil.rmtree, self.path, True)

    def __truediv__(self, name):
        return os.path.join(self.path, name)

    def names(self):
        return sorted(os.listdir(self.path))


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


class LevelAtStart(EditorTestCase):

    def test_the_level_named_is_the_grid_at_start(self):
        level = map_bytes({(0, 0): 1, (5, 7): 6, (63, 39): 3})
        cases = [
            # (what, LEVEL named, its bytes or None, level003.map in the data folder,
            #  the bytes S at once writes where it saves)
            ("a LEVEL that is there", "castle.map", level, None, level),
            ("a LEVEL that is not", "castle.map", None, None, EMPTY_MAP),
            ("no LEVEL, level003.map with blocks", None, None, level, EMPTY_MAP),
        ]
        for what, name, data, data_map, saved in cases:
            with self.subTest(what):
                ed = self.editor(start=False, args=[name] if name else [])
                try:
                    ed.prepare(data_overrides={MAP_FILE: data_map} if data_map else None)
                    path = os.path.join(ed.tmp, name) if name else ed.path(MAP_FILE)
                    if data is not None:
                        write(path, data)
                    ed.spawn()
                    ed.wait_ready()
                    self.assertEqual(ed.title(), "%s - %s" % (TITLE_PREFIX, name or MAP_FILE),
                                     "no ' *': the grid is the file's")
                    ed.leave_title()
                    ed.key("z")  # the start's load is no step to undo
                    self.assertEqual(save_at(ed, path), saved)
                    self.assertEqual(ed.quit(), 0)
                    self.assertEqual(ed.quorled_lines(), [])
                finally:
                    ed.stop()


class SessionsInARow(EditorTestCase):
    """Each session that edits and quits leaves its own copy; none is lost."""

    def session(self, level, keys):
        ed = self.editor(args=[level])
        ed.leave_title()
        ed.keys(keys)
        return ed

    def test_every_session_keeps_its_copy_and_r_restores_the_newest(self):
        levels = Folder(self)
        level = levels / "castle.map"
        write(level, EMPTY_MAP)
        grids = []
        for n in (1, 2, 3):
            ed = self.session(level, ["Right"] * n + [str(n)])
            self.assertEqual(ed.title(), "%s - castle.map *%s"
                             % (TITLE_PREFIX, EARLIER_NOTE if n > 1 else ""))
            self.assertEqual(ed.quit(), 0)
            ed.stop()
            grids.append(map_bytes({(n, 0): n}))
            time.sleep(0.05)  # distinct modification times
            for k, grid in enumerate(grids, 1):
                self.assertEqual(read(copy_of(level, k)), grid, "copy %d after session %d"
                                 % (k, n))

        # A fourth edits first (its own copy goes beside the others), then R.
        ed = self.session(level, ["Down", "6"])
        wait_until(lambda: os.path.exists(copy_of(level, 4)), 4, what="the fourth's copy")
        ed.key("r")
        wait_until(lambda: not os.path.exists(copy_of(level, 4)), 3,
                   what="its own copy giving way to the one restored")
        self.assertEqual(save_at(ed, level), grids[2], "R restores the newest")
        wait_until(lambda: not os.path.exists(copy_of(level, 3)), 3,
                   what="the restored copy removed after S")
        self.assertEqual(ed.title(), "%s - castle.map%s" % (TITLE_PREFIX, EARLIER_NOTE))
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(levels.names(), ["castle.map", "castle.map.unsaved",
                                          "castle.map.unsaved.2"])
        self.assertEqual(read(copy_of(level, 1)), grids[0])
        self.assertEqual(read(copy_of(level, 2)), grids[1])


class Beside(Editor):
    """An editor on a display another one uses: its windows are those that
    were not there before it started, and keys go to it by the focus."""

    def __init__(self, xserver, others=(), **kwargs):
        super().__init__(xserver, **kwargs)
        self.others = set(others)

    def mine(self):
        return [w for w in self.x.windows() if w not in self.others]

    def window(self):
        for w in self.mine():
            name = self.x.window_name(w)
            if name is not None and name.startswith(TITLE_PREFIX + " - "):
                return w
        return None

    def picture(self, scale=None):
        for w in self.mine():
            if self.x.window_viewable(w) and self.x.window_size(w) == (SCREEN_W, SCREEN_H):
                return w
        raise AssertionError("the editor shows no window of its own")

    def focus(self):
        self.x.focus(self.window())


class TwoEditors(EditorTestCase):
    """A and B on one level: A's S removes only A's own copy, and B's edits
    are in B's copy however B ends."""

    screen_size = "1920x1080x24"  # room for two windows side by side

    def start_beside(self, level, others=()):
        ed = Beside(self.xserver, others=others, args=["--window", "--scale", "1", level])
        self.addCleanup(ed.stop)
        ed.start()
        return ed

    def test_one_saves_the_other_keeps_its_edits(self):
        def kill(b):
            b.kill()

        def esc(b):
            b.focus()
            self.assertEqual(b.quit(), 0)

        for name, end_b in (("killed", kill), ("Esc", esc)):
            with self.subTest(b=name):
                levels = Folder(self)
                level = levels / "shared.map"
                write(level, map_bytes({(9, 9): 5}))
                a = self.start_beside(level)
                try:
                    self.xserver.move_window(a.window(), 1000, 0)
                    b = self.start_beside(level, others=self.xserver.windows())
                    try:
                        self.one_saves(a, b, level, name, end_b)
                        self.assertEqual(levels.names(), ["shared.map", "shared.map.unsaved.2"])
                    finally:
                        b.stop()
                finally:
                    a.stop()

    def one_saves(self, a, b, level, name, end_b):
        self.xserver.move(1900, 1050)  # the focus, not the pointer, decides
        self.assertEqual(a.quorled_lines(), [])
        self.assertEqual(b.quorled_lines(), ["quorled: %s is open in another editor" % level])
        a.focus()
        a.leave_title()
        a.key("1")
        wait_until(lambda: os.path.exists(copy_of(level)), 4, what="A's copy")
        b.focus()
        b.leave_title()
        b.keys(["Right", "2"])
        b_grid = map_bytes({(9, 9): 5, (1, 0): 2})
        wait_until(lambda: os.path.exists(copy_of(level, 2)) and
                   read(copy_of(level, 2)) == b_grid, 4, what="B's copy")

        a.focus()
        self.assertEqual(save_at(a, level), map_bytes({(9, 9): 5, (0, 0): 1}))
        wait_until(lambda: not os.path.exists(copy_of(level)), 3,
                   what="A's own copy removed after its S")
        if name == "killed":
            time.sleep(0.5)
        else:  # B edits again and leaves at once: the way out writes it
            b.focus()
            b.keys(["Right", "3"])
            b_grid = map_bytes({(9, 9): 5, (1, 0): 2, (2, 0): 3})
        end_b(b)
        self.assertEqual(read(copy_of(level, 2)), b_grid, "B's edits")
        a.focus()
        self.assertEqual(a.quit(), 0)


class FullDisk(EditorTestCase):
    """The level on a 64 KiB tmpfs filled up and emptied again."""

    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("needs root to mount a tmpfs")
        self.disk = tempfile.mkdtemp(prefix="quorled-e2e-disk-")
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.disk],
                           capture_output=True)
        if r.returncode != 0:
            os.rmdir(self.disk)
            self.skipTest("cannot mount a tmpfs: %s" % r.stderr.decode().strip())
        self.addCleanup(os.rmdir, self.disk)
        self.addCleanup(subprocess.run, ["umount", "-l", self.disk])
        self.filler = os.path.join(self.disk, "filler")
        write(self.filler, b"")  # made now: a full tmpfs makes no new file

    def fill(self):
        with open(self.filler, "ab", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)

    def empty(self):
        os.truncate(self.filler, 0)

    def test_a_copy_that_failed_is_written_again_and_told_again(self):
        level = os.path.join(self.disk, "level.map")
        copy = copy_of(level)
        write(level, EMPTY_MAP)
        ed = self.editor(args=[level])
        failure = "quorled: cannot keep the unsaved edits in %s: No space left on device" % copy
        ed.leave_title()
        self.fill()
        ed.key("3")
        wait_until(lambda: ed.quorled_lines() == [failure], 4, what="the failure told")
        self.assertFalse(os.path.exists(copy))

        self.empty()  # written again at the next due time
        first = map_bytes({(0, 0): 3})
        wait_until(lambda: os.path.exists(copy) and read(copy) == first, 4,
                   what="the copy written once there is room")

        self.fill()
        ed.keys(["Right", "4"])
        wait_until(lambda: len(ed.quorled_lines()) == 2, 4,
                   what="a failure after a success told again")
        self.assertEqual(ed.quorled_lines(), [failure, failure])
        self.assertEqual(read(copy), first, "the copy before the failed write")

        self.empty()
        self.assertEqual(ed.quit(), 0)  # at once: the way out writes it
        self.assertEqual(read(copy), map_bytes({(0, 0): 3, (1, 0): 4}))
        self.assertEqual(len(ed.quorled_lines()), 2)


if __name__ == "__main__":
    unittest.main()
