"""Start-up, title screen, leaving, and start failures of the real program."""

import os
import struct
import time
import unittest

from dirwatch import IN_MOVED_TO
from editor import RES_DIR, RESOURCES, WINDOW_TITLE, EditorTestCase, resource_bytes
from frame import datafile
from mapfile import EMPTY_MAP, MAP_FILE
from screen import (BMP_SIZE, CURSOR_TINT, FRAME_SHOT, TITLE_SHOT, Bmp, as_shown,
                    empty_grid_pixel, resource_image)

# A full grid of block type 1 in the map format: the editor must not read it.
FULL_MAP = (b"\xdb" * 64 + b"\r\n") * 40


def check_first_frame(test, img, cursor=(0, 0)):
    """Level area: empty grid with the marker; HUD rows outside its drawings:
    the HUD bar picture."""
    count, bad = img.mismatches(empty_grid_pixel(*cursor), 0, 0, 639, 399)
    test.assertEqual(count, 0, "level area differs: %s" % bad)
    bar = as_shown(resource_image("EDBar.pcx", 640, 80, RES_DIR), 0, 400)
    # Rows 400..409 lie above the palette and the texts, columns 0..299 left of them.
    for rect in ((0, 400, 639, 409), (0, 410, 299, 479)):
        count, bad = img.mismatches(bar, *rect)
        test.assertEqual(count, 0, "HUD %s differs from the bar: %s" % (rect, bad))


class TitleScreen(EditorTestCase):

    def test_title_screenshot_is_the_title_picture_and_replaces_an_old_one(self):
        ed = self.editor(data_overrides={TITLE_SHOT: b"stale"})
        self.assertEqual(os.path.getsize(ed.path(TITLE_SHOT)), BMP_SIZE)
        shot = ed.title_shot()
        self.assertEqual((shot.width, shot.height, shot.bpp), (640, 480, 24))
        count, bad = shot.mismatches(as_shown(resource_image("QuorlED.pcx", 640, 480, RES_DIR)),
                                     0, 0, 639, 479)
        self.assertEqual(count, 0, "title screenshot differs from QuorlED.pcx: %s" % bad)
        self.assertEqual(ed.x.window_name(ed.window()), WINDOW_TITLE)
        self.assertEqual(ed.quit(), 0)

    def test_only_enter_leaves_the_title(self):
        for leave in ("Return", "KP_Enter"):
            with self.subTest(leave=leave):
                ed = self.editor()
                # Digits and arrows edit in the frame loop: on the title they
                # must leave no trace, not even queued.
                ed.keys(["space", "a", "1", "Right", "KP_1", "Tab", "BackSpace"], gap=0.05)
                self.assertIsNone(ed.shot(expect=False), "a frame ran on the title screen")
                self.assertTrue(ed.alive())
                ed.leave_title(leave)
                check_first_frame(self, ed.shot())
                self.assertEqual(ed.audio_bursts(), 0, "a key on the title made a sound")
                self.assertEqual(ed.quit(), 0)
                ed.stop()

    def test_a_tap_of_no_length_leaves_the_title(self):
        for k in ("Return", "KP_Enter", "Escape"):
            with self.subTest(key=k):
                ed = self.editor()
                ed.down(k)
                ed.up(k)  # no time between: no look at the keys can see it held
                self.assertIsNotNone(ed.shot(), "the title did not end")
                self.assertTrue(ed.alive(), "a tap of Esc is no Esc held at a frame's end")
                self.assertEqual(ed.save(), EMPTY_MAP)
                self.assertEqual(ed.quit(), 0)
                ed.stop()


class Leaving(EditorTestCase):

    def test_esc_ends_with_status_0_and_never_saves(self):
        for existing in (None, FULL_MAP):
            with self.subTest(map_exists=existing is not None):
                ed = self.editor(data_overrides={MAP_FILE: existing})
                before = ed.file_id(MAP_FILE)
                ed.leave_title()
                # The grid starts empty even though a map file is there.
                check_first_frame(self, ed.shot())
                ed.act("3")
                self.assertNotEqual(ed.shot().pixel(5, 5), CURSOR_TINT,
                                    "3 placed no block")
                self.assertEqual(ed.quit(), 0)
                self.assertEqual(ed.file_id(MAP_FILE), before)
                if existing is not None:
                    self.assertEqual(ed.read_file(MAP_FILE), existing)
                self.assertEqual(ed.quorled_lines(), [])
                ed.stop()

    def test_esc_held_from_the_title_ends_after_one_frame(self):
        ed = self.editor()
        watch = ed.watch()
        ed.down("u", "Escape")  # U first: it must already be held in that frame
        self.assertEqual(ed.wait_exit(5), 0)
        ed.up("Escape", "u")
        self.assertEqual(watch.count(FRAME_SHOT, IN_MOVED_TO), 1)
        check_first_frame(self, Bmp.load(ed.path(FRAME_SHOT)))
        self.assertFalse(ed.exists(MAP_FILE))

    def test_only_esc_and_the_close_button_end_it_not_ctrl_alt_end(self):
        # Allegro ends a program on Ctrl+Alt+End (its three-finger salute),
        # and so on every key held at once; Esc is left out of those here.
        ed = self.editor()
        numlock = ed.x.numlock()
        self.addCleanup(ed.x.set_numlock, numlock)  # every key toggles it
        every_key = [c for c in range(9, 256) if c != ed.x.keycode("Escape")]
        salutes = [("Control_L", "Alt_L", "End"), ("Control_R", "Alt_L", "Delete")]
        for where, cases in (("title", salutes), ("frames", salutes + [every_key])):
            if where == "frames":
                ed.leave_title()
            for keys in cases:
                with self.subTest(where=where, keys=keys if len(keys) < 5 else "every key"):
                    ed.down(*keys)
                    time.sleep(0.3)
                    ed.up(*reversed(keys))
                    time.sleep(0.2)
                    self.assertTrue(ed.alive(), "ended with status %s" % ed.proc.returncode)
        self.assertEqual(ed.quit(), 0)

    def test_close_button_ends_with_status_0(self):
        for where in ("title", "frames"):
            with self.subTest(where=where):
                ed = self.editor()
                if where == "frames":
                    ed.leave_title()
                    ed.key("4")
                ed.close_window()
                self.assertEqual(ed.wait_exit(5), 0)
                self.assertFalse(ed.exists(MAP_FILE))
                ed.stop()


class StartFailures(EditorTestCase):

    def test_each_missing_resource_is_named_with_its_full_path(self):
        for name in RESOURCES:
            with self.subTest(missing=name):
                r = self.run_start(remove=(name,))
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.quorled_lines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(r.path(name), lines[0])
                self.assertNotIn(TITLE_SHOT, r.files, "the title was shown")

    def test_each_damaged_resource_ends_the_start_with_one_line(self):
        """Files the library's loaders would crash on (a zero-width glyph, a
        picture whose size overflows) or misread (a sound cut after its data
        tag) stop the start before the title, like a missing file."""
        glyphs = struct.pack(">HH", 0, 8) + b"".join(
            struct.pack(">HH", 8, 8) + bytes(8) for _ in range(33, 128))
        font = struct.pack(">HHBII", 0, 1, 1, 32, 127) + glyphs
        zero_width_font = datafile((b"FONT", font))
        sheet = bytearray(resource_bytes("HISprite.pcx"))
        sheet[8:12] = struct.pack("<HH", 65534, 21845)  # 65535 x 21846 pixels
        title = resource_bytes("QuorlED.pcx")
        cases = {
            "fonts.dat": (zero_width_font, "glyph"),
            "select.wav": (resource_bytes("select.wav")[:40], "cut short"),
            "escape.wav": (b"RIFF\x00\x00", "not a RIFF WAVE"),
            "HISprite.pcx": (bytes(sheet), "out of bounds"),
            "QuorlED.pcx": (title[:len(title) // 2], "cut short"),
            "EDBar.pcx": (b"", "cut short"),
        }
        for name, (data, says) in cases.items():
            with self.subTest(damaged=name):
                r = self.run_start(data_overrides={name: data})
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.quorled_lines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(r.path(name) + ": ", lines[0])
                self.assertIn(says, lines[0])
                self.assertNotIn(TITLE_SHOT, r.files, "the title was shown")

    def test_no_display(self):
        r = self.run_start(display=False)
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.quorled_lines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertIn("display", lines[0].lower())
        self.assertNotIn(TITLE_SHOT, r.files)


if __name__ == "__main__":
    unittest.main()
