"""End-to-end harness: drives the real quorled program under a private Xvfb.

Environment (set by CTest, or by hand):
    QUORLED_BIN      the built program, e.g. <build>/quorled
    QUORLED_RES_DIR  the generated resource folder, e.g. <build>/quorl

Main pieces
-----------
XServer     a private Xvfb (display number chosen by Xvfb itself through
            -displayfd) plus one ctypes connection to it, used to fake keys
            through XTest *by keycode* (so no Num Lock games as with xdotool),
            to query and set Num Lock and to find / close windows.
Editor      one run of the program on a private copy of the program file and
            its quorl/ data folder, with HOME holding an .asoundrc that sends
            ALSA's default device to a raw file (see audio_bursts()).
            start / leave_title / key / keys / hold / down / up / combo /
            shot / load / save / quit / close_window / wait_exit / stop.
Bmp         a reader for the 24-bit bottom-up screenshots; pixel(x, y) -> (r, g, b),
            colors(rect), mismatches(expected, rect) for region comparisons.
DirWatch    inotify on the data folder: exact counts of screenshot writes,
            saves (renames onto level003.map), loads (read-only closes).
EditorTestCase
            unittest base class: one XServer per TestCase class (setUpClass),
            self.editor(...) starts an Editor that is always cleaned up,
            self.run_start(...) / self.run_once(...) for runs that fail at start.
Colours     bmp565(r, g, b): makecol16 as a screenshot shows it; BACKGROUND,
            WHITE, CURSOR_TINT; blend_trans16 (Allegro's 16-bit blender);
            resource_image + as_shown to compare against a generated picture;
            empty_grid_pixel(cx, cy) for the level area of an empty grid.

Set QUORLED_KEEP=1 to keep each run's temp folder (program copy, data,
stderr.txt, audio.raw) for a look after a failure.

Keys are named by X keysym names ("Return", "KP_Enter", "Escape", "u", "1",
"Left", "KP_4", "BackSpace", "space", "Num_Lock", "Shift_L", ...), by a few
aliases ("Enter", "Esc", "Backspace", "Space", "Up", ...; single upper-case
letters are taken as the letter key), or by an int X keycode.

Timing facts the defaults follow: the editor runs 60 frames/s and samples the
key state once per frame, so a key must be held >= 50 ms to be seen (default
hold 60 ms); editing keys act at most once per 6 frames, so separate actions
need hold + gap >= ~170 ms (default gap 150 ms after a 60 ms hold).
"""

import atexit
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import weakref

BIN = os.environ.get("QUORLED_BIN", "")
RES_DIR = os.environ.get("QUORLED_RES_DIR", "")

RESOURCES = ("fonts.dat", "select.wav", "escape.wav", "HISprite.pcx", "QuorlED.pcx", "EDBar.pcx")
TITLE_SHOT = "screen001.bmp"
FRAME_SHOT = "screen002.bmp"
MAP_FILE = "level003.map"
WINDOW_TITLE = "Quorl Editor"

SCREEN_W, SCREEN_H = 640, 480
BMP_SIZE = 54 + SCREEN_W * SCREEN_H * 3

HOLD = 0.06  # seconds a key is held by default: > 3 frames
GAP = 0.15  # pause after a press: hold + gap > one latch period (6 frames)
FRAME = 1.0 / 60

# Block characters of block types 0..6 in the level map file.
BLOCK_CHARS = bytes([0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40])


def check_environment():
    """Raise unittest.SkipTest when the program or resources are not there."""
    if not BIN or not os.access(BIN, os.X_OK):
        raise unittest.SkipTest("QUORLED_BIN not set or not executable")
    if not RES_DIR or not all(os.path.isfile(os.path.join(RES_DIR, r)) for r in RESOURCES):
        raise unittest.SkipTest("QUORLED_RES_DIR not set or incomplete")
    if not shutil.which("Xvfb"):
        raise unittest.SkipTest("Xvfb not installed")


def wait_until(cond, timeout, interval=0.01, what="condition"):
    """Poll cond() until it returns a true value (returned) or raise TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        v = cond()
        if v:
            return v
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --------------------------------------------------------------------- colours

def expand565(r5, g6, b5):
    """A 5-6-5 pixel as the 24-bit BMP written by Allegro's save_bmp shows it."""
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def q565(rgb):
    """Quantise an 8-bit (r, g, b) to its 5-6-5 parts, as makecol16 does."""
    r, g, b = rgb
    return (r >> 3, g >> 2, b >> 3)


def bmp565(r, g, b):
    """What makecol16(r, g, b) reads as in a screenshot."""
    return expand565(*q565((r, g, b)))


def _pack565(p):
    r5, g6, b5 = p
    return (r5 << 11) | (g6 << 5) | b5


def _unpack565(c):
    return ((c >> 11) & 31, (c >> 5) & 63, c & 31)


def blend_trans16(src_rgb, dst_rgb, alpha):
    """Allegro 4's 16-bit translucent blender (_blender_trans16), C unsigned
    long (64-bit) arithmetic: src drawn over dst at alpha 0..255. Takes and
    returns 8-bit colours as a screenshot shows them."""
    mask = (1 << 64) - 1
    x = _pack565(q565(src_rgb))
    y = _pack565(q565(dst_rgb))
    n = (alpha + 1) // 8 if alpha else 0
    x = ((x & 0xFFFF) | (x << 16)) & 0x7E0F81F
    y = ((y & 0xFFFF) | (y << 16)) & 0x7E0F81F
    res = (((((x - y) & mask) * n) & mask) // 32 + y) & mask & 0x7E0F81F
    return expand565(*_unpack565(((res & 0xFFFF) | (res >> 16)) & 0xFFFF))


BACKGROUND = bmp565(64, 64, 92)  # the level area's background colour
WHITE = bmp565(255, 255, 255)
BLACK = (0, 0, 0)
CURSOR_TINT = blend_trans16((0, 0, 255), BACKGROUND, 64)  # marker interior over background


# ------------------------------------------------------------------------ BMP

class Bmp:
    """An uncompressed 24-bit BMP (bottom-up rows, BGR), as save_bmp writes it.

    pixel(x, y) -> (r, g, b) with (0, 0) the top-left pixel.
    """

    def __init__(self, data):
        if len(data) < 54 or data[:2] != b"BM":
            raise ValueError("not a BMP (%d bytes)" % len(data))
        self.data = bytes(data)
        self.offset = struct.unpack_from("<I", data, 10)[0]
        self.width, h, _planes, self.bpp = struct.unpack_from("<iiHH", data, 18)
        self.compression = struct.unpack_from("<I", data, 30)[0]
        self.bottom_up = h > 0
        self.height = abs(h)
        if self.bpp != 24 or self.compression != 0:
            raise ValueError("BMP is %d bpp, compression %d" % (self.bpp, self.compression))
        self.stride = (self.width * 3 + 3) & ~3
        need = self.offset + self.stride * self.height
        if len(data) < need:
            raise ValueError("BMP truncated: %d of %d bytes" % (len(data), need))

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def _index(self, x, y):
        row = self.height - 1 - y if self.bottom_up else y
        return self.offset + row * self.stride + x * 3

    def rows(self):
        """All pixels as rows (top first) of (r, g, b) tuples; built once."""
        if getattr(self, "_rows", None) is None:
            rows = []
            for y in range(self.height):
                i = self._index(0, y)
                raw = self.data[i:i + self.width * 3]
                rows.append(list(zip(raw[2::3], raw[1::3], raw[0::3])))
            self._rows = rows
        return self._rows

    def pixel(self, x, y):
        """(r, g, b) of pixel (x, y), y counted from the top."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError((x, y))
        return self.rows()[y][x]

    def rgb_bytes(self):
        """All pixels top-down as packed r, g, b bytes (like `convert x rgb:-`)."""
        return b"".join(bytes(c for p in row for c in p) for row in self.rows())

    def region(self, x1, y1, x2, y2):
        """Yield ((x, y), rgb) for the inclusive rectangle (x1, y1)-(x2, y2)."""
        rows = self.rows()
        for yy in range(y1, y2 + 1):
            row = rows[yy]
            for xx in range(x1, x2 + 1):
                yield (xx, yy), row[xx]

    def colors(self, x1, y1, x2, y2):
        """Set of colours present in the inclusive rectangle."""
        rows = self.rows()
        return {p for yy in range(y1, y2 + 1) for p in rows[yy][x1:x2 + 1]}

    def mismatches(self, expected, x1, y1, x2, y2, exclude=None, limit=20):
        """Pixels of the rectangle that differ from `expected`.

        expected: an (r, g, b), another Bmp (same positions), or a callable
        (x, y) -> (r, g, b). exclude: optional callable (x, y) -> bool for
        pixels to skip. Returns (count, [((x, y), got, want), ...up to limit]).
        """
        if isinstance(expected, Bmp):
            other = expected.rows()
            want_of = lambda xx, yy: other[yy][xx]
        elif callable(expected):
            want_of = expected
        else:
            want_of = None
        count, samples = 0, []
        rows = self.rows()
        for yy in range(y1, y2 + 1):
            row = rows[yy]
            for xx in range(x1, x2 + 1):
                got = row[xx]
                want = expected if want_of is None else want_of(xx, yy)
                if got != want and not (exclude and exclude(xx, yy)):
                    count += 1
                    if len(samples) < limit:
                        samples.append(((xx, yy), got, want))
        return count, samples

    def same_region(self, other, x1, y1, x2, y2):
        """True when both images agree on every pixel of the rectangle."""
        return self.mismatches(other, x1, y1, x2, y2, limit=0)[0] == 0


def read_rgb_with_convert(path, width, height):
    """Decode any picture ImageMagick reads (e.g. PCX) into packed top-down
    r, g, b bytes. Returns None when `convert` is not installed."""
    exe = shutil.which("convert") or shutil.which("magick")
    if not exe:
        return None
    out = subprocess.run([exe, path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True, timeout=30).stdout
    if len(out) != width * height * 3:
        raise ValueError("%s decoded to %d bytes, not %dx%d" % (path, len(out), width, height))
    return out


class RgbImage:
    """Packed top-down r, g, b bytes with pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])


_resource_cache = {}


def resource_image(name, width, height, res_dir=None):
    """A generated picture (e.g. "QuorlED.pcx", 640, 480) decoded with
    ImageMagick, as an RgbImage; raises unittest.SkipTest without `convert`."""
    path = os.path.join(res_dir or RES_DIR, name)
    key = (path, os.path.getmtime(path))
    if key not in _resource_cache:
        data = read_rgb_with_convert(path, width, height)
        if data is None:
            raise unittest.SkipTest("ImageMagick convert not installed")
        _resource_cache[key] = RgbImage(width, height, data)
    return _resource_cache[key]


def as_shown(img, dx=0, dy=0):
    """Callable (x, y) -> colour of the picture `img` drawn at (dx, dy) in the
    16-bit back buffer, as a screenshot shows it (for Bmp.mismatches)."""
    return lambda x, y: bmp565(*img.pixel(x - dx, y - dy))


def empty_grid_pixel(cx=0, cy=0):
    """Callable (x, y) -> expected colour of the level area (0, 0)-(639, 399)
    for an empty grid with the cursor on cell (cx, cy): background, white
    11 x 11 outline, tinted 9 x 9 interior (clipped at x 639)."""
    x1, y1 = 10 * cx, 10 * cy
    x2, y2 = x1 + 10, y1 + 10

    def want(x, y):
        if x1 <= x <= x2 and y1 <= y <= y2:
            if x in (x1, x2) or y in (y1, y2):
                return WHITE
            return CURSOR_TINT
        return BACKGROUND
    return want


# ---------------------------------------------------------------- X via ctypes

class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER_T = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_IO_ERROR_HANDLER_T = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_x11 = None
_xtst = None
_live = weakref.WeakSet()  # XServers and Editors to kill if the test process ends early


@atexit.register
def _kill_leftovers():
    for obj in list(_live):
        try:
            obj.stop()
        except Exception:
            pass
_handlers = []  # keeps the ctypes callbacks alive


def _libs():
    global _x11, _xtst
    if _x11 is None:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        vp, ul, ci, cu = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        x11.XOpenDisplay.restype = vp
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [vp]
        x11.XFlush.argtypes = [vp]
        x11.XSync.argtypes = [vp, ci]
        x11.XStringToKeysym.restype = ul
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [vp, ul]
        x11.XDefaultRootWindow.restype = ul
        x11.XDefaultRootWindow.argtypes = [vp]
        x11.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
                                   ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(cu)]
        x11.XFetchName.argtypes = [vp, ul, ctypes.POINTER(ctypes.c_char_p)]
        x11.XFree.argtypes = [vp]
        x11.XGetWindowAttributes.argtypes = [vp, ul, ctypes.POINTER(_XWindowAttributes)]
        x11.XInternAtom.restype = ul
        x11.XInternAtom.argtypes = [vp, ctypes.c_char_p, ci]
        x11.XSendEvent.argtypes = [vp, ul, ci, ctypes.c_long, ctypes.POINTER(_XEvent)]
        x11.XkbGetIndicatorState.argtypes = [vp, cu, ctypes.POINTER(cu)]
        x11.XkbKeysymToModifiers.restype = cu
        x11.XkbKeysymToModifiers.argtypes = [vp, ul]
        x11.XQueryKeymap.argtypes = [vp, ctypes.c_char * 32]
        x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER_T]
        x11.XSetErrorHandler.restype = vp
        x11.XSetIOErrorHandler.argtypes = [_IO_ERROR_HANDLER_T]
        x11.XSetIOErrorHandler.restype = vp
        xtst.XTestFakeKeyEvent.argtypes = [vp, cu, ci, ul]
        xtst.XTestQueryExtension.argtypes = [vp, ctypes.POINTER(ci), ctypes.POINTER(ci),
                                             ctypes.POINTER(ci), ctypes.POINTER(ci)]
        # A window that vanishes between two requests must not end the test
        # process (Xlib's default handler calls exit).
        h = _ERROR_HANDLER_T(lambda _d, _e: 0)
        _handlers.append(h)
        x11.XSetErrorHandler(h)
        _x11, _xtst = x11, xtst
    return _x11, _xtst


class _XkbStateRec(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte),
                ("base_group", ctypes.c_ushort), ("latched_group", ctypes.c_ushort),
                ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
                ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte),
                ("compat_state", ctypes.c_ubyte), ("grab_mods", ctypes.c_ubyte),
                ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
                ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort)]


KEY_ALIASES = {
    "enter": "Return", "return": "Return", "kp_enter": "KP_Enter",
    "esc": "Escape", "escape": "Escape", "backspace": "BackSpace",
    "space": "space", "left": "Left", "right": "Right", "up": "Up", "down": "Down",
    "numlock": "Num_Lock", "num_lock": "Num_Lock", "shift": "Shift_L", "ctrl": "Control_L",
    "control": "Control_L", "alt": "Alt_L", "capslock": "Caps_Lock", "caps_lock": "Caps_Lock",
    "tab": "Tab",
}


class XServer:
    """A private Xvfb and one Xlib connection to it for XTest input.

    start() -> self; .display is ":N"; stop() kills Xvfb. Key helpers take a
    key name (see module docstring) or an int keycode.
    """

    def __init__(self, size="1024x768x24"):
        self.size = size
        self.proc = None
        self.display = None
        self.dpy = None
        self._held = set()

    def start(self, timeout=10):
        _live.add(self)
        r, w = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", self.size, "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(w)
            w = None
            buf = b""
            deadline = time.monotonic() + timeout
            while not buf.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([r], [], [], left)[0]:
                    raise TimeoutError("Xvfb gave no display number")
                chunk = os.read(r, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before it was ready")
                buf += chunk
            self.display = ":" + buf.decode().strip()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        x11, xtst = _libs()
        self.dpy = x11.XOpenDisplay(self.display.encode())
        if not self.dpy:
            self.stop()
            raise RuntimeError("cannot open display %s" % self.display)
        ints = [ctypes.c_int() for _ in range(4)]
        if not xtst.XTestQueryExtension(self.dpy, *[ctypes.byref(i) for i in ints]):
            self.stop()
            raise RuntimeError("XTest extension missing on %s" % self.display)
        return self

    def stop(self):
        if self.dpy:
            try:
                self.release_all()
                _libs()[0].XCloseDisplay(self.dpy)
            except Exception:
                pass
            self.dpy = None
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # ---- keys

    def keycode(self, key):
        """X keycode of a key name (or an int keycode, returned as is)."""
        if isinstance(key, int):
            return key
        name = KEY_ALIASES.get(key.lower(), key) if len(key) > 1 else key
        if len(name) == 1 and name.isalpha():
            name = name.lower()
        x11 = _libs()[0]
        sym = x11.XStringToKeysym(name.encode())
        if not sym:
            raise ValueError("unknown keysym %r" % key)
        code = x11.XKeysymToKeycode(self.dpy, sym)
        if not code:
            raise ValueError("no keycode for %r on this server" % key)
        return code

    def _fake(self, code, down):
        _libs()[1].XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        _libs()[0].XFlush(self.dpy)
        (self._held.add if down else self._held.discard)(code)

    def down(self, *keys):
        """Press and keep held (all given keys, in order)."""
        for k in keys:
            self._fake(self.keycode(k), True)
        _libs()[0].XSync(self.dpy, 0)

    def up(self, *keys):
        """Release (all given keys, in order)."""
        for k in keys:
            self._fake(self.keycode(k), False)
        _libs()[0].XSync(self.dpy, 0)

    def press(self, key, hold=HOLD):
        """Hold one key for `hold` seconds, then release it."""
        self.down(key)
        time.sleep(hold)
        self.up(key)

    def release_all(self):
        for code in list(self._held):
            self._fake(code, False)
        if self.dpy:
            _libs()[0].XSync(self.dpy, 0)

    def keys_down(self):
        """Set of keycodes the server currently sees held (XQueryKeymap)."""
        buf = (ctypes.c_char * 32)()
        _libs()[0].XQueryKeymap(self.dpy, buf)
        raw = bytes(buf)
        return {i * 8 + b for i in range(32) for b in range(8) if raw[i] >> b & 1}

    def numlock(self):
        """True when Num Lock is on (its locked modifier)."""
        x11 = _libs()[0]
        mask = x11.XkbKeysymToModifiers(self.dpy, x11.XStringToKeysym(b"Num_Lock"))
        state = _XkbStateRec()
        x11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(_XkbStateRec)]
        x11.XkbGetState(self.dpy, 0x100, ctypes.byref(state))  # XkbUseCoreKbd
        if mask:
            return bool(state.locked_mods & mask)
        ind = ctypes.c_uint()
        x11.XkbGetIndicatorState(self.dpy, 0x100, ctypes.byref(ind))
        return bool(ind.value & 2)

    def set_numlock(self, on, hold=HOLD, gap=GAP):
        """Bring Num Lock to `on` by tapping the Num_Lock key if needed.
        Held `hold` seconds so a running editor sees the key too."""
        if self.numlock() != bool(on):
            self.press("Num_Lock", hold)
            wait_until(lambda: self.numlock() == bool(on), 2, what="Num Lock %s" % on)
            time.sleep(gap)

    # ---- windows

    def windows(self):
        """All windows below the root, depth first: list of ids."""
        x11 = _libs()[0]
        out = []

        def walk(w):
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not x11.XQueryTree(self.dpy, w, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(n)):
                return
            kids = [children[i] for i in range(n.value)]
            if children:
                x11.XFree(children)
            for k in kids:
                out.append(k)
                walk(k)

        walk(x11.XDefaultRootWindow(self.dpy))
        return out

    def window_name(self, win):
        x11 = _libs()[0]
        name = ctypes.c_char_p()
        if x11.XFetchName(self.dpy, win, ctypes.byref(name)) and name.value is not None:
            v = name.value.decode("latin-1")
            x11.XFree(name)
            return v
        return None

    def window_viewable(self, win):
        attrs = _XWindowAttributes()
        if not _libs()[0].XGetWindowAttributes(self.dpy, win, ctypes.byref(attrs)):
            return False
        return attrs.map_state == 2  # IsViewable

    def window_size(self, win):
        """(width, height) of a window, or None if it is gone."""
        attrs = _XWindowAttributes()
        if not _libs()[0].XGetWindowAttributes(self.dpy, win, ctypes.byref(attrs)):
            return None
        return (attrs.width, attrs.height)

    def find_window(self, name=WINDOW_TITLE, viewable=False):
        """Id of the first window titled `name` (viewable if asked), or None.
        Allegro's full-screen mode leaves its titled window unmapped and
        shows the picture in another, untitled one (see find_viewable)."""
        for w in self.windows():
            if self.window_name(w) == name and (not viewable or self.window_viewable(w)):
                return w
        return None

    def find_viewable(self, width=SCREEN_W, height=SCREEN_H):
        """Id of a viewable window of the given size, or None."""
        for w in self.windows():
            if self.window_viewable(w) and self.window_size(w) == (width, height):
                return w
        return None

    def named_windows(self):
        """{window id: title} of every window that has a title."""
        return {w: n for w in self.windows() for n in [self.window_name(w)] if n is not None}

    def send_delete_window(self, win):
        """What a window manager's close button sends: a WM_PROTOCOLS
        ClientMessage carrying WM_DELETE_WINDOW."""
        x11 = _libs()[0]
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.send_event = 1
        ev.xclient.display = self.dpy
        ev.xclient.window = win
        ev.xclient.message_type = x11.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x11.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(self.dpy, win, 0, 0, ctypes.byref(ev))
        x11.XSync(self.dpy, 0)


# ---------------------------------------------------------------------- audio

SILENT_FRAME = b"\x00\x80\x00\x80"  # one stereo frame of silence, 0x8000 0x8000


def count_bursts(raw, min_gap=2048):
    """Bursts of sound in raw unsigned 16-bit LE stereo (silence = 0x8000):
    stretches holding any non-silent sample, separated by at least `min_gap`
    frames of exact silence (a waveform's zero crossings are far shorter)."""
    raw = raw[:len(raw) // 4 * 4]
    pieces = re.split(b"(?:%s){%d,}" % (re.escape(SILENT_FRAME), min_gap), raw)
    return sum(1 for p in pieces if p.replace(b"\x00\x80", b""))


# -------------------------------------------------------------------- inotify

IN_CLOSE_WRITE = 0x008
IN_CLOSE_NOWRITE = 0x010
IN_MOVED_TO = 0x080
IN_CREATE = 0x100
IN_DELETE = 0x200
_libc = None


class DirWatch:
    """inotify on one folder: counts file events exactly, e.g. how many frames
    wrote screen002.bmp (one IN_CLOSE_WRITE each) or how many saves replaced
    level003.map (one IN_MOVED_TO each, as a save renames a temp file over it).

        w = DirWatch(ed.data_dir)          # or ed.watch()
        ...
        w.count("screen002.bmp", IN_CLOSE_WRITE)
    """

    def __init__(self, folder, mask=IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE):
        global _libc
        if _libc is None:
            _libc = ctypes.CDLL(None, use_errno=True)
            _libc.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if _libc.inotify_add_watch(self.fd, folder.encode(), mask) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
        self.log = []  # (mask, name) in order

    def poll(self):
        """Read pending events into .log; return .log."""
        while self.fd is not None:
            try:
                buf = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            i = 0
            while i + 16 <= len(buf):
                _wd, mask, _cookie, ln = struct.unpack_from("iIII", buf, i)
                name = buf[i + 16:i + 16 + ln].split(b"\0", 1)[0].decode("latin-1")
                self.log.append((mask, name))
                i += 16 + ln
        return self.log

    def count(self, name, mask):
        """Events so far on file `name` that carry any bit of `mask`."""
        return sum(1 for m, n in self.poll() if n == name and m & mask)

    def reset(self):
        self.poll()
        self.log = []

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# --------------------------------------------------------------------- Editor

class Editor:
    """One run of the editor on a private copy of the program and its data.

        ed = Editor(xserver).start()   # title screen shown, screen001.bmp written
        ed.leave_title()               # Enter: the frame loop runs
        ed.key("Right"); ed.key("3")
        img = ed.shot()                # hold U, return screen002.bmp as Bmp
        assert ed.quit() == 0          # Esc

    Without an xserver argument the Editor starts (and stops) its own Xvfb.
    Attributes after start(): work_dir, data_dir, home, audio_path, proc.
    """

    def __init__(self, xserver=None, bin_path=None, res_dir=None):
        self.bin_path = bin_path or BIN
        self.res_dir = res_dir or RES_DIR
        self.x = xserver
        self._own_x = xserver is None
        self.proc = None
        self.tmp = None
        self.work_dir = self.data_dir = self.home = self.audio_path = None
        self._stderr = self._stdout = None
        self.returncode = None
        self._watches = []
        _live.add(self)

    # ---- life cycle

    def prepare(self, data_overrides=None, remove=()):
        """Make the temp folder: program copy, quorl/ copy, HOME/.asoundrc.

        data_overrides: {file name: bytes or None} written into quorl/ (None
        deletes). remove: names deleted from quorl/ (may also be "quorl" to
        drop the whole folder)."""
        self.tmp = tempfile.mkdtemp(prefix="quorled-e2e-")
        self.work_dir = os.path.join(self.tmp, "app")
        self.data_dir = os.path.join(self.work_dir, "quorl")
        self.home = os.path.join(self.tmp, "home")
        self.audio_path = os.path.join(self.tmp, "audio.raw")
        os.makedirs(self.data_dir)
        os.makedirs(self.home)
        self.exe = os.path.join(self.work_dir, "quorled")
        shutil.copy2(self.bin_path, self.exe)
        for name in RESOURCES:
            shutil.copy2(os.path.join(self.res_dir, name), os.path.join(self.data_dir, name))
        for name, data in (data_overrides or {}).items():
            p = os.path.join(self.data_dir, name)
            if data is None:
                if os.path.exists(p):
                    os.remove(p)
            else:
                with open(p, "wb") as f:
                    f.write(data)
        for name in remove:
            p = os.path.join(self.work_dir, name) if name == "quorl" else self.path(name)
            if os.path.isdir(p):
                shutil.rmtree(p)
            elif os.path.lexists(p):
                os.remove(p)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    'pcm.null { type null }\n' % self.audio_path)
        return self

    def environment(self, display=True, env_extra=None):
        """The program's environment: little more than PATH, HOME and DISPLAY
        (sanitizer settings pass through)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "LANG": "C"}
        for k, v in os.environ.items():
            if k.startswith(("ASAN_", "UBSAN_", "LSAN_", "MSAN_", "TSAN_")) or k == "LD_LIBRARY_PATH":
                env[k] = v
        if display:
            env["DISPLAY"] = self.x.display
        env.update(env_extra or {})
        return env

    def spawn(self, display=True, env_extra=None):
        """Start the program process (no waiting). Needs prepare() first."""
        if display and self.x is None:
            self.x = XServer().start()
            self._own_x = True
        self._stderr = open(os.path.join(self.tmp, "stderr.txt"), "wb")
        self._stdout = open(os.path.join(self.tmp, "stdout.txt"), "wb")
        self.proc = subprocess.Popen([self.exe], cwd=self.tmp, env=self.environment(display, env_extra),
                                     stdin=subprocess.DEVNULL, stdout=self._stdout,
                                     stderr=self._stderr, start_new_session=True)
        return self

    def start(self, data_overrides=None, remove=(), env_extra=None, timeout=10, settle=0.3):
        """prepare() + spawn(), then wait until the title screenshot is
        complete and the window is mapped, plus `settle` seconds, so that
        keys pressed from now on are seen. Raises if the program ends first."""
        self.prepare(data_overrides, remove)
        self.spawn(env_extra=env_extra)
        self.wait_title(timeout)
        time.sleep(settle)
        return self

    def wait_title(self, timeout=10):
        """Wait for a complete screen001.bmp and the editor's window."""
        shot = self.path(TITLE_SHOT)

        def ready():
            if self.proc.poll() is not None:
                raise AssertionError("editor ended at start (status %s): %s"
                                     % (self.proc.returncode, self.stderr_text()))
            return os.path.exists(shot) and os.path.getsize(shot) == BMP_SIZE
        wait_until(ready, timeout, what=TITLE_SHOT)
        wait_until(lambda: self.window() and self.x.find_viewable(), timeout,
                   what="the editor's window")

    def window(self):
        """Id of the window titled "Quorl Editor" (mapped or not), or None."""
        return self.x.find_window(WINDOW_TITLE)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=5):
        """Wait for the program to end; return its status (negative: signal).
        Raises subprocess.TimeoutExpired if it keeps running."""
        self.returncode = self.proc.wait(timeout)
        return self.returncode

    def quit(self, timeout=5):
        """Hold Esc until the program ends (or `timeout`); return its status."""
        self.down("Escape")
        try:
            return self.wait_exit(timeout)
        finally:
            self.up("Escape")

    def close_window(self):
        """Send WM_DELETE_WINDOW to the editor's window (the close button)."""
        w = self.window()
        if w is None:
            raise AssertionError("no editor window to close")
        self.x.send_delete_window(w)

    def kill(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(5)

    def stop(self, keep_files=False):
        """Kill the program if it still runs, release keys, stop an own Xvfb,
        remove the temp folder. Safe to call more than once."""
        self.kill()
        for w in self._watches:
            w.close()
        self._watches = []
        if self.x is not None:
            try:
                self.x.release_all()
            except Exception:
                pass
            if self._own_x:
                self.x.stop()
                self.x = None
        for f in (self._stderr, self._stdout):
            if f:
                f.close()
        self._stderr = self._stdout = None
        if self.tmp and not keep_files and os.environ.get("QUORLED_KEEP") is None:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # ---- output

    def stderr_text(self):
        if self._stderr:
            self._stderr.flush()
        try:
            with open(os.path.join(self.tmp, "stderr.txt"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stdout_text(self):
        try:
            with open(os.path.join(self.tmp, "stdout.txt"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def quorled_lines(self):
        """The program's own stderr lines (those starting "quorled: ")."""
        return [l for l in self.stderr_text().splitlines() if l.startswith("quorled: ")]

    # ---- keys (XTest by keycode)

    def down(self, *keys):
        self.x.down(*keys)

    def up(self, *keys):
        self.x.up(*keys)

    def key(self, k, hold=HOLD, gap=GAP):
        """One press: hold `hold` s, release, wait `gap` s (one action)."""
        self.x.press(k, hold)
        time.sleep(gap)

    def keys(self, seq, hold=HOLD, gap=GAP):
        """key() for each key of seq in turn."""
        for k in seq:
            self.key(k, hold, gap)

    def hold(self, k, seconds, gap=GAP):
        """Hold one key (or a list/tuple of keys together) for `seconds`."""
        ks = tuple(k) if isinstance(k, (list, tuple)) else (k,)
        self.x.down(*ks)
        time.sleep(seconds)
        self.x.up(*reversed(ks))
        time.sleep(gap)

    def combo(self, modifier, k, hold=HOLD, gap=GAP):
        """Modifier held around a key, e.g. combo("Shift_L", "l")."""
        self.x.down(modifier)
        time.sleep(0.03)
        self.x.press(k, hold)
        time.sleep(0.03)
        self.x.up(modifier)
        time.sleep(gap)

    def xdotool(self, *args, timeout=10):
        """Run xdotool on this display (fallback key path; beware it wraps
        keypad keysyms in Num Lock presses)."""
        return subprocess.run(["xdotool"] + [str(a) for a in args], env={
            "PATH": os.environ.get("PATH", ""), "DISPLAY": self.x.display},
            capture_output=True, timeout=timeout)

    def set_numlock(self, on):
        self.x.set_numlock(on)

    def leave_title(self, k="Return", settle=0.1):
        """Leave the title screen with Enter (or `k`); the frame loop starts."""
        self.key(k, HOLD, settle)

    # ---- files

    def watch(self):
        """A DirWatch on the data folder, closed by stop()."""
        w = DirWatch(self.data_dir)
        self._watches.append(w)
        return w

    def path(self, name):
        return os.path.join(self.data_dir, name)

    def write_file(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.path(name))

    def file_id(self, name):
        """(inode, mtime_ns, size) of a data file, or None if it is absent."""
        try:
            st = os.stat(self.path(name))
        except FileNotFoundError:
            return None
        return (st.st_ino, st.st_mtime_ns, st.st_size)

    def wait_file_change(self, name, before, timeout=3):
        """Wait until file_id(name) differs from `before` (and the file is
        there); return the new id."""
        return wait_until(lambda: (lambda fid: fid if fid is not None and fid != before else None)(
            self.file_id(name)), timeout, what="%s to change" % name)

    def save(self, timeout=3):
        """Press S and wait until level003.map has been replaced; return its bytes."""
        before = self.file_id(MAP_FILE)
        self.x.press("s", HOLD)
        self.wait_file_change(MAP_FILE, before, timeout)
        time.sleep(GAP)
        return self.read_file(MAP_FILE)

    def load(self, data=None, timeout=3):
        """Write `data` (if given) as level003.map, then press L. When the
        file exists, also wait until the program has read and closed it
        (inotify), so a lost key shows here and not as a wrong grid later."""
        if data is not None:
            self.write_file(MAP_FILE, data)
        if not self.exists(MAP_FILE):
            self.key("l")
            return
        w = DirWatch(self.data_dir, IN_CLOSE_NOWRITE)
        try:
            self.x.press("l", HOLD)
            wait_until(lambda: w.count(MAP_FILE, IN_CLOSE_NOWRITE), timeout,
                       what="the editor to read %s" % MAP_FILE)
        finally:
            w.close()
        time.sleep(GAP)

    # ---- screenshots

    def title_shot(self):
        return Bmp.load(self.path(TITLE_SHOT))

    def shot(self, hold=0.08, timeout=3, expect=True, absent_wait=0.5):
        """Hold U for `hold` s and return the fresh screen002.bmp as a Bmp,
        read once it is complete and no longer changing (the last frame of
        the hold). With expect=False return None when none has appeared
        `absent_wait` s after the release (no frame is running)."""
        p = self.path(FRAME_SHOT)
        if os.path.exists(p):
            os.remove(p)
        self.x.press("u", hold)

        def written():
            if os.path.exists(p):
                return True
            if not self.alive():
                raise AssertionError("the editor has ended (status %s) before a screenshot: %s"
                                     % (self.proc.returncode, self.stderr_text()[-500:]))
            return False
        try:
            wait_until(written, timeout if expect else absent_wait, what=FRAME_SHOT)
        except TimeoutError:
            if expect:
                raise
            return None
        return self._stable_bmp(p, timeout)

    def _stable_bmp(self, p, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while True:
            time.sleep(3 * FRAME)  # U is up: at most one more frame writes it
            try:
                st = os.stat(p)
                cur = (st.st_ino, st.st_mtime_ns, st.st_size)
            except FileNotFoundError:
                cur = None
            if cur and cur == last and cur[2] == BMP_SIZE:
                with open(p, "rb") as f:
                    data = f.read()
                if len(data) == BMP_SIZE and self._stat_id(p) == cur:
                    return Bmp(data)
            last = cur
            if time.monotonic() > deadline:
                raise TimeoutError("%s never became complete and stable" % p)

    @staticmethod
    def _stat_id(p):
        st = os.stat(p)
        return (st.st_ino, st.st_mtime_ns, st.st_size)

    # ---- sound

    def audio_bytes(self):
        try:
            with open(self.audio_path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def audio_size(self):
        try:
            return os.path.getsize(self.audio_path)
        except OSError:
            return 0

    def audio_bursts(self, start=0, min_gap=2048, settle=0.3):
        """Count bursts of sound written to the captured ALSA output since
        byte offset `start` (e.g. an earlier audio_size()). Waits `settle`
        s first so that a just-started sound has been mixed out."""
        time.sleep(settle)
        return count_bursts(self.audio_bytes()[start:], min_gap)


# ------------------------------------------------------------------ unittest

class EditorTestCase(unittest.TestCase):
    """Base class: one Xvfb for the whole TestCase class.

    self.editor(**start_kwargs) starts an Editor on it (cleaned up after the
    test whatever happens); self.run_once(...) runs one failing start."""

    xserver = None

    @classmethod
    def setUpClass(cls):
        check_environment()
        cls.xserver = XServer().start()

    @classmethod
    def tearDownClass(cls):
        if cls.xserver:
            cls.xserver.stop()
            cls.xserver = None

    def editor(self, start=True, **kwargs):
        ed = Editor(self.xserver)
        self.addCleanup(ed.stop)
        if start:
            ed.start(**kwargs)
        return ed

    def run_once(self, **kwargs):
        return run_once(self.xserver, **kwargs)

    def run_start(self, **kwargs):
        return run_start(self.xserver, **kwargs)


class RunResult:
    """What run_start() saw: returncode, stderr, data_dir (path the program
    used, already removed) and files (names in it after the run)."""

    def __init__(self, returncode, stderr, data_dir, files):
        self.returncode, self.stderr, self.data_dir, self.files = returncode, stderr, data_dir, files

    def quorled_lines(self):
        return [l for l in self.stderr.splitlines() if l.startswith("quorled: ")]

    def path(self, name):
        return os.path.join(self.data_dir, name)


def run_start(xserver, data_overrides=None, remove=(), env_extra=None, display=True, timeout=10):
    """Run the program once where it is expected to end by itself at start
    (a failure) and return a RunResult. Kills it and raises AssertionError if
    it is still running after `timeout` s."""
    ed = Editor(xserver)
    try:
        ed.prepare(data_overrides, remove)
        ed.spawn(display=display, env_extra=env_extra)
        try:
            code = ed.wait_exit(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program still running after %.0f s; stderr: %s"
                                 % (timeout, ed.stderr_text()))
        files = set(os.listdir(ed.data_dir)) if os.path.isdir(ed.data_dir) else set()
        return RunResult(code, ed.stderr_text(), ed.data_dir, files)
    finally:
        ed.stop()


def run_once(xserver, data_overrides=None, remove=(), env_extra=None, display=True, timeout=10):
    """run_start() reduced to (returncode, stderr text)."""
    r = run_start(xserver, data_overrides, remove, env_extra, display, timeout)
    return r.returncode, r.stderr


def random_bytes(rng, n, weights=None):
    """n random bytes from rng (random.Random), biased toward the block
    characters and the text-control bytes CR, LF, 0x1A and 0x00."""
    pool = list(BLOCK_CHARS) * 6 + [0x0D] * 3 + [0x0A] * 6 + [0x1A, 0x00, 0x00]
    out = bytearray()
    for _ in range(n):
        out.append(rng.choice(pool) if rng.random() < 0.85 else rng.randrange(256))
    return bytes(out)
