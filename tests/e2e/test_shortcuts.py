"""The keys and the button beyond the original thirteen keys, on a 1920 x 1080
screen: a key held through F11, P and the middle button picking the brush,
Shift+Z redoing, Home, End, Page Up and Page Down."""

import time
import unittest

from editor import EditorTestCase
from frame import find_marker
from wait import wait_until

WIDE = "1920x1080x24"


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
        modes = []
        ed.down("F11")
        t = time.monotonic()
        while time.monotonic() - t < 1.5:  # past the keyboard's repeat delay
            w = ed.windowed()
            if not modes or modes[-1] != w:
                modes.append(w)
            time.sleep(0.02)
        ed.up("F11")
        time.sleep(0.3)
        self.assertEqual(modes, [True, False], "held F11: window, then full screen, and no more")
        self.assertFalse(ed.windowed())
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
