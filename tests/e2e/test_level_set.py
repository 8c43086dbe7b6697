"""A level set in the editor: ] and [ open the next and the previous numbered
level of the folder, each as a LEVEL named at start (its own grid, title,
history and recovery copy), and edits not saved stay in the copy of the level
left, after a second press."""

import os
import shutil
import tempfile
import unittest

from frame import ExpectedFrame
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes, map_cells
from test_messages import ScreenTestCase
from test_recovery import EARLIER_NOTE, read, save_at, write
from wait import wait_until

TITLE = "Quorl Editor - %s"
NEXT, PREVIOUS = "bracketright", "bracketleft"


class LevelSet(ScreenTestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorled-e2e-set-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.grids = {"level001.map": map_bytes({(0, 0): 1, (5, 5): 2}),
                      "level002.map": map_bytes({(1, 0): 5, (63, 39): 6})}
        for name, data in self.grids.items():
            write(self.path(name), data)

    def path(self, name):
        return os.path.join(self.dir, name)

    def walk(self, ed, key, name, note=""):
        """Press ] or [ until the title names the level `name`."""
        want = TITLE % name + note
        ed.press_until(key, lambda: ed.title() == want, what="the title %r" % want)

    def save(self, ed, name):
        return save_at(ed, self.path(name))

    def assertShows(self, ed, data, cursor):
        """The frame (a screenshot) is the grid of the level file's bytes `data`."""
        count, bad = ExpectedFrame(self.res, map_cells(data), cursor).diff(ed.shot(), 0, 0,
                                                                             639, 479)
        self.assertEqual(count, 0, bad)

    def test_the_keys_walk_the_set_each_level_with_its_own_grid_and_history(self):
        ed = self.started([self.path("level001.map")])
        ed.keys(["Right", "3"])
        one = self.save(ed, "level001.map")
        self.assertEqual(one, map_bytes({(0, 0): 1, (5, 5): 2, (1, 0): 3}))

        self.walk(ed, NEXT, "level002.map")
        self.assertShows(ed, self.grids["level002.map"], (1, 0))  # none of 001's blocks
        ed.key("z")  # 001's block at (1, 0) is no step of 002's
        self.assertEqual(self.save(ed, "level002.map"), self.grids["level002.map"])

        self.walk(ed, NEXT, "level003.map")
        self.assertFalse(os.path.exists(self.path("level003.map")))
        self.assertShows(ed, EMPTY_MAP, (1, 0))
        self.assertEqual(self.save(ed, "level003.map"), EMPTY_MAP, "S creates it")

        self.walk(ed, PREVIOUS, "level002.map")
        self.walk(ed, PREVIOUS, "level001.map")
        self.assertShows(ed, one, (1, 0))
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.quorled_lines(), [])
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["level001.map", "level002.map", "level003.map"], "no copy left")

    def test_unsaved_edits_ask_for_a_second_press_and_stay_in_the_copy(self):
        level = self.path("level002.map")
        ed = self.started([level])
        ed.keys(["Right", "4"])
        edited = map_bytes({(1, 0): 4, (63, 39): 6})
        frame = ExpectedFrame(self.res, map_cells(edited), (1, 0))

        ed.key(PREVIOUS)
        seen = wait_until(lambda: self.over(ed, frame), 3, interval=0.05, what="a message")
        self.assertSays(seen, "unsaved edits: S saves them, [ again keeps them in the "
                              "recovery copy")
        self.assertEqual(ed.title(), TITLE % "level002.map *", "one press opens nothing")

        self.walk(ed, PREVIOUS, "level001.map")
        self.assertEqual(read(level + ".unsaved"), edited)
        self.assertEqual(read(level), self.grids["level002.map"])
        ed.key("z")  # the other level's edits are not this one's to undo
        self.assertShows(ed, self.grids["level001.map"], (1, 0))

        self.walk(ed, NEXT, "level002.map", EARLIER_NOTE)
        opened = ExpectedFrame(self.res, map_cells(self.grids["level002.map"]), (1, 0))
        self.assertSays(self.over(ed, opened),
                        "loaded level002.map; unsaved edits of an earlier session: R restores them")
        ed.press_until("r", lambda: ed.title() == TITLE % "level002.map *",
                       what="the edits restored")
        self.assertEqual(self.save(ed, "level002.map"), edited)
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)), ["level001.map", "level002.map"],
                         "the copy restored and saved is gone")

    def test_without_level_the_keys_walk_the_data_folder(self):
        three = map_bytes({(2, 2): 4})
        ed = self.started(data_overrides={MAP_FILE: three})
        self.walk(ed, NEXT, "level004.map")
        self.assertShows(ed, EMPTY_MAP, (0, 0))
        self.walk(ed, PREVIOUS, MAP_FILE)
        self.assertShows(ed, three, (0, 0))  # loaded now, as a LEVEL named is
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(sorted(n for n in os.listdir(ed.data_dir) if n.endswith(".map")),
                         [MAP_FILE])

    def test_a_level_with_no_neighbour_there_says_why_and_stays(self):
        os.mkdir(self.path("level003.map"))
        cases = [
            # (the level edited, the key, what the line says)
            ("castle.map", NEXT, "no next level: castle.map has no number in its name"),
            ("level000.map", PREVIOUS, "no level before level000.map"),
            ("level002.map", NEXT, "cannot open level003.map: it is a folder"),
        ]
        for name, key, message in cases:
            with self.subTest(name):
                ed = self.started([self.path(name)])
                ed.key("Right")  # the first key ends the hint
                frame = ExpectedFrame(self.res, map_cells(self.grids.get(name, EMPTY_MAP)),
                                      (1, 0))
                self.wait_gone(ed, frame, 5)
                ed.key(key)
                seen = wait_until(lambda: self.over(ed, frame), 3, interval=0.05,
                                  what="a message")
                self.assertSays(seen, message)
                self.assertEqual(ed.title(), TITLE % name)
                self.assertEqual(ed.quit(), 0)
                ed.stop()


if __name__ == "__main__":
    unittest.main()
