"""The installed layout: no quorl/ beside the program, resources from the
installed data folder, the level and screenshots in the user's own folder."""

import os
import shutil
import stat
import tempfile
import unittest

from editor import BIN, RES_DIR, RESOURCES, Editor, EditorTestCase
from mapfile import MAP_FILE, map_bytes
from screen import BMP_SIZE, FRAME_SHOT, TITLE_SHOT
from sound import AlsaSink

# The home folder comes from the user database, so the test gives the
# program a database of its own; nss_wrapper answers getpwuid from a file.
NSS_WRAPPER = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"
USER_DIR = os.path.join(".local", "share", "quorled")


def lay_install_tree(prefix):
    """The tree an install makes below prefix; returns the program's path."""
    games = os.path.join(prefix, "games")
    res = os.path.join(prefix, "share", "games", "quorled")
    os.makedirs(games)
    os.makedirs(res)
    shutil.copy2(BIN, os.path.join(games, "quorled"))
    for name in RESOURCES:
        shutil.copy2(os.path.join(RES_DIR, name), res)
    return os.path.join(games, "quorled")


def tree_state(top):
    """Every path below top with its kind, size, mode and modification time."""
    state = {}
    for dirpath, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(dirpath, name)
            st = os.lstat(p)
            state[os.path.relpath(p, top)] = (stat.S_IFMT(st.st_mode), st.st_size,
                                             st.st_mode, st.st_mtime_ns)
    return state


class InstalledEditor(Editor):
    """An Editor run from an install tree, with a user database whose entry
    for this user names `home`, and a different $HOME (`decoy`) that must stay
    untouched: it only holds the .asoundrc that captures the sound."""

    def prepare(self, data_overrides=None, remove=()):
        self.tmp = tempfile.mkdtemp(prefix="quorled-e2e-inst-")
        self.prefix = os.path.join(self.tmp, "usr")
        self.exe = lay_install_tree(self.prefix)
        self.work_dir = os.path.dirname(self.exe)
        self.home = os.path.join(self.tmp, "home")
        self.decoy = os.path.join(self.tmp, "env-home")
        self.data_dir = os.path.join(self.home, USER_DIR)
        self.audio_path = os.path.join(self.tmp, "audio.raw")
        os.makedirs(self.home)
        os.makedirs(self.decoy)
        self.sink = AlsaSink(self.decoy, self.audio_path)
        self.passwd = os.path.join(self.tmp, "passwd")
        self.group = os.path.join(self.tmp, "group")
        with open(self.passwd, "w") as f:
            f.write("tester:x:%d:%d:tester:%s:/bin/sh\n" % (os.getuid(), os.getgid(), self.home))
        with open(self.group, "w") as f:
            f.write("tester:x:%d:\n" % os.getgid())
        return self

    def environment(self, display=True, env_extra=None):
        env = super().environment(display, env_extra)
        env.update({"HOME": self.decoy, "LD_PRELOAD": NSS_WRAPPER,
                    "NSS_WRAPPER_PASSWD": self.passwd, "NSS_WRAPPER_GROUP": self.group})
        return env


class InstalledLayout(EditorTestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(NSS_WRAPPER):
            raise AssertionError(NSS_WRAPPER + " missing: run scripts/setup test")
        super().setUpClass()

    def installed_editor(self):
        ed = InstalledEditor(self.xserver)
        self.addCleanup(ed.stop)
        return ed

    def test_level_and_screenshots_live_in_the_users_folder_and_the_tree_stays_as_installed(self):
        ed = self.installed_editor()
        ed.prepare()
        before = tree_state(ed.prefix)
        ed.spawn()
        ed.wait_title()
        self.assertEqual(stat.S_IMODE(os.stat(ed.data_dir).st_mode), 0o700)
        ed.leave_title()
        ed.key("3")
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3}))
        placed = ed.shot()
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(sorted(os.listdir(ed.data_dir)), sorted([MAP_FILE, TITLE_SHOT, FRAME_SHOT]))
        self.assertEqual(os.path.getsize(ed.path(TITLE_SHOT)), BMP_SIZE)
        self.assertEqual(tree_state(ed.prefix), before, "the install tree changed")
        self.assertEqual(os.listdir(ed.decoy), [".asoundrc"], "$HOME was used")
        self.assertEqual(ed.quorled_lines(), [])

        # A second start finds the folder and L reads the level back.
        ed.stop(keep_files=True)
        ed.spawn()
        ed.wait_title()
        ed.leave_title()
        ed.load()
        self.assertEqual(ed.shot().mismatches(placed, 0, 0, 639, 479)[0], 0,
                         "the level read back differs from the one saved")
        self.assertEqual(ed.quit(), 0)

    def test_a_user_folder_that_cannot_be_made_stops_the_start_naming_it(self):
        ed = self.installed_editor()
        ed.prepare()
        with open(os.path.join(ed.home, ".local"), "w"):
            pass
        ed.spawn()
        self.assertEqual(ed.wait_exit(10), 1, ed.stderr_text())
        lines = ed.quorled_lines()
        self.assertEqual(len(lines), 1, ed.stderr_text())
        self.assertIn(ed.data_dir, lines[0])
        self.assertIsNone(ed.window())


if __name__ == "__main__":
    unittest.main()
