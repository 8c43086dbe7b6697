"""The keys and the button beyond the original thirteen keys, on a 1920 x 1080
screen: a key held through F11, P and the middle button picking the brush,
Shift+Z redoing, Home, End, Page Up and Page Down."""

import time
import unittest

from editor import EditorTestCase
from frame import find_marker
from mapfile import MAP_FILE, map_bytes
from wait import wait_until

WIDE = "1920x1080x24"


def cell(c, r):
    """The frame pixel in the middle of a cell."""
    return (10 * c + 5, 10 * r + 5)


class PickingTheBrush(EditorTestCase):
    screen_size = WIDE

    def test_p_and_the_middle_button_pick_the_brush_the_next_click_paints(self):
        start = {(2, 0): 3, (30, 30): 6}
        ed = self.editor(args=["--window"], scale=2, data_overrides={MAP_FILE: map_bytes(start)})
        ed.point(320, 240)
        ed.leave_title()
        ed.load()
        ed.keys(["Right", "Right"])
        sound = ed.audio_size()
        ed.key("p")  # latched and silent: block 3
        ed.click(*cell(10, 10))
        ed.click(*cell(30, 30), button=2)  # block 6; the cursor stays on 10,10
        self.assertEqual(find_marker(ed.shot()), (10, 10))
        ed.click(*cell(11, 10))
        ed.click(*cell(50, 5), button=2)  # the empty cell: both buttons empty
        ed.click(*cell(2, 0))
        self.assertEqual(ed.save(), map_bytes({(10, 10): 3, (11, 10): 6, (30, 30): 6}))
        self.assertEqual(ed.audio_bursts(sound), 3, "a sound for each click, none for P")
        self.assertEqual(ed.quit(), 0)


class MoreMoves(EditorTestCase):

    def test_shift_z_redoes_and_home_end_page_up_page_down_go_to_the_edges(self):
        ed = self.editor()
        ed.leave_title()
        ed.keys(["1", "Right", "2", "Right", "3", "z", "z", "z"])
        steps = [
            # (keys pressed in turn, a tuple held together; the map saved after them)
            ([("Shift_L", "z")], {(0, 0): 1}),
            ([("Control_L", "Shift_R", "z")], {(0, 0): 1, (1, 0): 2}),
            (["y"], {(0, 0): 1, (1, 0): 2, (2, 0): 3}),
            (["End", "4"], {(0, 0): 1, (1, 0): 2, (2, 0): 3, (63, 0): 4}),
            (["Next", "5"], {(0, 0): 1, (1, 0): 2, (2, 0): 3, (63, 0): 4, (63, 39): 5}),
            (["Home", "6"], {(0, 0): 1, (1, 0): 2, (2, 0): 3, (63, 0): 4, (63, 39): 5,
                             (0, 39): 6}),
            (["Prior", "BackSpace"], {(1, 0): 2, (2, 0): 3, (63, 0): 4, (63, 39): 5, (0, 39): 6}),
        ]
        for keys, cells in steps:
            with self.subTest(keys=keys):
                ed.keys(keys)
                self.assertEqual(ed.save(), map_bytes(cells))
        self.assertEqual(ed.quit(), 0)


class HeldThroughF11(EditorTestCase):
    screen_size = WIDE

    def test_a_held_key_acts_on_through_f11_and_a_held_f11_switches_once(self):
        ed = self.editor(args=["--window"], scale=2)
        ed.point(320, 240)  # keys go to the window under the pointer
        ed.leave_title()
        for mode in ("full screen", "a window"):
            with self.subTest(to=mode):
                ed.down("Right")
                time.sleep(0.2)
                ed.key("F11")
                wait_until(lambda: ed.windowed() == (mode == "a window"), 5, what=mode)
                ed.wait_window()
                ed.point(320, 240)
                at = find_marker(ed.shot())
                time.sleep(0.5)  # five moves at ten a second
                later = find_marker(ed.shot())
                ed.up("Right")
                self.assertGreaterEqual(later[0] - at[0], 3, "Right stopped at the switch")
        # A held F11 switches once: its repeats are no new presses, the
        # switch's lost and found keys none either.
        modes = [ed.windowed()]  # before F11 goes down: a switch may beat the first look
        ed.down("F11")
        t = time.monotonic()
        while time.monotonic() - t < 1.5:  # past the keyboard's repeat delay
            w = ed.windowed()
            if modes[-1] != w:
                modes.append(w)
            time.sleep(0.02)
        ed.up("F11")
        time.sleep(0.3)
        self.assertEqual(modes, [True, False], "held F11: window, then full screen, and no more")
        self.assertFalse(ed.windowed())
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
