"""The X server: a private Xvfb (and a window manager on it, openbox, for the
tests that need one), and keys faked through XTest by keycode.

Faking by keycode plays no Num Lock games (xdotool wraps keypad keysyms in
Num Lock presses). Keys are named by X keysym names ("Return", "KP_Enter",
"Escape", "u", "1", "Left", "KP_4", "BackSpace", "space", "Num_Lock",
"Shift_L", ...), by a few aliases ("Enter", "Esc", "Backspace", "Space",
"Up", ...; single upper-case letters are taken as the letter key), or by an
int X keycode.

Timing facts the defaults follow: the editor runs 60 frames/s and samples the
key state once per frame, so a key must be held >= 50 ms to be seen (default
hold 60 ms); editing keys act at most once per 6 frames, so separate actions
need hold + gap >= ~170 ms (default gap 150 ms after a 60 ms hold).
"""

import atexit
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest
import weakref

from wait import wait_until

HOLD = 0.06  # seconds a key is held by default: > 3 frames
GAP = 0.15  # pause after a press: hold + gap > one latch period (6 frames)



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


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as reading pixels needs.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XWMHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("input", ctypes.c_int),
                ("initial_state", ctypes.c_int), ("icon_pixmap", ctypes.c_ulong),
                ("icon_window", ctypes.c_ulong), ("icon_x", ctypes.c_int), ("icon_y", ctypes.c_int),
                ("icon_mask", ctypes.c_ulong), ("window_group", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER_T = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_IO_ERROR_HANDLER_T = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_x11 = None
_xtst = None
_live = weakref.WeakSet()  # XServers and Editors to kill if the test process ends early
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
        x11.XkbGetState.argtypes = [vp, cu, ctypes.POINTER(_XkbStateRec)]
        x11.XkbKeysymToModifiers.restype = cu
        x11.XkbKeysymToModifiers.argtypes = [vp, ul]
        x11.XQueryKeymap.argtypes = [vp, ctypes.c_char * 32]
        x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER_T]
        x11.XSetErrorHandler.restype = vp
        x11.XSetIOErrorHandler.argtypes = [_IO_ERROR_HANDLER_T]
        x11.XSetIOErrorHandler.restype = vp
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [vp, ul, ci, ci, cu, cu, ul, ci]
        x11.XGetSubImage.restype = ctypes.POINTER(_XImage)
        x11.XGetSubImage.argtypes = [vp, ul, ci, ci, cu, cu, ul, ci, ctypes.POINTER(_XImage),
                                     ci, ci]
        x11.XSetInputFocus.argtypes = [vp, ul, ci, ul]
        x11.XMoveWindow.argtypes = [vp, ul, ci, ci]
        x11.XGetWindowProperty.argtypes = [vp, ul, ul, ctypes.c_long, ctypes.c_long, ci, ul,
                                           ctypes.POINTER(ul), ctypes.POINTER(ci),
                                           ctypes.POINTER(ul), ctypes.POINTER(ul),
                                           ctypes.POINTER(ctypes.c_void_p)]
        x11.XGetAtomName.restype = ctypes.c_void_p
        x11.XGetAtomName.argtypes = [vp, ul]
        x11.XGetWMHints.restype = ctypes.POINTER(_XWMHints)
        x11.XGetWMHints.argtypes = [vp, ul]
        x11.XGetGeometry.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ci),
                                     ctypes.POINTER(ci), ctypes.POINTER(cu), ctypes.POINTER(cu),
                                     ctypes.POINTER(cu), ctypes.POINTER(cu)]
        x11.XCreateSimpleWindow.restype = ul
        x11.XCreateSimpleWindow.argtypes = [vp, ul, ci, ci, cu, cu, cu, ul, ul]
        for f in (x11.XMapWindow, x11.XUnmapWindow, x11.XDestroyWindow):
            f.argtypes = [vp, ul]
        x11.XGrabKeyboard.argtypes = [vp, ul, ci, ci, ci, ul]
        x11.XUngrabKeyboard.argtypes = [vp, ul]
        x11.XGetSelectionOwner.restype = ul
        x11.XGetSelectionOwner.argtypes = [vp, ul]
        x11.XSetSelectionOwner.argtypes = [vp, ul, ul, ul]
        xtst.XTestFakeKeyEvent.argtypes = [vp, cu, ci, ul]
        xtst.XTestFakeButtonEvent.argtypes = [vp, cu, ci, ul]
        xtst.XTestFakeMotionEvent.argtypes = [vp, ci, ci, ci, ul]
        x11.XTranslateCoordinates.argtypes = [vp, ul, ul, ci, ci, ctypes.POINTER(ci),
                                              ctypes.POINTER(ci), ctypes.POINTER(ul)]
        xtst.XTestQueryExtension.argtypes = [vp, ctypes.POINTER(ci), ctypes.POINTER(ci),
                                             ctypes.POINTER(ci), ctypes.POINTER(ci)]
        # A window that vanishes between two requests must not end the test
        # process (Xlib's default handler calls exit).
        h = _ERROR_HANDLER_T(lambda _d, _e: 0)
        _handlers.append(h)
        x11.XSetErrorHandler(h)
        _x11, _xtst = x11, xtst
    return _x11, _xtst


def _end(proc):
    """Terminate a process that still runs (None: nothing), killing it after 5 s."""
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)


def stop_at_exit(obj):
    """Make sure obj.stop() runs when the test process ends early."""
    _live.add(obj)


@atexit.register
def _stop_leftovers():
    for obj in list(_live):
        try:
            obj.stop()
        except Exception:
            pass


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
        self.wm = None  # the window manager's process, when one runs
        self._wm_home = None
        self.display = None
        self.dpy = None
        self._held = set()
        self._buttons = set()

    def start(self, timeout=10):
        stop_at_exit(self)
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

    def start_window_manager(self, timeout=10):
        """Run openbox on this display until stop(); return once it has
        named its check window on the root (it manages windows from then).
        Raises unittest.SkipTest when openbox is not installed."""
        if not shutil.which("openbox"):
            raise unittest.SkipTest("openbox not installed")
        home = tempfile.mkdtemp(prefix="quorled-wm-")  # no user's settings
        self._wm_home = home
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "DISPLAY": self.display, "XDG_CONFIG_HOME": os.path.join(home, "config")}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: self.property(self.root(), "_NET_SUPPORTING_WM_CHECK"), timeout,
                   what="openbox to start")
        self._wait_managing(timeout)
        return self

    def _wait_managing(self, timeout):
        """Until a window mapped now is managed: openbox names its check
        window early in its start, and a window mapped before it is done
        stays unmapped for good. Each second without it, asks again."""
        x11 = _libs()[0]
        probe = x11.XCreateSimpleWindow(self.dpy, self.root(), 0, 0, 10, 10, 0, 0, 0)
        try:
            deadline = time.monotonic() + timeout
            while probe not in self.client_list():
                if time.monotonic() > deadline:
                    raise TimeoutError("openbox manages no window")
                x11.XUnmapWindow(self.dpy, probe)
                x11.XMapWindow(self.dpy, probe)
                x11.XSync(self.dpy, 0)
                try:
                    wait_until(lambda: probe in self.client_list(), 1, what="the probe")
                except TimeoutError:
                    pass
        finally:
            x11.XDestroyWindow(self.dpy, probe)
            x11.XSync(self.dpy, 0)
        wait_until(lambda: probe not in self.client_list(), timeout, what="the probe to go")

    def _stop_window_manager(self):
        _end(self.wm)
        self.wm = None
        if self._wm_home:
            shutil.rmtree(self._wm_home, ignore_errors=True)
            self._wm_home = None

    def stop(self):
        self._stop_window_manager()
        if self.dpy:
            try:
                self.release_all()
                _libs()[0].XCloseDisplay(self.dpy)
            except Exception:
                pass
            self.dpy = None
        _end(self.proc)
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
        """Hold one key (or a tuple of keys, e.g. a modifier and a key) for
        `hold` seconds, then release it."""
        keys = key if isinstance(key, tuple) else (key,)
        self.down(*keys)
        time.sleep(hold)
        self.up(*reversed(keys))

    def release_all(self):
        for code in list(self._held):
            self._fake(code, False)
        for button in list(self._buttons):
            self.button(button, False)
        if self.dpy:
            _libs()[0].XSync(self.dpy, 0)

    def set_layout(self, layout, variant=""):
        """Give the server another keyboard layout, e.g. ("us", "dvorak").
        Needs -noreset (see start): Xvfb drops a layout with its last client."""
        subprocess.run(["setxkbmap", "-display", self.display, "-layout", layout,
                        "-variant", variant], check=True, capture_output=True, timeout=20)

    def typed_by(self, keysym):
        """Keycode that types `keysym` under the layout now in force, read on a
        fresh connection (this one's copy of the key map is renewed only as
        it happens to read the server's notice of the change)."""
        x11 = _libs()[0]
        dpy = x11.XOpenDisplay(self.display.encode())
        try:
            return x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(keysym.encode()))
        finally:
            x11.XCloseDisplay(dpy)

    def numlock(self):
        """True when Num Lock is on (its locked modifier)."""
        x11 = _libs()[0]
        mask = x11.XkbKeysymToModifiers(self.dpy, x11.XStringToKeysym(b"Num_Lock"))
        state = _XkbStateRec()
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

    # ---- the pointer

    def move(self, x, y):
        """Move the pointer to (x, y) of the screen."""
        _libs()[1].XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        _libs()[0].XSync(self.dpy, 0)

    def button(self, n, down):
        """Press (down) or release button n: 1 left, 3 right."""
        _libs()[1].XTestFakeButtonEvent(self.dpy, n, 1 if down else 0, 0)
        _libs()[0].XSync(self.dpy, 0)
        (self._buttons.add if down else self._buttons.discard)(n)

    def cursor_image(self):
        """The pointer's picture now (XFixes): (width, height, [ARGB ints])."""
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        p = xfixes.XFixesGetCursorImage(self.dpy)
        if not p:
            raise RuntimeError("XFixesGetCursorImage failed")
        c = p.contents
        pixels = [c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)]
        size = (c.width, c.height)
        _libs()[0].XFree(p)
        return size[0], size[1], pixels

    # ---- windows

    def origin(self, win):
        """Where a window's top-left pixel lies on the screen: (x, y)."""
        x11 = _libs()[0]
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x11.XTranslateCoordinates(self.dpy, win, x11.XDefaultRootWindow(self.dpy), 0, 0,
                                  ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def windows(self, top=None):
        """All windows below the root (or below `top`), depth first: list of ids."""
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

        walk(top or x11.XDefaultRootWindow(self.dpy))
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

    def find_window(self, name, viewable=False):
        """Id of the first window titled `name` (viewable if asked), or None.
        Allegro's full-screen mode leaves its titled window unmapped and
        shows the picture in another, untitled one (see find_viewable)."""
        for w in self.windows():
            if self.window_name(w) == name and (not viewable or self.window_viewable(w)):
                return w
        return None

    def find_window_titled(self, prefix, viewable=False):
        """As find_window, for a title that is `prefix` or starts with
        `prefix` + " - " (a program that names its document there)."""
        for w in self.windows():
            name = self.window_name(w)
            if (name is not None and (name == prefix or name.startswith(prefix + " - ")) and
                    (not viewable or self.window_viewable(w))):
                return w
        return None

    def find_viewable(self, width, height, within=None):
        """Id of a viewable window of the given size, or None; with `within`,
        that window or one inside it only (a window manager's frame holds
        windows of its client's size)."""
        for w in ([within] + self.windows(within) if within else self.windows()):
            if self.window_viewable(w) and self.window_size(w) == (width, height):
                return w
        return None

    def focus(self, win):
        """Give a window the keyboard focus, as a window manager does for the
        window clicked (keys then go to it wherever the pointer is)."""
        x11 = _libs()[0]
        x11.XSetInputFocus(self.dpy, win, 1, 0)  # RevertToPointerRoot, CurrentTime
        x11.XSync(self.dpy, 0)

    def move_window(self, win, x, y):
        """Move a window's top left corner to (x, y) of the screen."""
        x11 = _libs()[0]
        x11.XMoveWindow(self.dpy, win, x, y)
        x11.XSync(self.dpy, 0)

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

    def root(self):
        return _libs()[0].XDefaultRootWindow(self.dpy)

    def atom(self, name):
        return _libs()[0].XInternAtom(self.dpy, name.encode(), 0)

    def atom_name(self, atom):
        x11 = _libs()[0]
        p = x11.XGetAtomName(self.dpy, atom)
        if not p:
            return None
        name = ctypes.string_at(p).decode("latin-1")
        x11.XFree(p)
        return name

    def property(self, win, name):
        """A window's property: (type's name, format, value), the value the
        bytes of format 8 or a list of ints; None when it is not there."""
        x11 = _libs()[0]
        got_type, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        any_type = 0
        if x11.XGetWindowProperty(self.dpy, win, self.atom(name), 0, 1 << 24, 0, any_type,
                                  ctypes.byref(got_type), ctypes.byref(fmt), ctypes.byref(n),
                                  ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            if not got_type.value:
                return None
            if fmt.value == 8:
                value = ctypes.string_at(data, n.value)
            elif fmt.value == 16:
                value = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_short))[:n.value])
            else:  # format 32 comes as longs
                value = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:n.value])
            return self.atom_name(got_type.value), fmt.value, value
        finally:
            if data:
                x11.XFree(data)

    def atoms(self, win, name):
        """A property of atoms by their names, [] when it is not there."""
        p = self.property(win, name)
        return [self.atom_name(a) for a in p[2]] if p else []

    def client_list(self):
        """The windows the window manager manages (_NET_CLIENT_LIST)."""
        p = self.property(self.root(), "_NET_CLIENT_LIST")
        return p[2] if p else []

    def keyboard_free(self):
        """True when no client holds the keyboard grabbed (as a full screen
        that keeps Alt+Tab from the window manager does): this one can take
        it, and lets it go at once."""
        x11 = _libs()[0]
        got = x11.XGrabKeyboard(self.dpy, self.root(), 0, 1, 1, 0)  # GrabModeAsync, CurrentTime
        x11.XUngrabKeyboard(self.dpy, 0)
        x11.XSync(self.dpy, 0)
        return got == 0  # GrabSuccess

    def icon_pixmap(self, win):
        """The pixmap of a window's WM_HINTS icon, or None."""
        x11 = _libs()[0]
        hints = x11.XGetWMHints(self.dpy, win)
        if not hints:
            return None
        h = hints.contents
        pixmap = h.icon_pixmap if h.flags & 4 else None  # IconPixmapHint
        x11.XFree(hints)
        return pixmap

    def drawable_size(self, drawable):
        """(width, height) of a window or pixmap."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        _libs()[0].XGetGeometry(self.dpy, drawable, ctypes.byref(root), ctypes.byref(x),
                                ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                                ctypes.byref(border), ctypes.byref(depth))
        return w.value, h.value

    # ---- selections

    def selection_owner(self, name="CLIPBOARD"):
        """The window that owns the selection now, 0 when none does."""
        x11 = _libs()[0]
        owner = x11.XGetSelectionOwner(self.dpy, self.atom(name))
        return owner or 0

    def own_selection_silently(self, name="CLIPBOARD"):
        """Take the selection for a new window of this connection, which
        never reads the requests that come for it: an owner that never
        answers. Returns the window; destroying it gives the selection up."""
        x11 = _libs()[0]
        win = x11.XCreateSimpleWindow(self.dpy, self.root(), 0, 0, 1, 1, 0, 0, 0)
        x11.XSetSelectionOwner(self.dpy, self.atom(name), win, 0)  # CurrentTime
        x11.XSync(self.dpy, 0)
        return win

    def destroy_window(self, win):
        x11 = _libs()[0]
        x11.XDestroyWindow(self.dpy, win)
        x11.XSync(self.dpy, 0)

    def window_area(self, win, rect):
        """A WindowArea: the pixels of rect (x, y, width, height) of a window."""
        return WindowArea(self, win, rect)


class WindowArea:
    """A rectangle of a window as the X server holds it, read with XGetImage
    over the server's own connection (the one the keys go through, so a read
    follows every key sent before it). One image is refilled on every read:
    no allocation while polling."""

    ALL_PLANES = 0xFFFFFFFF
    Z_PIXMAP = 2

    def __init__(self, xserver, win, rect):
        self.x, self.win, self.rect = xserver, win, rect
        self.img = _libs()[0].XGetImage(xserver.dpy, win, *rect, self.ALL_PLANES, self.Z_PIXMAP)
        if not self.img:
            raise RuntimeError("XGetImage of window %#x failed" % win)

    def read(self):
        """The area's pixels now, as the server's bytes (rows top first)."""
        x, y, w, h = self.rect
        if not _libs()[0].XGetSubImage(self.x.dpy, self.win, x, y, w, h, self.ALL_PLANES,
                                       self.Z_PIXMAP, self.img, 0, 0):
            raise RuntimeError("XGetImage of window %#x failed" % self.win)
        im = self.img.contents
        return ctypes.string_at(im.data, im.bytes_per_line * im.height)

    def close(self):
        if self.img:
            x11 = _libs()[0]
            x11.XFree(self.img.contents.data)
            x11.XFree(self.img)
            self.img = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
