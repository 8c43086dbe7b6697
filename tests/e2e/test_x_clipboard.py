"""The desktop's clipboard both ways, with xclip as the other program: C
offers the region as the text of `quorlmap text`, V pastes another
program's text or refuses it whole, and an owner that never answers holds
no frame up."""

import shutil
import subprocess
import time
import unittest

from frame import ExpectedFrame, find_marker
from mapfile import map_bytes
from test_messages import ScreenTestCase
from wait import wait_until

START = {(0, 0): 1, (1, 0): 2, (2, 0): 3, (0, 1): 4, (1, 1): 5, (2, 1): 6}


def shift(k):
    return ("Shift_L", k)


class XClipboard(ScreenTestCase):

    def setUp(self):
        if not shutil.which("xclip"):
            self.skipTest("xclip not installed: scripts/setup test")

    def xclip_out(self, target="UTF8_STRING"):
        return subprocess.run(["xclip", "-display", self.xserver.display, "-selection",
                               "clipboard", "-o", "-t", target],
                              capture_output=True, timeout=5, check=True).stdout

    def xclip_in(self, text):
        """xclip owning the clipboard with `text`, until the test ends."""
        was = self.xserver.selection_owner()
        p = subprocess.Popen(["xclip", "-display", self.xserver.display, "-selection",
                              "clipboard", "-i", "-quiet", "-t", "UTF8_STRING"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (p.kill(), p.wait()))
        p.stdin.write(text.encode())
        p.stdin.close()
        wait_until(lambda: self.xserver.selection_owner() not in (0, was), 5,
                   what="xclip to own the clipboard")

    def wait_says(self, ed, cells, text, timeout=3):
        """Until the message line says `text` over the frame of `cells` and
        the cursor where the screenshot shows it."""
        frame = ExpectedFrame(self.res, cells, find_marker(ed.shot()))

        def said():
            try:
                self.assertSays(self.over(ed, frame), text)
                return True
            except AssertionError:
                return False
        wait_until(said, timeout, interval=0.1, what="the line to say %r" % text)

    def test_c_offers_the_glyph_rows_and_v_takes_another_programs_text(self):
        ed = self.started(data_overrides={"level003.map": map_bytes(START)})
        ed.load()
        ed.keys([shift("Right"), shift("Right"), shift("Down"), "c"])
        self.assertEqual(self.xclip_out().decode(), "\u2588\u2593\u2592\n\u2591#@\n")
        self.assertEqual(self.xclip_out("text/plain;charset=utf-8").decode(),
                         "\u2588\u2593\u2592\n\u2591#@\n")
        targets = self.xclip_out("TARGETS").decode().split()
        self.assertIn("UTF8_STRING", targets)

        ed.keys(["Down", "Down"])  # the cursor to (2, 3)
        self.xclip_in("1.2\n 3\n")
        ed.key("v")
        pasted = dict(START)
        pasted.update({(2, 3): 1, (4, 3): 2, (3, 4): 3})
        self.wait_says(ed, pasted, "pasted 3 x 2 at 2, 3")
        self.assertEqual(ed.save(), map_bytes(pasted))

        # Text holding anything else changes nothing and says where.
        ed.key("Right")
        self.xclip_in("12\nq3\n")
        ed.key("v")
        self.wait_says(ed, pasted, "clipboard: not a level region: 'q' at line 2, column 1")
        self.assertEqual(ed.save(), map_bytes(pasted))
        self.assertEqual(ed.quit(), 0)

    def test_an_owner_that_never_answers_holds_no_frame_up(self):
        ed = self.started()
        ed.key("1")  # a block, and the hint gone
        mute = self.xserver.own_selection_silently()
        self.addCleanup(lambda: self.xserver.destroy_window(mute))
        asked = time.monotonic()
        ed.key("v", gap=0.05)
        ed.down("Right")  # five moves at ten a second, while V waits
        time.sleep(0.5)
        ed.up("Right")
        self.assertLess(time.monotonic() - asked, 1.0, "too slow to see the wait")
        at = find_marker(ed.shot())
        self.assertGreaterEqual(at[0], 3, "the frames stalled while the paste waited")
        self.wait_says(ed, {(0, 0): 1}, "clipboard: no answer")
        self.assertEqual(ed.save(), map_bytes({(0, 0): 1}))
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
