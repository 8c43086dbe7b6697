"""Keys act by their place on the keyboard, as labelled on a US keyboard,
whatever layout X has: the same keycodes edit alike under every layout, and a
key that types one of the editor's letters only elsewhere does nothing."""

import time
import unittest
import shutil

from dirwatch import IN_CLOSE_NOWRITE, DirWatch
from editor import EditorTestCase
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from screen import BACKGROUND
from wait import wait_until
from xserver import GAP, HOLD

# X keycodes (the Linux key code + 8) of places on a US keyboard.
ESC, BACKSPACE, ENTER = 9, 22, 36
DIGITS = (10, 11, 12, 13, 14, 15)  # 1 to 6
U, S, L, P = 30, 39, 46, 33
RIGHT = 114
SHIFT, CTRL = 50, 37

FULL_MAP = map_bytes({(c, r): 1 for c in range(64) for r in range(40)})

# Layout, variant, a letter and the keycode that types it there (to see the
# layout is in force), and whether it changes while the editor runs.
LAYOUTS = [
    ("us", "", "l", L, False),
    ("us", "dvorak", "l", P, False),  # L's place types "n", P's types "l"
    ("fr", "", "a", 24, False),  # AZERTY: the digits need Shift to type
    ("de", "", "z", 29, False),
    ("us", "dvorak", "l", P, True),  # the editor rebuilds its table
]


class KeysByPlace(EditorTestCase):

    @classmethod
    def setUpClass(cls):
        if not shutil.which("setxkbmap"):
            raise unittest.SkipTest("setxkbmap not installed (x11-xkb-utils)")
        super().setUpClass()

    def reads(self, ed, code):
        """Press `code`; True when the editor then read the map file."""
        watch = DirWatch(ed.data_dir, IN_CLOSE_NOWRITE)
        try:
            ed.x.press(code, HOLD)
            try:
                wait_until(lambda: watch.count(MAP_FILE, IN_CLOSE_NOWRITE), 0.5)
                return True
            except TimeoutError:
                return False
        finally:
            watch.close()
            time.sleep(GAP)

    def test_editor_keys_act_by_place_on_every_layout(self):
        self.addCleanup(self.xserver.set_layout, "us")
        for layout, variant, letter, at, while_running in LAYOUTS:
            with self.subTest(layout=layout, variant=variant, while_running=while_running):
                self.xserver.set_layout("us" if while_running else layout,
                                        "" if while_running else variant)
                ed = self.editor()
                if while_running:
                    self.xserver.set_layout(layout, variant)
                    time.sleep(0.3)
                self.assertEqual(self.xserver.typed_by(letter), at, "layout not in force")
                ed.leave_title(ENTER)
                for code in DIGITS:
                    ed.keys([code, RIGHT])
                ed.keys([DIGITS[0], BACKSPACE])
                self.assertEqual(ed.save(key=S), map_bytes({(c, 0): c + 1 for c in range(6)}))
                ed.write_file(MAP_FILE, FULL_MAP)
                ed.load(key=L)
                ed.write_file(MAP_FILE, EMPTY_MAP)
                self.assertFalse(self.reads(ed, P), "the key in P's place loaded")
                self.assertNotEqual(ed.shot(key=U).pixel(15, 15), BACKGROUND,
                                    "the grid is not the one L loaded")
                # Modifiers are places too: the empty map, loaded and saved.
                ed.load(key=(SHIFT, L))
                self.assertEqual(ed.save(key=(CTRL, S)), EMPTY_MAP, "Shift+L, Ctrl+S")
                self.assertEqual(ed.quit(key=ESC), 0)
                self.assertEqual(ed.stderr_text(), "")
                ed.stop()


if __name__ == "__main__":
    unittest.main()
