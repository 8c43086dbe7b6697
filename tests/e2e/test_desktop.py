"""On a 1920 x 1080 screen: the picture at a whole scale in a window or full
screen and F11 between them, the mouse's strokes and the palette, and the
brush pointer."""

import time
import unittest

from editor import EditorTestCase
from frame import PREVIEW_MIDDLES as PREVIEW, Resources, cell_middle as cell
from editor import RES_DIR
from mapfile import map_bytes
from screen import SCREEN_H, SCREEN_W
from wait import wait_until
from xserver import GAP

WIDE = "1920x1080x24"


class Scale(EditorTestCase):
    screen_size = WIDE

    def test_the_picture_takes_the_largest_scale_that_fits(self):
        cases = [
            # (arguments, scale, windowed, where the picture lies on the screen)
            (["--window"], 2, True, (0, 0)),
            (["--window", "--scale", "1"], 1, True, (0, 0)),
            ([], 2, False, (320, 60)),  # full screen, as Allegro's default: centred on black
            (["--fullscreen", "--scale", "1"], 1, False, (640, 300)),
        ]
        for args, scale, windowed, origin in cases:
            with self.subTest(args=args):
                ed = self.editor(args=args, scale=scale)
                ed.point(320, 240)  # keys go to the window under the pointer
                self.assertEqual(ed.windowed(), windowed)
                self.assertEqual(ed.x.origin(ed.picture()), origin)
                if not windowed:
                    self.assertIsNotNone(ed.x.find_viewable(1920, 1080), "no black around it")
                self.assertEqual(ed.quit(), 0)
                ed.stop()

    def assertShowsFrame(self, ed, scale, shot=None):
        """The window holds the last frame (or `shot`), every pixel a scale x
        scale block: the same colour conversion for every pixel, one way each."""
        shot = shot or ed.shot()
        with ed.screen(scale) as area:
            data = area.read()
        line = 4 * SCREEN_W * scale  # the window's bytes a row, 32 bits a pixel
        colour_of = {}
        bad = []
        for y in range(SCREEN_H):
            top = data[y * scale * line:(y * scale + 1) * line]
            for j in range(1, scale):
                if data[(y * scale + j) * line:(y * scale + j + 1) * line] != top:
                    bad.append(("rows of a block differ", y))
            row = shot.rows()[y]
            for x in range(SCREEN_W):
                i = 4 * x * scale
                shown = top[i:i + 3]
                if any(top[i + 4 * k:i + 4 * k + 3] != shown for k in range(1, scale)):
                    bad.append(("columns of a block differ", x, y))
                elif colour_of.setdefault(row[x], shown) != shown:
                    bad.append(("another colour", x, y, row[x]))
        self.assertEqual(bad[:10], [])
        self.assertEqual(len(set(colour_of.values())), len(colour_of), "two colours shown alike")
        self.assertGreater(len(colour_of), 20)

    def test_the_title_is_shown_at_the_scale_and_f11_switches_there_too(self):
        ed = self.editor(args=["--window"], scale=2)
        ed.point(320, 240)  # keys go to the window under the pointer
        self.assertShowsFrame(ed, 2, ed.title_shot())
        ed.key("F11")
        wait_until(lambda: not ed.windowed(), 5, what="full screen")
        ed.wait_window()
        self.assertShowsFrame(ed, 2, ed.title_shot())
        ed.leave_title()
        self.assertShowsFrame(ed, 2)
        self.assertEqual(ed.quit(), 0)

    def test_each_pixel_of_the_frame_is_a_block_of_the_window_through_f11_and_back(self):
        ed = self.editor(args=["--window"], scale=2)
        ed.point(320, 240)  # keys go to the window under the pointer
        ed.leave_title()
        ed.keys(["3", "Right", "Down"])
        self.assertShowsFrame(ed, 2)
        ed.key("F11")
        wait_until(lambda: not ed.windowed(), 5, what="full screen")
        ed.wait_window()
        ed.keys(["4", "Right"])
        self.assertShowsFrame(ed, 2)
        ed.key("F11")
        wait_until(ed.windowed, 5, what="a window again")
        ed.wait_window()
        ed.keys(["5"])
        self.assertShowsFrame(ed, 2)
        # The grid, the cursor and the undo history came through both switches.
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3, (1, 1): 4, (2, 1): 5}))
        ed.keys(["z", "z"])
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3}))
        self.assertEqual(ed.quit(), 0)


class Mouse(EditorTestCase):
    screen_size = WIDE

    def test_clicks_drags_and_the_palette(self):
        ed = self.mouse_editor()
        start = ed.audio_size()
        ed.key("2")  # a digit picks the brush (and places it, at 0,0)
        ed.click(*cell(10, 5))
        ed.drag([cell(0, 10), cell(20, 10)])  # one move: the cells between are joined
        ed.click(*PREVIEW[6])  # picks 6, changes nothing
        ed.click(*cell(30, 30))
        ed.key("1")  # the click moved the cursor there: 1 replaces the 6
        ed.drag([cell(2, 10), cell(5, 10), cell(4, 12)], button=3)
        row10 = {(c, 10): 2 for c in range(21) if not 2 <= c <= 5}
        want = {**row10, (0, 0): 2, (10, 5): 2, (30, 30): 1}
        self.assertEqual(ed.save(), map_bytes(want))
        # A place sound for the key and each stroke, the erase sound once.
        self.assertEqual(ed.audio_bursts(start), 6)
        ed.key("z")  # the right drag, at once
        self.assertEqual(ed.save(), map_bytes({**want, **{(c, 10): 2 for c in range(2, 6)}}))
        ed.keys(["z", "z"])  # the 1, then the click on 30,30
        self.assertEqual(ed.save(), map_bytes({(0, 0): 2, (10, 5): 2,
                                               **{(c, 10): 2 for c in range(21)}}))
        ed.key("z")  # the drag
        self.assertEqual(ed.save(), map_bytes({(0, 0): 2, (10, 5): 2}))
        self.assertEqual(ed.quit(), 0)

    def test_the_pointer_shows_the_brush_over_the_level(self):
        ed = self.mouse_editor()
        res = Resources(RES_DIR)

        def pointer_at(fx, fy):
            ed.point(fx, fy)
            time.sleep(3 * GAP)
            return ed.x.cursor_image()

        def shows_block(image, block):
            w, h, pixels = image
            colours = {((p >> 16) & 255, (p >> 8) & 255, p & 255) for p in pixels
                       if p >> 24 == 255}
            want = {res.sprite565(block, i, j) for i in range(10) for j in range(10)}
            near = lambda a, b: all(abs(x - y) <= 8 for x, y in zip(a, b))
            return sum(any(near(c, s) for c in colours) for s in want) >= len(want) // 2

        over_hud = pointer_at(100, 450)
        over_level = pointer_at(*cell(20, 20))
        self.assertTrue(shows_block(over_level, 1), "no brush 1 on the pointer")
        self.assertFalse(shows_block(over_hud, 1), "the brush over the HUD")
        ed.click(*PREVIEW[4])
        self.assertTrue(shows_block(pointer_at(*cell(20, 20)), 4), "no brush 4 on the pointer")
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
