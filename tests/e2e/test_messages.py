"""What the editor tells on the screen, on a 1920 x 1080 screen at 2x: the
message line after S, a failed S and L (seen in the window, gone some
seconds later, never in a screenshot), the hint that offers F1, and F1's help
over the picture."""

import time
import unittest

from editor import RES_DIR, EditorTestCase
from frame import ExpectedFrame, Resources
from mapfile import MAP_FILE
from shown import over_the_frame, window_rows
from wait import wait_until

WIDE = "1920x1080x24"
SCALE = 2
LINE_TOP, TEXT_X, TEXT_Y = 388, 4, 390  # the message line's band and its text


class ScreenTestCase(EditorTestCase):
    screen_size = WIDE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.res = Resources(RES_DIR)

    def started(self, args=(), **kwargs):
        ed = self.editor(args=["--window"] + list(args), scale=SCALE, **kwargs)
        ed.point(320, 240)  # keys go to the window under the pointer
        ed.leave_title()
        return ed

    def over(self, ed, frame):
        with ed.screen() as area:
            return over_the_frame(area.read(), SCALE, frame)

    def assertSays(self, over, text):
        """`over` is the message line saying `text` and nothing else."""
        self.assertTrue(over, "nothing over the frame")
        width = 2 * TEXT_X + 8 * len(text)
        outside = [p for p in over if not (p[0] < width and LINE_TOP <= p[1] < 400)]
        self.assertEqual(outside[:5], [], "over the frame beyond the message line")
        bright = {p for p, (r, g, b) in over.items() if r + g + b > 3 * 160}
        self.assertEqual(bright, self.res.font.text_pixels(text, TEXT_X, TEXT_Y),
                         "the line does not say %r" % text)

    def wait_gone(self, ed, frame, timeout):
        return wait_until(lambda: not self.over(ed, frame), timeout, interval=0.1,
                          what="the window to show the frame alone")


class MessageLine(ScreenTestCase):

    def test_s_a_failed_s_and_l_say_so_for_some_seconds_never_in_a_screenshot(self):
        cases = [
            # (level named, key, what the line says: text or a function of the stderr line)
            ([], "l", lambda ed: "nothing to load: %s does not exist" % MAP_FILE),
            ([], "s", lambda ed: "saved %s" % MAP_FILE),
            (["nowhere/castle.map"], "s", lambda ed: ed.quorled_lines()[-1][len("quorled: "):]),
        ]
        for args, key, words in cases:
            with self.subTest(level=args, key=key):
                ed = self.started(args)
                ed.key("Down")  # and the first key ends the hint
                frame = ExpectedFrame(self.res, {}, (0, 1))
                self.wait_gone(ed, frame, 5)
                pressed_at = time.monotonic()
                ed.key(key)
                seen = wait_until(lambda: self.over(ed, frame), 3, interval=0.05,
                                  what="a message")
                self.assertSays(seen, words(ed))
                shot = ed.shot()  # U is no end of a message
                count, bad = frame.diff(shot, 0, 0, 639, 479)
                self.assertEqual(count, 0, "the message in the screenshot: %s" % bad)
                self.assertSays(self.over(ed, shot), words(ed))
                self.wait_gone(ed, shot, 5)
                # Said when the key acted, after it went down: 3 s from then.
                self.assertGreater(time.monotonic() - pressed_at, 2.9, "gone before its time")
                self.assertEqual(ed.quit(), 0)
                ed.stop()


class Hint(ScreenTestCase):

    def test_f1_is_offered_until_the_first_key_or_click_or_three_seconds(self):
        first = ExpectedFrame(self.res, {}, (0, 0))
        endings = [
            # (what ends it, the frame after it)
            ("a key", lambda ed: ed.key("Right"), ExpectedFrame(self.res, {}, (1, 0))),
            ("a click", lambda ed: ed.click(330, 440), first),  # on the palette: no change
            ("3 s", lambda ed: time.sleep(3), first),
        ]
        for what, end, after in endings:
            with self.subTest(ended_by=what):
                ed = self.started()
                self.assertSays(self.over(ed, first), "F1: all keys")
                end(ed)
                self.wait_gone(ed, after, 1.5)
                self.assertEqual(ed.quit(), 0)
                ed.stop()


class Help(ScreenTestCase):

    def window(self, ed):
        with ed.screen() as area:
            return window_rows(area.read(), SCALE)

    def test_f1_shows_the_help_over_the_picture_the_keys_act_and_f1_hides_it(self):
        ed = self.started()
        ed.key("Right")  # no hint over the frame from here on
        frame = ExpectedFrame(self.res, {}, (1, 0))
        self.wait_gone(ed, frame, 1.5)
        before = self.window(ed)
        ed.hold("F1", 1.0)  # past the keyboard's repeat delay: once a press
        with_help = self.window(ed)
        help_at = {(x, y) for y in range(480) for x in range(640)
                   if with_help[y][x] != before[y][x]}
        xs, ys = [p[0] for p in help_at], [p[1] for p in help_at]
        panel = (max(xs) - min(xs) + 1) * (max(ys) - min(ys) + 1)
        self.assertGreater(panel, 500 * 250, "no help over the picture")
        self.assertGreater(len(help_at), panel * 0.9, "the help is no panel")
        self.assertLess(max(ys), 400, "the help hides the HUD")
        # A picture, not a mode: the keys act, and it is no part of DBUF.
        ed.keys(["Down", "3"])
        shot = ed.shot()
        count, bad = ExpectedFrame(self.res, {(1, 1): 3}, (1, 1)).diff(shot, 0, 0, 639, 479)
        self.assertEqual(count, 0, "the help in the screenshot: %s" % bad)
        still = self.window(ed)
        self.assertEqual([p for p in help_at if still[p[1]][p[0]] != with_help[p[1]][p[0]]], [],
                         "the help moved or changed")
        ed.key("F1")
        self.wait_gone(ed, shot, 1.5)
        ed.key("F1")
        wait_until(lambda: self.window(ed) == still, 1.5, what="the help again")
        self.assertEqual(ed.quit(), 0, "Esc leaves while the help shows")


if __name__ == "__main__":
    unittest.main()
