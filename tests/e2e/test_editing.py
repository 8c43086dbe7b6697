"""Keyboard editing against the real program: what S writes after a session
of keys, what L makes of a map file edited outside, the keypad, modifiers,
keys that must do nothing, which actions make a sound, and F's fill.

Each test is one editor session; the saved level003.map is compared with
bytes built here (mapfile.map_bytes).
"""

import os
import unittest

from editor import RES_DIR, EditorTestCase
from frame import PREVIEW_MIDDLES as PREVIEW
from mapfile import EMPTY_MAP, MAP_FILE, map_bytes
from sound import burst_lengths, wav_frames_at


class EditingTestCase(EditorTestCase):

    def session(self, **kwargs):
        ed = self.editor(**kwargs)
        ed.leave_title()
        return ed

    def assertMap(self, got, want):
        if got != want:
            rows = lambda b: b.split(b"\r\n")
            diff = [(i, g, w) for i, (g, w) in enumerate(zip(rows(got), rows(want))) if g != w]
            self.fail("map file differs (%d bytes, want %d); first rows (index, got, want): %r"
                      % (len(got), len(want), diff[:3]))


class SessionSaves(EditingTestCase):

    def test_moves_all_digits_and_backspace_then_s_write_exact_bytes(self):
        ed = self.session()
        ed.keys(["Left", "Up"])  # at the edges: no move
        ed.keys(["1", "Right", "2", "Right", "3", "Down", "4", "Left", "5", "Left", "6"])
        ed.keys(["Down", "6", "BackSpace"])  # placed, then emptied
        ed.keys(["Up", "3"])  # replaces the 6
        want = map_bytes({(0, 0): 1, (1, 0): 2, (2, 0): 3,
                             (0, 1): 3, (1, 1): 5, (2, 1): 4})
        self.assertMap(ed.save(), want)

    def test_l_then_s_normalises_a_file_edited_outside(self):
        outside = b"".join([
            b"#A" + b" " * 61 + b"\xB0\r\n",  # 'A' is kept as 65
            b"\xDB\xB2\xB1\n",  # short, LF only: the LF stays in cell 3
            b"\xB0" * 64 + b"\n",  # LF only
            # 0x03 is type 3, 0x00 empty; the lone CR goes, so the LF lands in cell 63
            b"\x03\x00@\xDB\r\xDB" + b" " * 58 + b"\r\n",
            b"\x1A",  # the data ends here
        ] + [b"@" * 64 + b"\r\n"] * 35)
        ed = self.session(data_overrides={MAP_FILE: outside})
        # Cells the load must keep: past the short line, and below the 0x1A.
        ed.keys(["Right"] * 6 + ["Down", "2"] + ["Down"] * 4 + ["5"])
        ed.load()
        ed.key("1")  # the load left the cursor at (6, 5)
        cells = {(0, 0): 5, (63, 0): 4, (0, 1): 1, (1, 1): 2, (2, 1): 3, (6, 1): 2,
                 (0, 3): 3, (2, 3): 6, (3, 3): 1, (4, 3): 1, (6, 5): 1}
        cells.update({(c, 2): 4 for c in range(64)})
        want = map_bytes(cells, short_rows={0: [1], 1: [3], 3: [63]})
        self.assertMap(ed.save(), want)


class OtherKeys(EditingTestCase):

    def restore_numlock(self):
        was = self.xserver.numlock()
        self.addCleanup(self.xserver.set_numlock, was)

    def test_keypad_arrows_move_with_num_lock_on_and_off(self):
        self.restore_numlock()
        ed = self.session()
        ed.set_numlock(True)
        ed.keys(["KP_6", "KP_6", "KP_2", "KP_2", "KP_4", "KP_8", "1"])
        ed.set_numlock(False)
        ed.keys(["KP_6", "KP_6", "KP_6", "KP_2", "KP_2", "KP_4", "KP_8", "2"])
        self.assertMap(ed.save(), map_bytes({(1, 1): 1, (3, 2): 2}))

    def test_keys_that_are_no_editing_keys_change_nothing(self):
        self.restore_numlock()
        ed = self.session()
        idle = ["7", "8", "9", "0", "KP_1", "KP_3", "KP_5", "KP_7", "KP_9", "KP_0",
                "Return", "KP_Enter", "space"]
        for numlock in (True, False):
            ed.set_numlock(numlock)
            ed.keys(idle)
        self.assertMap(ed.save(), EMPTY_MAP)
        ed.key("1")  # and the cursor has not moved
        self.assertMap(ed.save(), map_bytes({(0, 0): 1}))

    def test_l_and_s_act_with_modifiers_held(self):
        ed = self.session()
        for i, mod in enumerate(["Shift_L", "Control_L", "Alt_L", "Shift_R", "Control_R"]):
            with self.subTest(modifier=mod):
                cells = {(i, i): i + 1}
                # LF-only lines, so a save is seen to rewrite the file.
                ed.write_file(MAP_FILE, map_bytes(cells).replace(b"\r\n", b"\n"))
                ed.load(key=(mod, "l"))
                self.assertMap(ed.save(key=(mod, "s")), map_bytes(cells))
        with self.subTest(modifier="Caps Lock on"):
            ed.key("Caps_Lock")
            self.addCleanup(self.xserver.press, "Caps_Lock")
            cells = {(9, 9): 6}
            ed.write_file(MAP_FILE, map_bytes(cells).replace(b"\r\n", b"\n"))
            ed.load()
            self.assertMap(ed.save(), map_bytes(cells))


class Sounds(EditingTestCase):

    def bursts(self, ed, action):
        start = ed.audio_size()
        action()
        ed.audio_bursts(start)  # lets the mixer write the sound out
        return burst_lengths(ed.audio_bytes()[start:])

    def assertSound(self, lengths, wav, what):
        want = wav_frames_at(os.path.join(RES_DIR, wav))
        self.assertEqual(len(lengths), 1, "%s: bursts %r" % (what, lengths))
        self.assertAlmostEqual(lengths[0], want, delta=want * 0.05,
                               msg="%s should sound %s (%d frames)" % (what, wav, want))

    def test_only_placing_and_erasing_make_their_sounds(self):
        ed = self.session()
        silent = [
            ("moves", lambda: ed.keys(["Right", "Down", "Right", "Left"])),
            ("Backspace on an empty cell", lambda: ed.key("BackSpace")),
            ("L and S", lambda: (ed.load(EMPTY_MAP), ed.save())),
        ]
        for what, action in silent:
            with self.subTest(action=what):
                self.assertEqual(self.bursts(ed, action), [], what)
        self.assertSound(self.bursts(ed, lambda: ed.key("4")), "select.wav", "placing 4")
        self.assertEqual(self.bursts(ed, lambda: ed.key("4")), [],
                         "4 on a cell that holds 4 changes nothing")
        self.assertSound(self.bursts(ed, lambda: ed.key("2")), "select.wav", "replacing by 2")
        self.assertSound(self.bursts(ed, lambda: ed.key("BackSpace")), "escape.wav", "erasing")
        self.assertMap(ed.save(), EMPTY_MAP)



class Fill(EditingTestCase):
    """F from the cursor with a brush picked on the palette, in a window at
    twice the size."""
    screen_size = "1920x1080x24"

    def test_f_fills_a_bounded_room_in_one_step(self):
        walls = {(c, 4): 1 for c in range(6)}
        walls.update({(5, r): 1 for r in range(4)})
        walls.update({(2, 1): 3})  # an island inside: not the cursor's value
        ed = self.mouse_editor(data_overrides={MAP_FILE: map_bytes(walls)})
        ed.load()
        ed.click(*PREVIEW[5])
        ed.keys(["Right", "f"])  # the cursor at 1,0, inside the room
        room = {(c, r): 5 for c in range(5) for r in range(4)}
        room[(2, 1)] = 3
        self.assertEqual(ed.save(), map_bytes({**walls, **room}))
        ed.key("f")  # the cell holds the brush already: nothing
        ed.key("z")
        self.assertEqual(ed.save(), map_bytes(walls))
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
