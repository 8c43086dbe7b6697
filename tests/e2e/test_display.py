"""The frame as the screenshot shows it: level view and HUD panel.

One editor session walks through a few states; each state's screenshot
(screen002.bmp, U held) is compared pixel for pixel with a frame rendered
from the generated resource files (frame.ExpectedFrame), region by
region, so a fault names the region where it shows.
"""

import unittest

from editor import RES_DIR, Editor, EditorTestCase
from frame import ExpectedFrame, Resources, find_marker
from screen import have_convert

REGIONS = {
    "level area": (0, 0, 639, 399),
    "HUD bar and black square": (0, 400, 319, 479),
    "block palette": (320, 410, 360, 470),
    "labels": (370, 410, 459, 461),
    "X-POS readout": (460, 410, 639, 421),
    "Y-POS readout": (460, 430, 639, 441),
    "BTYPE readout": (460, 450, 639, 461),
}
HUD_PANEL = (0, 400, 639, 479)

ROW = 2  # the row the blocks are placed in
SIX_BLOCKS = {(c, ROW): c + 1 for c in range(6)}


def loaded_map():
    """A map with a cell of 0xC4 at the last cell, 'A' and a line feed
    left by a short line on the top row, and a frame of type 1 blocks."""
    lines = []
    for r in range(40):
        if r == 0:
            lines.append(b"A@\n")  # short: the LF stays in cell 2
        elif r == 39:
            lines.append(b"\xDB" * 63 + b"\xC4\r\n")
        else:
            lines.append(b"\xDB" + b" " * 62 + b"\xDB\r\n")
    cells = {(0, 0): 65, (1, 0): 6, (2, 0): 10}
    for r in range(1, 39):
        cells[(0, r)] = cells[(63, r)] = 1
    cells.update({(c, 39): 1 for c in range(63)})
    cells[(63, 39)] = -60
    return b"".join(lines), cells


class FrameScreenshots(EditorTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not have_convert():
            raise unittest.SkipTest("ImageMagick convert is needed to read the PCX pictures")
        cls.res = Resources(RES_DIR)
        cls.shots = {}
        ed = Editor(cls.xserver)
        try:
            cls._walk(ed)
        finally:
            ed.stop()

    @classmethod
    def _walk(cls, ed):
        """Drives the session; records (screenshot, expected cells, cursor)."""
        ed.start()
        ed.leave_title()

        def snap(name, cells, cursor):
            cls.shots[name] = (ed.shot(), dict(cells), cursor)

        snap("start", {}, (0, 0))
        ed.keys(["Down", "Down"])
        for t in range(1, 7):
            ed.key(str(t))
            ed.key("Right")
        snap("six blocks, marker beside the last", SIX_BLOCKS, (6, ROW))
        ed.key("Left")
        snap("marker over a block", SIX_BLOCKS, (5, ROW))
        ed.key("BackSpace")
        erased = {k: v for k, v in SIX_BLOCKS.items() if k != (5, ROW)}
        snap("block erased under the marker", erased, (5, ROW))
        ed.keys(["Right"] * 5)
        snap("column 10", erased, (10, ROW))
        ed.key("Left")
        snap("column 9 after 10", erased, (9, ROW))

        # Right acts before Down, so both held walk to the last column, then down.
        ed.hold(["Right", "Down"], 9.6)
        for _ in range(6):
            corner = ed.shot()
            if find_marker(corner) == (63, 39):
                break
            ed.hold(["Right", "Down"], 1.0)
        cls.shots["last column and row"] = (corner, erased, (63, 39))

        data, cells = loaded_map()
        ed.load(data)
        snap("loaded cells that are no block type", cells, (63, 39))
        ed.key("Up")
        snap("frame block under the marker", cells, (63, 38))

    def assertFrame(self, name):
        shot, cells, cursor = self.shots[name]
        want = ExpectedFrame(self.res, cells, cursor)
        self.assertEqual(find_marker(shot), cursor, "%s: marker position" % name)
        for region, rect in REGIONS.items():
            with self.subTest(state=name, region=region):
                count, samples = want.diff(shot, *rect)
                self.assertEqual(count, 0, "%s, %s (readouts %s): %d pixels differ, e.g. "
                                 "((x, y), got, want) %s"
                                 % (name, region, "/".join(want.readouts()), count, samples))
        with self.subTest(state=name, region="rest of the HUD panel"):
            inside = lambda x, y: any(x1 <= x <= x2 and y1 <= y <= y2
                                      for x1, y1, x2, y2 in REGIONS.values())
            count, samples = shot.mismatches(want.pixel, *HUD_PANEL, exclude=inside, limit=8)
            self.assertEqual(count, 0, "%s, rest of the HUD panel: %d pixels differ, e.g. %s"
                             % (name, count, samples))

    def test_start_frame_has_empty_level_marker_at_origin_and_zero_readouts(self):
        self.assertFrame("start")

    def test_each_block_type_is_drawn_from_its_sprite_cell(self):
        self.assertFrame("six blocks, marker beside the last")

    def test_marker_tints_the_block_under_it(self):
        self.assertFrame("marker over a block")

    def test_erased_block_and_zero_readout_show_in_the_same_frame(self):
        self.assertFrame("block erased under the marker")

    def test_readout_going_from_two_digits_to_one_leaves_no_stale_digit(self):
        self.assertFrame("column 10")
        self.assertFrame("column 9 after 10")

    def test_marker_in_the_last_column_and_row_is_clipped(self):
        # Open on the right (x = 640 is off screen) and at the bottom (row
        # 400 belongs to the HUD bar); readouts 63 and 39.
        self.assertFrame("last column and row")

    def test_cells_that_are_no_block_type_are_undrawn_and_read_out_signed(self):
        # 'A' (65) and a left-over line feed (10) draw nothing; 0xC4 reads -60.
        self.assertFrame("loaded cells that are no block type")
        self.assertFrame("frame block under the marker")


if __name__ == "__main__":
    unittest.main()
