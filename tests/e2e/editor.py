"""The editor process: one run of the real program on private copies, and the unittest base class.

Environment (set by CTest, or by hand):
    QUORLED_BIN      the built program, e.g. <build>/quorled
    QUORLED_RES_DIR  the generated resource folder, e.g. <build>/quorl

Set QUORLED_KEEP=1 to keep each run's temp folder (program copy, data,
stderr.txt, audio.raw) for a look after a failure.
"""

import os
import platform
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from dirwatch import IN_CLOSE_NOWRITE, DirWatch
from mapfile import MAP_FILE
from screen import BMP_SIZE, FRAME_SHOT, SCREEN_H, SCREEN_W, TITLE_SHOT, Bmp
from sound import AlsaSink, settled_bursts
from wait import wait_until
from xserver import GAP, HOLD, XServer, stop_at_exit

BIN = os.environ.get("QUORLED_BIN", "")
RES_DIR = os.environ.get("QUORLED_RES_DIR", "")

RESOURCES = ("fonts.dat", "select.wav", "escape.wav", "HISprite.pcx", "QuorlED.pcx", "EDBar.pcx")
WINDOW_TITLE = "Quorl Editor - level003.map"  # the title of an editor on its own level file
TITLE_PREFIX = "Quorl Editor"
FRAME = 1.0 / 60
FRAME_WAIT_CALL = {"x86_64": 271, "aarch64": 73}  # ppoll's system call number


def resource_bytes(name):
    """The bytes of the generated resource file `name` (e.g. "select.wav")."""
    with open(os.path.join(RES_DIR, name), "rb") as f:
        return f.read()


def check_resources():
    """Raise unittest.SkipTest when the generated resource folder is not there."""
    if not RES_DIR or not all(os.path.isfile(os.path.join(RES_DIR, r)) for r in RESOURCES):
        raise unittest.SkipTest("QUORLED_RES_DIR not set or incomplete")


def check_environment():
    """Raise unittest.SkipTest when the program or resources are not there."""
    if not BIN or not os.access(BIN, os.X_OK):
        raise unittest.SkipTest("QUORLED_BIN not set or not executable")
    check_resources()
    if not shutil.which("Xvfb"):
        raise unittest.SkipTest("Xvfb not installed")


def program_env(home):
    """The environment of a program under test: little more than PATH and
    HOME (sanitizer settings and LD_LIBRARY_PATH pass through), no DISPLAY."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C"}
    for k, v in os.environ.items():
        if k.startswith(("ASAN_", "UBSAN_", "LSAN_", "MSAN_", "TSAN_")) or k == "LD_LIBRARY_PATH":
            env[k] = v
    return env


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

    def __init__(self, xserver=None, bin_path=None, res_dir=None, args=(), scale=1,
                 full_screen_size=None):
        self.bin_path = bin_path or BIN
        self.args = list(args)  # the editor's command line
        self.scale = scale  # the scale its picture is expected at
        # (width, height) while the editor is full screen through a window
        # manager: its window that size, the picture centred in it; None
        # while the picture has a window of its own size.
        self.full_screen_size = full_screen_size
        self.res_dir = res_dir or RES_DIR
        self.x = xserver
        self._own_x = xserver is None
        self.proc = None
        self.tmp = None
        self.work_dir = self.data_dir = self.home = self.audio_path = None
        self.sink = None
        self._title_before = None
        self._stderr = self._stdout = None
        self.returncode = None
        self._watches = []
        stop_at_exit(self)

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
        self.sink = AlsaSink(self.home, self.audio_path)
        return self

    def environment(self, display=True, env_extra=None):
        """The program's environment: program_env() and DISPLAY."""
        env = program_env(self.home)
        if display:
            env["DISPLAY"] = self.x.display
        env.update(env_extra or {})
        return env

    def spawn(self, display=True, env_extra=None, prefix=(), stderr=None):
        """Start the program process (no waiting). Needs prepare() first.
        prefix: a command that runs the program, e.g. setpriv or prlimit.
        stderr: a descriptor for the program's standard error in place of
        stderr.txt (which then stays empty)."""
        if display and self.x is None:
            self.x = XServer().start()
            self._own_x = True
        self._stderr = open(os.path.join(self.tmp, "stderr.txt"), "wb")
        self._stdout = open(os.path.join(self.tmp, "stdout.txt"), "wb")
        self._title_before = self.file_id(TITLE_SHOT)
        self.proc = subprocess.Popen(list(prefix) + [self.exe] + self.args, cwd=self.tmp,
                                     env=self.environment(display, env_extra),
                                     stdin=subprocess.DEVNULL, stdout=self._stdout,
                                     stderr=self._stderr if stderr is None else stderr,
                                     start_new_session=True)
        return self

    def start(self, data_overrides=None, remove=(), env_extra=None, timeout=10, settle=0.3):
        """prepare() + spawn() + wait_ready(). Raises if the program ends first."""
        self.prepare(data_overrides, remove)
        self.spawn(env_extra=env_extra)
        self.wait_ready(timeout, settle)
        return self

    def wait_ready(self, timeout=10, settle=0.3, title=True):
        """Wait until the title screenshot is complete and the window is
        mapped, plus `settle` seconds, so that keys pressed from now on are
        seen. title=False: wait for the window alone (for a data folder where
        the title screenshot cannot be written)."""
        if title:
            self.wait_title(timeout)
        else:
            self.wait_window(timeout)
        time.sleep(settle)

    def wait_title(self, timeout=10):
        """Wait for a complete screen001.bmp of this start and the editor's
        window. One left by an earlier start is not enough: the window may
        be mapped before the title is drawn in it, and a key sent then to
        leave the title would see the screen change and pass for done."""
        def ready():
            if self.proc.poll() is not None:
                raise AssertionError("editor ended at start (status %s): %s"
                                     % (self.proc.returncode, self.stderr_text()))
            fid = self.changed_id(TITLE_SHOT, self._title_before)
            return fid is not None and fid[2] == BMP_SIZE
        wait_until(ready, timeout, what=TITLE_SHOT)
        self.wait_window(timeout)

    def wait_window(self, timeout=10):
        """Wait until the editor's window is there and its picture shown: a
        window is mapped before anything is drawn in it, all of one colour."""
        size = self.full_screen_size or (SCREEN_W * self.scale, SCREEN_H * self.scale)
        wait_until(lambda: self.window() and self.x.find_viewable(*size),
                   timeout, what="the editor's window")
        with self.screen() as screen:
            def drawn():
                data = screen.read()
                return data != data[:4] * (len(data) // 4)
            wait_until(drawn, timeout, what="a picture in the editor's window")

    def window(self):
        """Id of the editor's titled window, "Quorl Editor - NAME..." (mapped
        or not), or None."""
        return self.x.find_window_titled(TITLE_PREFIX)

    def title(self):
        """The editor's window title now, or None."""
        w = self.window()
        return None if w is None else self.x.window_name(w)

    def windowed(self):
        """True when the titled window itself is shown: a windowed mode (full
        screen shows the picture in another, untitled window)."""
        return self.x.find_window_titled(TITLE_PREFIX, viewable=True) is not None

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=5):
        """Wait for the program to end; return its status (negative: signal).
        Raises subprocess.TimeoutExpired if it keeps running."""
        self.returncode = self.proc.wait(timeout)
        return self.returncode

    def quit(self, timeout=5, key="Escape"):
        """Hold Esc (or `key`) until the program ends (or `timeout`); return its status."""
        self.down(key)
        try:
            return self.wait_exit(timeout)
        finally:
            self.up(key)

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

    def press_until(self, k, done, timeout=3, what="the key's effect", gap=GAP):
        """Hold a key (or a tuple: a modifier and a key, pressed in that
        order) until done() returns a true value, then release it, wait GAP
        and return that value. Held until its effect shows rather than for a
        fixed time, so that a frame loop slowed down by a loaded machine
        still sees it, and released then, before the key latch lets it act
        again."""
        ks = tuple(k) if isinstance(k, (list, tuple)) else (k,)
        self.x.down(*ks)
        try:
            v = wait_until(done, timeout, what=what)
        finally:
            self.x.up(*reversed(ks))
        time.sleep(gap)
        return v

    def set_numlock(self, on):
        self.x.set_numlock(on)

    def picture(self, scale=None):
        """Id of the viewable window that shows the frame (at `scale`, else
        the editor's): the window of full_screen_size when that is set."""
        scale = scale or self.scale
        size = self.full_screen_size or (SCREEN_W * scale, SCREEN_H * scale)
        own = self.window()
        win = (own and self.x.find_viewable(*size, within=own)) or self.x.find_viewable(*size)
        if win is None:
            raise AssertionError("the editor shows no %d x %d window" % size)
        return win

    def picture_offset(self, scale=None):
        """Where the frame's top-left pixel lies in picture()'s window."""
        scale = scale or self.scale
        if not self.full_screen_size:
            return (0, 0)
        w, h = self.full_screen_size
        return ((w - SCREEN_W * scale) // 2, (h - SCREEN_H * scale) // 2)

    def screen(self, scale=None):
        """A WindowArea of the whole picture the editor shows (close it after)."""
        scale = scale or self.scale
        ox, oy = self.picture_offset(scale)
        return self.x.window_area(self.picture(scale), (ox, oy, SCREEN_W * scale,
                                                        SCREEN_H * scale))

    # ---- the mouse (positions are the frame's pixels, 640 x 480)

    def point(self, fx, fy, scale=None):
        """Move the pointer over pixel (fx, fy) of the frame shown at `scale`."""
        scale = scale or self.scale
        ox, oy = self.x.origin(self.picture(scale))
        dx, dy = self.picture_offset(scale)
        self.x.move(ox + dx + fx * scale + scale // 2, oy + dy + fy * scale + scale // 2)

    def drag(self, path, button=1, scale=None, step=FRAME):
        """Press `button` at the first (fx, fy) of path, move through the
        others (one every `step` s), release at the last, and wait GAP."""
        self.point(*path[0], scale=scale)
        self.x.button(button, True)
        for p in path[1:]:
            time.sleep(step)
            self.point(*p, scale=scale)
        time.sleep(step)
        self.x.button(button, False)
        time.sleep(GAP)

    def click(self, fx, fy, button=1, scale=None):
        """Press and release `button` over frame pixel (fx, fy) at once."""
        self.drag([(fx, fy)], button, scale, step=0)

    def act(self, k, what="the screen to change"):
        """A key whose action shows (a move, a new block, the title ending):
        held until the picture on screen changes."""
        with self.screen() as screen:
            before = screen.read()
            self.press_until(k, lambda: screen.read() != before, what=what)

    def leave_title(self, k="Return", settle=0.1):
        """Leave the title screen with Enter (or `k`), held until the frame
        loop shows its first frame."""
        self.act(k, what="the title to end")
        time.sleep(max(0.0, settle - GAP))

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
        except (FileNotFoundError, NotADirectoryError):
            return None
        return (st.st_ino, st.st_mtime_ns, st.st_size)

    def changed_id(self, name, before):
        """file_id(name) when the file is there and its id differs from
        `before`, else None."""
        fid = self.file_id(name)
        return fid if fid is not None and fid != before else None

    def save(self, timeout=10, key="s"):
        """Press S (or `key`; a tuple for a modifier held with it) until
        level003.map has been replaced, then wait until the frame loop runs
        again, and GAP more for the key latch; return the file's bytes. The
        timeout is long: on a busy disk a synced save can take seconds."""
        before = self.file_id(MAP_FILE)
        self.press_until(key, lambda: self.changed_id(MAP_FILE, before), timeout,
                         what="%s to change" % MAP_FILE, gap=0)
        self.wait_frame_loop(timeout)
        time.sleep(GAP)
        return self.read_file(MAP_FILE)

    def wait_frame_loop(self, timeout=3):
        """Wait until the program's main thread sleeps in the retrace wait,
        its ppoll (/proc/PID/syscall). A save syncs its folder
        after the new file is in place, and on a busy disk that holds the
        frame loop up long enough for the next key to come and go unseen.
        Does nothing where that cannot be read (another architecture, the
        program run under a command that does not exec it)."""
        nr = FRAME_WAIT_CALL.get(platform.machine())
        proc = "/proc/%d/" % self.proc.pid
        try:
            if nr is None or os.path.realpath(proc + "exe") != os.path.realpath(self.exe):
                return
        except OSError:
            return

        def sleeping():
            try:
                with open(proc + "syscall") as f:
                    return f.read().split(" ", 1)[0] == str(nr)
            except OSError:
                return True  # ended, or not ours to look at: nothing to wait for
        wait_until(sleeping, timeout, interval=0.002, what="the frame loop to run again")

    def load(self, data=None, timeout=3, key="l"):
        """Write `data` (if given) as level003.map, then press L (or `key`; a
        tuple for a modifier held with it). When the file exists, hold it
        until the program has read and closed the file (inotify), so a lost
        key shows here and not as a wrong grid later."""
        if data is not None:
            self.write_file(MAP_FILE, data)
        if not self.exists(MAP_FILE):
            self.key(key)
            return
        w = DirWatch(self.data_dir, IN_CLOSE_NOWRITE)
        try:
            self.press_until(key, lambda: w.count(MAP_FILE, IN_CLOSE_NOWRITE), timeout,
                             what="the editor to read %s" % MAP_FILE)
        finally:
            w.close()

    # ---- screenshots

    def title_shot(self):
        return Bmp.load(self.path(TITLE_SHOT))

    def shot(self, hold=0.08, timeout=3, expect=True, absent_wait=0.5, key="u"):
        """Hold U (or `key`) for `hold` s and return the fresh screen002.bmp as a Bmp,
        read once it is complete and no longer changing (the last frame of
        the hold). With expect=False return None when none has appeared
        `absent_wait` s after the release (no frame is running)."""
        p = self.path(FRAME_SHOT)
        if os.path.exists(p):
            os.remove(p)
        self.x.press(key, hold)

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
        return self._stable_bmp(FRAME_SHOT, timeout)

    def _stable_bmp(self, name, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while True:
            time.sleep(3 * FRAME)  # U is up: at most one more frame writes it
            cur = self.file_id(name)
            if cur and cur == last and cur[2] == BMP_SIZE:
                data = self.read_file(name)
                if len(data) == BMP_SIZE and self.file_id(name) == cur:
                    return Bmp(data)
            last = cur
            if time.monotonic() > deadline:
                raise TimeoutError("%s never became complete and stable" % self.path(name))

    # ---- sound

    def audio_bytes(self):
        return self.sink.data()

    def audio_size(self):
        return self.sink.size()

    def audio_bursts(self, start=0, min_gap=2048, settle=0.3):
        """Bursts of sound captured since byte offset `start` (e.g. an
        earlier audio_size()), counted `settle` s later."""
        return settled_bursts(self.sink, start, min_gap, settle)


# ------------------------------------------------------------------ unittest

class EditorTestCase(unittest.TestCase):
    """Base class: one Xvfb for the whole TestCase class.

    self.editor(**start_kwargs) starts an Editor on it (cleaned up after the
    test whatever happens); self.run_start(...) runs one start that fails."""

    xserver = None
    screen_size = "1024x768x24"  # Xvfb's -screen for the class
    window_manager = False  # whether openbox runs on it

    @classmethod
    def setUpClass(cls):
        check_environment()
        cls.xserver = XServer(cls.screen_size).start()
        if cls.window_manager:
            try:
                cls.xserver.start_window_manager()
            except BaseException:
                cls.xserver.stop()
                raise

    @classmethod
    def tearDownClass(cls):
        if cls.xserver:
            cls.xserver.stop()
            cls.xserver = None

    def editor(self, start=True, args=(), scale=1, full_screen_size=None, **kwargs):
        ed = Editor(self.xserver, args=args, scale=scale, full_screen_size=full_screen_size)
        self.addCleanup(ed.stop)
        if start:
            ed.start(**kwargs)
        return ed

    def mouse_editor(self, **kwargs):
        """An editor in a window at twice the size (its class's screen must
        have room for 1280 x 960), past the title, with the pointer over the
        middle of the level."""
        ed = self.editor(args=["--window"], scale=2, **kwargs)
        ed.leave_title()
        ed.point(325, 205)  # the middle of cell 32, 20
        return ed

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
