"""Undo and redo of the grid through places, erases, a load and whole-grid
fills, and the window title's mark of edits the level file lacks, which
follows them."""

import re
import time
import unittest

from editor import EditorTestCase
from frame import PREVIEW_MIDDLES as PALETTE
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from wait import wait_until
from xserver import GAP


def memory_kb(pid):
    """The process's own memory now (RssAnon: its heap and stacks, no files)."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^RssAnon:\s+(\d+) kB", f.read(), re.M).group(1))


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


if __name__ == "__main__":
    unittest.main()
