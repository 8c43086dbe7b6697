"""Regions on the real program: Shift with the cursor keys and a Shift drag
select, C, X, V, Delete, F and O act on the selection, each one undo step
(the file after S tells); the selection's outline on the screen, never in a
screenshot."""

import time
import unittest

from editor import RES_DIR, EditorTestCase
from frame import ExpectedFrame, Resources, find_marker
from mapfile import MAP_FILE, map_bytes
from shown import colours_shown, over_the_frame
from wait import wait_until

WIDE = "1920x1080x24"

# Six blocks at the top left, a row of 1 2 3 over a row of 4 5 6.
START = {(0, 0): 1, (1, 0): 2, (2, 0): 3, (0, 1): 4, (1, 1): 5, (2, 1): 6}
TO_CORNER = ["Home", "Prior"]  # the cursor to (0, 0); ends a selection left on


def shift(k):
    return ("Shift_L", k)


def plus(cells, more=None, gone=()):
    """START's cells (or `cells`) with `more` put in and `gone` emptied."""
    out = dict(cells)
    out.update(more or {})
    for p in gone:
        out.pop(p, None)
    return out


SELECT_ALL_SIX = TO_CORNER + [shift("Right"), shift("Right"), shift("Down")]


def cell(c, r):
    """The frame pixel in the middle of a cell."""
    return (10 * c + 5, 10 * r + 5)


class RegionKeys(EditorTestCase):

    def test_the_region_keys_each_make_one_undo_step(self):
        cases = [
            # (what, keys after the start level is loaded, the cells after the
            # keys, the cells after one Z)
            ("Shift+arrows select, C, moves, V copies the six",
             SELECT_ALL_SIX + ["c", "Right", "Right", "v"],
             plus(START, {(4, 1): 1, (5, 1): 2, (6, 1): 3, (4, 2): 4, (5, 2): 5, (6, 2): 6}),
             START),
            ("X, moves, V moves them; Z takes the paste back alone",
             SELECT_ALL_SIX + ["x", "Down", "Down", "v"],
             {(2, 3): 1, (3, 3): 2, (4, 3): 3, (2, 4): 4, (3, 4): 5, (4, 4): 6},
             {}),
            ("Delete empties the selection", SELECT_ALL_SIX + ["Delete"], {}, START),
            ("F fills it with the brush", TO_CORNER + ["Right", shift("Right"), shift("Right"),
                                                       shift("Down"), "f"],
             plus(START, {(1, 0): 1, (2, 0): 1, (3, 0): 1, (1, 1): 1, (2, 1): 1, (3, 1): 1}),
             START),
            ("O outlines it with the brush, its inside left",
             TO_CORNER + [shift("Right")] * 3 + [shift("Down")] * 2 + ["o"],
             plus(START, {(c, r): 1 for c in range(4) for r in (0, 2)} | {(0, 1): 1, (3, 1): 1}),
             START),
            ("a paste at (62, 39) is cut at the right and bottom edges",
             SELECT_ALL_SIX + ["c", "End", "Next", "Left", "v"],
             plus(START, {(62, 39): 1, (63, 39): 2}), START),
        ]
        ed = self.editor()
        ed.point(320, 240)  # keys go to the window under the pointer
        ed.leave_title()
        for what, keys, after, undone in cases:
            with self.subTest(what):
                ed.load(map_bytes(START))
                ed.keys(keys)
                self.assertEqual(ed.save(), map_bytes(after))
                ed.key("z")
                self.assertEqual(ed.save(), map_bytes(undone), "one Z is not that one step")
        self.assertEqual(ed.quit(), 0)

    def test_a_shift_drag_selects_paints_nothing_and_a_click_ends_it(self):
        ed = self.editor()
        ed.point(320, 240)
        ed.leave_title()
        ed.load(map_bytes(START))
        ed.down("Shift_L")
        ed.drag([cell(10, 10), cell(11, 11), cell(13, 12)])
        ed.up("Shift_L")
        self.assertEqual(find_marker(ed.shot()), (13, 12), "the cursor is not at the release")
        self.assertEqual(ed.save(), map_bytes(START), "the drag painted")
        ed.key("f")
        filled = plus(START, {(c, r): 1 for c in range(10, 14) for r in range(10, 13)})
        self.assertEqual(ed.save(), map_bytes(filled))
        # A plain click paints and ends the selection: Delete then empties
        # the clicked cell alone.
        ed.click(*cell(30, 20))
        ed.key("Delete")
        self.assertEqual(ed.save(), map_bytes(filled))
        self.assertEqual(ed.quit(), 0)


class SelectionOnTheScreen(EditorTestCase):
    screen_size = WIDE
    SCALE = 2

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.res = Resources(RES_DIR)

    def window(self, ed):
        with ed.screen() as area:
            return area.read()

    def test_the_outline_shows_on_the_screen_never_in_a_screenshot(self):
        ed = self.editor(args=["--window"], scale=self.SCALE,
                         data_overrides={MAP_FILE: map_bytes(START)})
        ed.point(320, 240)
        ed.leave_title()
        ed.load()
        ed.keys(["Down", "Down", "Right"])
        # The marker over an empty cell, as it will be at the selection's
        # corner: every colour of the frames to come is in this one.
        before = ExpectedFrame(self.res, START, (1, 2))
        wait_until(lambda: not over_the_frame(self.window(ed), self.SCALE, before), 5,
                   interval=0.1, what="the frame alone, the load's message gone")
        shown_as = colours_shown(self.window(ed), self.SCALE, before)
        ed.keys([shift("Right")] * 3 + [shift("Down")] * 2)
        frame = ExpectedFrame(self.res, START, (4, 4))
        shot = ed.shot()
        count, bad = frame.diff(shot, 0, 0, 639, 479)
        self.assertEqual(count, 0, "the selection in the screenshot: %s" % bad)
        over = over_the_frame(self.window(ed), self.SCALE, frame, shown_as)
        # Cells 1..4 x 2..4, under blocks 5 and 6 of row 1: the line a pixel
        # either side of their border, over those blocks and the background.
        band = {(x, y) for x in range(9, 51) for y in range(19, 51)
                if not (11 <= x <= 48 and 21 <= y <= 48)}
        self.assertEqual(set(over), band)
        dark = {p for p, c in over.items() if max(c) < 64}
        yellow = {p for p, (r, g, b) in over.items() if r > 200 and g > 160 and b < 64}
        self.assertTrue(dark and yellow, "the outline is not of two colours")
        self.assertEqual(dark | yellow, set(over), "the outline is not black and yellow")
        ed.key("Left")  # a move without Shift ends it
        frame = ExpectedFrame(self.res, START, (3, 4))
        wait_until(lambda: not over_the_frame(self.window(ed), self.SCALE, frame, shown_as), 2,
                   interval=0.1, what="the outline to go")
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
