"""The editor's window as a desktop sees it: its class, icon, process, machine
and title (UTF-8), on every window a mode set shows; and full screen through
a window manager (openbox): listed among its windows, the picture at its
scale centred on black, the mouse through the offset, F11 both ways."""

import os
import socket
import time
import unittest

from editor import EditorTestCase
from mapfile import map_bytes, map_cells
from screen import SCREEN_H, SCREEN_W, Picture
from wait import wait_until

BUILD_DIR = os.environ.get("QUORLED_BUILD_DIR", "")
WIDE = "1920x1080x24"
FULL = (1920, 1080)
PREVIEW_4 = (350, 420)  # the middle of block 4's palette preview, in the frame


def cell(c, r):
    return (10 * c + 5, 10 * r + 5)


def desktop_icon(size):
    """The icon mkicon drew for the desktop, as rows of (r, g, b)."""
    path = os.path.join(BUILD_DIR, "icons", "%dx%d" % (size, size), "quorled.png")
    if not os.path.isfile(path):
        raise unittest.SkipTest("no %s (QUORLED_BUILD_DIR)" % path)
    return Picture.load(path).rows()


def net_wm_icons(cardinals):
    """_NET_WM_ICON's cardinals as {(width, height): rows of 0xAARRGGBB}."""
    icons, i = {}, 0
    while i + 2 <= len(cardinals):
        w, h = cardinals[i], cardinals[i + 1]
        pixels = [p & 0xFFFFFFFF for p in cardinals[i + 2:i + 2 + w * h]]
        icons[(w, h)] = [pixels[y * w:(y + 1) * w] for y in range(h)]
        i += 2 + w * h
    return icons


def argb_rows(rows):
    return [[0xFF000000 | r << 16 | g << 8 | b for r, g, b in row] for row in rows]


def picture_rows(area_bytes, width, height):
    """A drawable's pixels as read (32 bits a pixel, B G R X) as rows of (r, g, b)."""
    rows = []
    for y in range(height):
        line = area_bytes[4 * width * y:4 * width * (y + 1)]
        rows.append(list(zip(line[2::4], line[1::4], line[0::4])))
    return rows


class Identity(EditorTestCase):
    """Without a window manager: the properties are the window's own."""

    def assertMarked(self, ed, when):
        w = ed.window()
        prop = lambda name: self.xserver.property(w, name)
        self.assertEqual(prop("WM_CLASS"), ("STRING", 8, b"quorled\0Quorled\0"), when)
        self.assertEqual(prop("_NET_WM_PID"), ("CARDINAL", 32, [ed.proc.pid]), when)
        self.assertEqual(prop("WM_CLIENT_MACHINE"),
                         ("STRING", 8, socket.gethostname().encode()), when)
        icon = prop("_NET_WM_ICON")
        self.assertEqual(icon[:2], ("CARDINAL", 32), when)
        icons = net_wm_icons(icon[2])
        self.assertEqual(sorted(icons), [(48, 48), (128, 128)], when)
        for size in (48, 128):
            self.assertTrue(icons[(size, size)] == argb_rows(desktop_icon(size)),
                            "%s: the %d px window icon is not the desktop icon" % (when, size))
        # WM_HINTS' icon, which older window managers show: ours, not Allegro's.
        pixmap = self.xserver.icon_pixmap(w)
        self.assertEqual(self.xserver.drawable_size(pixmap), (48, 48), when)
        with self.xserver.window_area(pixmap, (0, 0, 48, 48)) as area:
            self.assertTrue(picture_rows(area.read(), 48, 48) == desktop_icon(48),
                            "%s: WM_HINTS' icon is not the desktop icon" % when)

    def test_every_window_carries_the_class_icon_process_and_machine(self):
        ed = self.editor(args=["--window"])
        ed.point(320, 240)  # keys go to the window under the pointer
        self.assertMarked(ed, "at start")
        ed.key("F11")
        wait_until(lambda: not ed.windowed(), 5, what="full screen")
        ed.key("F11")
        wait_until(ed.windowed, 5, what="a window again")
        ed.wait_window()
        self.assertMarked(ed, "after full screen and back")
        self.assertEqual(ed.quit(), 0)

    def test_the_title_names_the_level_as_it_is_in_utf8(self):
        cases = [
            # (the level's file name, _NET_WM_NAME's name, WM_NAME's as Allegro writes it)
            ("château.map", "château.map", "château.map".encode("latin-1")),
            ("迷宫 №1.map", "迷宫 №1.map", b"^^ ^1.map"),
            (os.fsdecode(b"caf\xe9.map"), "caf\ufffd.map", None),  # no UTF-8: shown as U+FFFD
        ]
        for level, name, latin1 in cases:
            with self.subTest(level=level):
                ed = self.editor(args=["--window", level])
                w = ed.window()
                net_name = lambda: self.xserver.property(w, "_NET_WM_NAME")
                self.assertEqual(net_name(), ("UTF8_STRING", 8,
                                              ("Quorl Editor - " + name).encode()))
                if latin1 is not None:
                    self.assertEqual(self.xserver.property(w, "WM_NAME"),
                                     ("STRING", 8, b"Quorl Editor - " + latin1))
                ed.point(320, 240)
                ed.leave_title()
                ed.key("1")  # an edit: _NET_WM_NAME follows the title
                want = ("Quorl Editor - " + name + " *").encode()
                wait_until(lambda: net_name()[2] == want, 3, what="the modified title")
                self.assertEqual(ed.quit(), 0)
                ed.stop()


class ManagedFullScreen(EditorTestCase):
    """Under openbox, full screen is the window manager's: the window stays
    one of its windows, as big as the screen, the frame in its middle."""

    screen_size = WIDE
    window_manager = True

    def is_full(self, ed):
        w = ed.window()
        return (w in self.xserver.client_list() and
                "_NET_WM_STATE_FULLSCREEN" in self.xserver.atoms(w, "_NET_WM_STATE") and
                self.xserver.window_size(w) == FULL and self.xserver.origin(w) == (0, 0))

    def is_window(self, ed, scale):
        w = ed.window()
        return (w in self.xserver.client_list() and self.xserver.window_viewable(w) and
                "_NET_WM_STATE_FULLSCREEN" not in self.xserver.atoms(w, "_NET_WM_STATE") and
                self.xserver.window_size(w) == (SCREEN_W * scale, SCREEN_H * scale))

    def full_screen(self, ed):
        wait_until(lambda: self.is_full(ed), 5, what="full screen through the window manager")
        ed.full_screen_size = FULL
        ed.wait_window()

    def window(self, ed, scale):
        wait_until(lambda: self.is_window(ed, scale), 5, what="a managed window")
        ed.full_screen_size = None
        ed.wait_window()

    def assertCentredFrame(self, ed, scale, shot):
        """The whole screen: black but for the frame in its middle, every pixel
        of `shot` a scale x scale block, one colour shown for each colour."""
        fw, fh = SCREEN_W * scale, SCREEN_H * scale
        ox, oy = (FULL[0] - fw) // 2, (FULL[1] - fh) // 2
        with self.xserver.window_area(ed.picture(), (0, 0) + FULL) as area:
            rows = picture_rows(area.read(), *FULL)
        black = (0, 0, 0)
        around = [(x, y) for y in (0, oy - 1, oy + fh, FULL[1] - 1) for x in range(FULL[0])
                  if rows[y][x] != black]
        around += [(x, y) for y in range(FULL[1]) for x in (0, ox - 1, ox + fw, FULL[0] - 1)
                   if rows[y][x] != black]
        self.assertEqual(around[:5], [], "not black around the frame")
        colour_of, bad = {}, []
        for y in range(SCREEN_H):
            for x in range(SCREEN_W):
                block = {rows[oy + y * scale + j][ox + x * scale + i]
                         for j in range(scale) for i in range(scale)}
                want = shot.rows()[y][x]
                if len(block) != 1 or colour_of.setdefault(want, min(block)) != min(block):
                    bad.append((x, y))
        self.assertEqual(bad[:5], [], "the frame is not shot's, scaled %d times" % scale)
        self.assertEqual(len(set(colour_of.values())), len(colour_of), "two colours shown alike")

    def test_full_screen_at_start_is_asked_of_the_window_manager(self):
        cases = [  # (arguments, scale)
            ([], 2), (["--fullscreen"], 2), (["--fullscreen", "--scale", "1"], 1),
        ]
        for args, scale in cases:
            with self.subTest(args=args):
                ed = self.editor(args=args, scale=scale, full_screen_size=FULL)
                self.full_screen(ed)
                self.assertTrue(self.xserver.keyboard_free(), "the keyboard is grabbed")
                self.assertCentredFrame(ed, scale, ed.title_shot())
                ed.leave_title()
                ed.key("3")
                self.assertCentredFrame(ed, scale, ed.shot())
                self.assertEqual(ed.quit(), 0)
                ed.stop()

    def test_clicks_land_on_their_cells_through_the_offset(self):
        ed = self.editor(args=["--fullscreen"], scale=2, full_screen_size=FULL)
        self.full_screen(ed)
        ed.leave_title()
        ed.click(*cell(10, 5))
        ed.click(*PREVIEW_4)
        ed.click(*cell(0, 39))
        ed.click(*cell(63, 0))
        # On the black around the frame: beside cell 0,20, above 63,0, below
        # the palette. A click there does nothing.
        ox, oy = ed.picture_offset()
        for x, y in ((ox - 3, oy + 405), (ox + 1275, oy - 3), (ox + 700, oy + 962)):
            self.xserver.move(x, y)
            self.xserver.button(1, True)
            self.xserver.button(1, False)
            time.sleep(0.15)
        self.assertEqual(ed.save(), map_bytes({(10, 5): 1, (0, 39): 4, (63, 0): 4}))
        # The pointer shows the brush over the level's far corner, the arrow
        # on the black around it.
        ed.point(*cell(63, 39))
        time.sleep(0.3)
        over_level = self.xserver.cursor_image()
        self.xserver.move(ox + 1290, oy + 790)
        time.sleep(0.3)
        self.assertNotEqual(over_level, self.xserver.cursor_image(), "no brush on the pointer")
        self.assertEqual(ed.quit(), 0)

    def test_f11_switches_both_ways_keeping_the_grid_and_the_history(self):
        ed = self.editor(args=["--window"], scale=2)
        self.window(ed, 2)
        ed.leave_title()
        ed.keys(["3", "Right", "Down"])
        ed.key("F11")
        self.full_screen(ed)
        ed.keys(["4", "Right"])
        self.assertCentredFrame(ed, 2, ed.shot())
        ed.key("F11")
        self.window(ed, 2)
        ed.key("5")
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3, (1, 1): 4, (2, 1): 5}))
        ed.keys(["z", "z"])
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3}))
        self.assertEqual(ed.quit(), 0)

    @unittest.skip("a key held through a mode set reads as released after it, "
                   "with or without a window manager; not kept yet")
    def test_a_key_held_through_f11_goes_on_acting(self):
        ed = self.editor(args=["--window"], scale=2)
        self.window(ed, 2)
        ed.leave_title()
        ed.down("Right")
        try:
            for switch_to in (self.full_screen, lambda ed: self.window(ed, 2)):
                ed.key("F11")
                switch_to(ed)
                with ed.screen() as screen:
                    before = screen.read()
                    wait_until(lambda: screen.read() != before, 2,
                               what="the held arrow to move the cursor after the switch")
        finally:
            ed.up("Right")
        time.sleep(0.2)
        ed.key("1")
        self.assertGreater(min(map_cells(ed.save()))[0], 2, "the arrow moved the cursor on")
        self.assertEqual(ed.quit(), 0)


if __name__ == "__main__":
    unittest.main()
