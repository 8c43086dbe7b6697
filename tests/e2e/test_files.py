"""Hostile level and screenshot files against the real program: L that never
blocks or reads without end, S with the rules of a plain open for writing
(links, owner, protected files and folders, size limits), and screenshots
never written through a link or into a FIFO.

As root every permission check passes, so the cases about permissions run
the editor as user 65534 through setpriv (as the tests' own user when they
do not run as root)."""

import os
import random
import select
import shutil
import signal
import stat
import subprocess
import time
import unittest

from dirwatch import IN_CREATE, DirWatch
from editor import BIN, EditorTestCase
from mapfile import MAP_FILE, map_bytes
from screen import BMP_SIZE, FRAME_SHOT, TITLE_SHOT, Bmp

OTHER = 65534
ROOT = os.geteuid() == 0
AS_OTHER = ("setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups")

OLD_MAP = map_bytes({(c, r): 6 for c in range(64) for r in range(40)})
EDITED_MAP = map_bytes({(0, 2): 3})  # after Down, Down, 3 on an empty grid


def give_tree(top):
    """Hand a folder and all in it to OTHER (when root)."""
    if not ROOT:
        return
    for folder, dirs, files in os.walk(top):
        os.lchown(folder, OTHER, OTHER)
        for name in dirs + files:
            os.lchown(os.path.join(folder, name), OTHER, OTHER)


def temp_files(folder):
    """Names left in a folder that look like a temp file of a replace:
    ".quorl-PID-XXXXXX", or a name with ".XXXXXX" added as mkstemp makes."""
    return [n for n in os.listdir(folder)
            if n.startswith(".quorl-") or (len(n.rsplit(".", 1)[-1]) == 6 and n.count(".") >= 2)]


def kind(path):
    try:
        return stat.S_IFMT(os.lstat(path).st_mode)
    except FileNotFoundError:
        return None


def full_title_shot(ed):
    """A complete screen001.bmp before the start, for a folder that takes no
    new file: the editor can write its title shot there only in place."""
    with open(ed.path(TITLE_SHOT), "wb") as f:
        f.write(b"BM" + bytes(BMP_SIZE - 2))


class FileFaults(EditorTestCase):

    def run_editor(self, setup, other=False, size_limit=None, title_shot=True):
        """An editor in the frame loop, on a data folder that setup(ed) made
        hostile; as OTHER when `other`, under RLIMIT_FSIZE when size_limit.
        Use it with `with`: it stops as the block ends."""
        ed = self.editor(start=False)
        ed.prepare()
        prefix = ()
        if other:
            give_tree(ed.tmp)
            prefix = AS_OTHER if ROOT else ()
        if size_limit:
            prefix = ("prlimit", "--fsize=%d" % size_limit) + prefix
        try:
            setup(ed)
            ed.spawn(prefix=prefix)
            ed.wait_ready(title=title_shot)
            ed.leave_title()
        except BaseException:
            ed.stop()  # a hung editor's window would take the next one's keys
            raise
        return ed

    def assertOneLine(self, ed, start):
        lines = ed.quorled_lines()
        self.assertEqual(len(lines), 1, ed.stderr_text())
        self.assertTrue(lines[0].startswith(start), lines[0])

    def assertQuits(self, ed):
        self.assertTrue(ed.alive(), "ended with status %s" % ed.proc.returncode)
        self.assertEqual(ed.quit(), 0)

    # ---------------------------------------------------------------- L

    def test_load_never_blocks_and_keeps_the_grid(self):
        def unreadable(p):
            with open(p, "wb") as f:
                f.write(OLD_MAP)
            os.chmod(p, 0o200)  # the test's own (root's) file

        def sparse(p):
            # One line of three blocks, then 20 GB of zeros without a line
            # feed: read in full, the line dropping alone would take minutes.
            with open(p, "wb") as f:
                f.write(b"@@@\r\n")
                f.truncate(20 << 30)

        cases = [
            # (name, setup of the map file's path, as OTHER, one stderr line)
            ("fifo", os.mkfifo, False, True),
            ("link_to_dev_zero", lambda p: os.symlink("/dev/zero", p), False, True),
            ("folder", os.mkdir, False, True),
            ("unreadable", unreadable, True, True),
            ("huge_sparse_file", sparse, False, False),
        ]
        for name, setup, other, message in cases:
            with self.subTest(name), \
                    self.run_editor(lambda ed: setup(ed.path(MAP_FILE)), other) as ed:
                ed.keys(["Down", "Down", "3"])
                before = ed.shot()
                if message:
                    ed.press_until("l", ed.quorled_lines, what="a line on stderr")
                else:
                    ed.load()
                after = ed.shot()  # within a few frames, or the frame loop froze
                if message:
                    self.assertEqual(after.mismatches(before, 0, 0, 639, 479)[0], 0,
                                     "the grid changed")
                    self.assertOneLine(ed, "quorled: cannot read %s: " % ed.path(MAP_FILE))
                else:
                    self.assertNotEqual(after.pixel(15, 5), before.pixel(15, 5), "row 0 not read")
                    self.assertEqual(after.mismatches(before, 0, 10, 639, 479)[0], 0,
                                     "rows past the first changed")
                    self.assertEqual(ed.quorled_lines(), [])
                self.assertQuits(ed)

    # ---------------------------------------------------------------- S

    def test_save_as_a_plain_open_would_but_never_losing_the_old_file(self):
        def link_out(ed):
            levels = os.path.join(ed.tmp, "levels")
            os.mkdir(levels)
            with open(os.path.join(levels, "mine.map"), "wb") as f:
                f.write(OLD_MAP)
            os.symlink("../../levels/mine.map", ed.path(MAP_FILE))

        def others_file(ed):
            ed.write_file(MAP_FILE, OLD_MAP)
            os.chmod(ed.path(MAP_FILE), 0o640)
            os.chown(ed.path(MAP_FILE), OTHER, OTHER)

        def read_only_file(ed):
            ed.write_file(MAP_FILE, OLD_MAP)
            give_tree(ed.data_dir)
            os.chmod(ed.path(MAP_FILE), 0o444)

        def read_only_folder(ed):
            ed.write_file(MAP_FILE, OLD_MAP)
            # The screenshots too can only be written in place there.
            full_title_shot(ed)
            ed.write_file(FRAME_SHOT, b"")
            give_tree(ed.data_dir)
            os.chmod(ed.data_dir, 0o555)

        def size_limit(ed):
            ed.write_file(MAP_FILE, OLD_MAP)

        def fifo(ed):
            os.mkfifo(ed.path(MAP_FILE))

        def target(ed):
            return os.path.join(ed.tmp, "levels", "mine.map")

        def same(ed):
            return ed.path(MAP_FILE)

        cases = [
            # (name, setup, as OTHER, size limit, file that holds the level,
            #  level saved, check of the rest)
            ("link_followed", link_out, False, None, target, True,
             lambda ed: self.assertEqual(kind(ed.path(MAP_FILE)), stat.S_IFLNK)),
            ("owner_and_mode_kept", others_file, False, None, same, True,
             lambda ed: self.assertEqual(
                 (os.stat(same(ed)).st_uid, os.stat(same(ed)).st_gid,
                  os.stat(same(ed)).st_mode & 0o7777), (OTHER, OTHER, 0o640))),
            ("read_only_file_refused", read_only_file, True, None, same, False, None),
            ("in_place_in_read_only_folder", read_only_folder, True, None, same, True, None),
            ("size_limit", size_limit, False, 1000, same, False, None),
            ("fifo_left_alone", fifo, False, None, same, False,
             lambda ed: self.assertEqual(kind(ed.path(MAP_FILE)), stat.S_IFIFO)),
        ]
        for name, setup, other, limit, level, saved, check in cases:
            if name == "owner_and_mode_kept" and not ROOT:
                continue  # only root can hand a file to another user
            # under the size limit no title shot can be written to wait for
            with self.subTest(name), self.run_editor(setup, other, limit,
                                                     title_shot=limit is None) as ed:
                ino = os.stat(level(ed)).st_ino if kind(level(ed)) == stat.S_IFREG else None
                ed.keys(["Down", "Down", "3"])
                if saved:
                    ed.save()
                    with open(level(ed), "rb") as f:
                        self.assertEqual(f.read(), EDITED_MAP)
                    self.assertEqual(ed.quorled_lines(), [])
                    if name == "in_place_in_read_only_folder":
                        self.assertEqual(os.stat(level(ed)).st_ino, ino, "not written in place")
                else:
                    ed.press_until("s", ed.quorled_lines, what="a line on stderr")
                    self.assertOneLine(ed, "quorled: cannot save %s: " % ed.path(MAP_FILE))
                    if ino is not None:
                        with open(level(ed), "rb") as f:
                            self.assertEqual(f.read(), OLD_MAP)
                if check:
                    check(ed)
                ed.hold("u", 0.2)  # under the limit every screenshot fails, silently
                self.assertEqual(temp_files(ed.data_dir), [])
                self.assertQuits(ed)

    def test_a_line_to_a_closed_stderr_ends_nothing(self):
        """stderr a pipe whose reader has gone (quorled 2>&1 | true): a line
        written there raised SIGPIPE, which ended the editor, edits and all."""
        r, w = os.pipe()
        os.close(r)
        try:
            wrong = subprocess.run([BIN, "--bogus"], stderr=w,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   timeout=10)
        finally:
            os.close(w)
        self.assertEqual(wrong.returncode, 2, "a wrong option's line, no display needed")

        ed = self.editor(start=False)
        ed.prepare()
        ed.write_file(MAP_FILE, OLD_MAP)
        give_tree(ed.tmp)
        os.chmod(ed.path(MAP_FILE), 0o444)  # S fails with a line, every time
        r, w = os.pipe()
        try:
            ed.spawn(prefix=AS_OTHER if ROOT else (), stderr=w)
        finally:
            os.close(w)
        reader = os.fdopen(r, "rb")
        try:
            ed.wait_ready()
            ed.leave_title()
            ed.keys(["Down", "Down", "3"])
            ed.key("s")
            ready, _, _ = select.select([reader], [], [], 5)
            self.assertTrue(ready, "no line on stderr")
            self.assertTrue(reader.readline().startswith(
                b"quorled: cannot save %s: " % ed.path(MAP_FILE).encode()))
        finally:
            reader.close()
        ed.hold("s", 0.5)  # failing saves: their lines go to the closed pipe
        self.assertTrue(ed.alive(), "ended with status %s" % ed.proc.returncode)
        ed.keys(["Right", "4"])
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.read_file(MAP_FILE), OLD_MAP)
        self.assertEqual(ed.read_file(MAP_FILE + ".unsaved"), map_bytes({(0, 2): 3, (1, 2): 4}))

    # ---------------------------------------------------------- full disk

    # The data folder on a full tmpfs of its own, in a mount namespace of the
    # editor's: the script mounts it over the folder, copies the data back,
    # fills what space is left and runs the editor.
    FULL_DISK = ('mount -t tmpfs -o size=4m tmpfs "$1" && cp -a "$2"/. "$1"/ && '
                 '(dd if=/dev/zero of="$1"/filler bs=4k 2>/dev/null; true) && shift 2 && exec "$@"')

    def test_full_disk_fails_at_once_and_keeps_the_old_level(self):
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /mnt"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            self.skipTest("no mount namespace with a tmpfs here")
        ed = self.editor(start=False)
        ed.prepare()
        ed.write_file(MAP_FILE, OLD_MAP)
        copy = os.path.join(ed.tmp, "data_copy")
        shutil.copytree(ed.data_dir, copy)
        ed.spawn(prefix=("unshare", "-m", "sh", "-c", self.FULL_DISK, "sh", ed.data_dir, copy))
        ed.wait_ready(title=False)  # its title shot lands, if at all, on its own mount
        ed.leave_title()
        ed.keys(["Down", "Down", "3"])
        ed.press_until("s", ed.quorled_lines, what="a line on stderr")
        self.assertOneLine(ed, "quorled: cannot save %s: " % ed.path(MAP_FILE))
        # The mount is the editor's own and ends with it: its folder is seen
        # through the editor's root in /proc while it runs.
        seen = "/proc/%d/root%s" % (ed.proc.pid, ed.data_dir)
        with open(os.path.join(seen, MAP_FILE), "rb") as f:
            self.assertEqual(f.read(), OLD_MAP)
        # Each failed screenshot gives up at once, so with U held the frames
        # still come at their pace: S held beside it fails again every six
        # frames (retried writes made each frame take seconds).
        ed.hold(["u", "s"], 1.0)
        self.assertGreaterEqual(len(ed.quorled_lines()), 1 + 4, ed.stderr_text())
        self.assertEqual(temp_files(seen), [])
        self.assertEqual(ed.quit(), 0)

    # ---------------------------------------------------------------- kills

    # strace holds each rename back for 0.2 s, so that the moment between a
    # temp file's name and its rename is long enough to kill the editor in.
    SLOW_RENAMES = ("strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                    "-e", "inject=rename,renameat,renameat2:delay_enter=200000")

    def kill_as_a_temp_file_is_named(self, ed, timeout=3.0):
        """SIGKILL the editor as soon as a name that is none of its files
        appears in its folder: a temp file, about to be renamed."""
        watch = DirWatch(ed.data_dir, IN_CREATE)
        try:
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                if any(n not in (MAP_FILE, TITLE_SHOT, FRAME_SHOT) for _, n in watch.wait(0.05)):
                    break
            else:
                self.fail("no temp file was named")
        finally:
            ed.kill()
            watch.close()

    def test_kills_during_saves_and_screenshots_leave_no_temp_file(self):
        # S and U held: a save every six frames, a screenshot every frame,
        # each through a temp file; a SIGKILL lands at a random moment, or,
        # with the renames held back, while a temp file has its name. A new
        # start finds none of them.
        aimed = subprocess.run(self.SLOW_RENAMES + ("true",), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL).returncode == 0
        rng = random.Random(20240611)
        ed = self.editor(start=False)
        ed.prepare()
        ed.spawn()
        ed.wait_ready()
        for kill in range(12):
            with self.subTest(kill=kill):
                if kill % 2 and aimed:
                    ed.stop(keep_files=True)
                    ed.spawn(prefix=self.SLOW_RENAMES)
                    ed.wait_ready()
                ed.leave_title()
                ed.keys(["Right"] * (kill % 3) + [str(kill % 6 + 1)])
                ed.down("s", "u")
                if kill % 2 and aimed:
                    self.kill_as_a_temp_file_is_named(ed)
                else:
                    time.sleep(rng.uniform(0.15, 0.5))
                    ed.kill()
                ed.up("s", "u")
                self.assertEqual(ed.proc.returncode, -signal.SIGKILL)
                ed.stop(keep_files=True)
                ed.spawn()
                ed.wait_ready()
                self.assertEqual(temp_files(ed.data_dir), [], "left by the kill, after a new start")
                # The level and the screenshot were always whole.
                level = ed.read_file(MAP_FILE)
                self.assertEqual((len(level), level.count(b"\r\n")), (40 * 66, 40))
                self.assertEqual(os.path.getsize(ed.path(FRAME_SHOT)), BMP_SIZE)
        if not aimed:
            self.skipTest("strace cannot trace here: only kills at random moments were made")
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.quorled_lines(), [])

    # ---------------------------------------------------------------- U

    def test_screenshots_never_written_through_a_link_or_into_a_fifo(self):
        def links(ed):
            for shot, victim in ((TITLE_SHOT, "victim1"), (FRAME_SHOT, "victim2")):
                with open(os.path.join(ed.tmp, victim), "wb") as f:
                    f.write(b"keep me")
                os.symlink(os.path.join(ed.tmp, victim), ed.path(shot))

        def fifos(ed):
            os.mkfifo(ed.path(TITLE_SHOT))
            os.mkfifo(ed.path(FRAME_SHOT))

        for name, setup, replaced in (("links", links, True), ("fifos", fifos, False)):
            with self.subTest(name), self.run_editor(setup, title_shot=replaced) as ed:
                ed.keys(["Down", "3"])
                ed.hold("u", 0.3)
                self.assertQuits(ed)
                for shot in (TITLE_SHOT, FRAME_SHOT):
                    if replaced:
                        self.assertEqual(kind(ed.path(shot)), stat.S_IFREG, shot)
                        Bmp.load(ed.path(shot))
                    else:
                        self.assertEqual(kind(ed.path(shot)), stat.S_IFIFO, shot)
                for victim in ("victim1", "victim2"):
                    if replaced:
                        with open(os.path.join(ed.tmp, victim), "rb") as f:
                            self.assertEqual(f.read(), b"keep me")
                self.assertEqual(temp_files(ed.data_dir), [])
                self.assertEqual(ed.quorled_lines(), [])


if __name__ == "__main__":
    unittest.main()
