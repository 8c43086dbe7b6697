"""The real Tiled (Debian's tiled 1.8) from the command line: a private
configuration with the Quorl extension installed by its own script, map
exports run side by side, TMX maps as Tiled writes them, and rendered PNGs.

    t = Tiled()                              # temp config, extension installed
    results = t.export_all([("tmx", "a.map", "a.tmx"), ...])
    tmx = Tmx.load("a.tmx"); tmx.set(3, 0, 5); tmx.save("b.tmx")

Tiled's command line needs no display with QT_QPA_PLATFORM=offscreen. Each
start costs a quarter of a second, so callers hand over whole batches.
"""

import glob
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

from screen import convert_exe

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALLER = os.path.join(HERE, "..", "..", "scripts", "install-tiled-extension")

COLS, ROWS, CELL = 64, 40, 10


def check_tiled():
    """Raise unittest.SkipTest when Tiled's command-line tools are missing."""
    for tool in ("tiled", "tmxrasterizer"):
        if not shutil.which(tool):
            raise unittest.SkipTest("%s not installed (scripts/setup test)" % tool)


class Tiled:
    """Tiled with a private XDG_CONFIG_HOME, HOME and runtime folder, the
    extension installed by installer (the source tree's script by default;
    an installed one reads the sheet from its own data folder)."""

    def __init__(self, installer=INSTALLER):
        check_tiled()
        self.tmp = tempfile.mkdtemp(prefix="quorled-tiled-")
        self.config = os.path.join(self.tmp, "config")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.tmp,
                    "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen",
                    "XDG_CONFIG_HOME": self.config, "XDG_RUNTIME_DIR": runtime}
        install_env = dict(self.env)
        if os.environ.get("QUORLED_RES_DIR") and installer == INSTALLER:
            install_env["QUORLED_RES_DIR"] = os.environ["QUORLED_RES_DIR"]
        subprocess.run([installer], env=install_env, check=True, capture_output=True, timeout=300)
        self.extensions = os.path.join(self.config, "tiled", "extensions")

    def remove(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run(self, args, timeout=60):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

    def export(self, fmt, source, target):
        """tiled --export-map fmt source target."""
        return self.run(["tiled", "--export-map", fmt, source, target])

    def export_all(self, jobs):
        """export() for each (fmt, source, target), run side by side; the
        results in the order of jobs."""
        with ThreadPoolExecutor(max_workers=min(8, len(jobs) or 1)) as pool:
            return list(pool.map(lambda j: self.export(*j), jobs))

    def run_measured(self, args, timeout=60):
        """run() that also tells the process's peak resident memory:
        (returncode, stderr, peak MiB). Kills it after timeout s."""
        p = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        timer = threading.Timer(timeout, p.kill)
        timer.start()
        try:
            err = p.stderr.read()
            _, status, usage = os.wait4(p.pid, 0)
        finally:
            timer.cancel()
            p.stderr.close()
        p.returncode = os.waitstatus_to_exitcode(status)
        return p.returncode, err.decode("utf-8", "replace"), usage.ru_maxrss / 1024

    def open_in_window(self, path, timeout=30):
        """Tiled's window (offscreen) opening path as a designer would, ended
        once the map is open: a probe extension says so on Tiled's output.
        Returns that output; raises AssertionError if the map never opens."""
        probe = os.path.join(self.extensions, "quorl-test-probe.js")
        if not os.path.exists(probe):
            with open(probe, "w") as f:
                f.write('tiled.assetOpened.connect(function (a) { console.log("probe: opened " + a.fileName); });\n')
        return self._window_until(path, b"probe: opened", timeout, "open")

    def script_in_window(self, path, script, timeout=30):
        """Tiled's window (offscreen) opening path, where the JavaScript
        `script` then runs on the opened map, named `map` (its log(text)
        prints "script: text"). Ended once the script has run; returns
        Tiled's output, with an AssertionError if it never ends or throws."""
        body = ("tiled.assetOpened.connect(function (map) {\n"
                "  function log(s) { console.log('script: ' + s); }\n"
                "  try {\n" + script + "\n  } catch (e) { log('threw ' + e); }\n"
                "  log('done');\n"
                "});\n")
        probe = os.path.join(self.extensions, "quorl-test-script.js")
        with open(probe, "w") as f:
            f.write(body)
        try:
            out = self._window_until(path, b"script: done", timeout, "run the script on")
        finally:
            os.remove(probe)
        if "script: threw" in out:
            raise AssertionError("the script threw: " + out)
        return out

    def hide_programs(self, *names):
        """Run Tiled from now on with a PATH that has every program of this
        one's but names (as a system without GNU stat has no stat)."""
        shown = os.path.join(self.tmp, "bin")
        os.makedirs(shown, exist_ok=True)
        for folder in reversed(self.env["PATH"].split(os.pathsep)):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                link = os.path.join(shown, name)
                if name not in names and os.access(os.path.join(folder, name), os.X_OK):
                    if os.path.lexists(link):
                        os.remove(link)
                    os.symlink(os.path.join(folder, name), link)
        self.env["PATH"] = shown

    def _window_until(self, path, marker, timeout, what):
        """Tiled's window (offscreen) on path, killed once a line of its
        output holds marker; the output until then. what: what Tiled did not
        do to path, in the AssertionError after timeout s."""
        # Without --new-instance the file would go to any Tiled window of this
        # user that is open already, another test's too.
        p = subprocess.Popen(["tiled", "--new-instance", path], env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in p.stdout], daemon=True).start()
        seen, end = [], time.monotonic() + timeout
        try:
            while not any(marker in l for l in seen):
                try:
                    seen.append(lines.get(timeout=max(0.01, end - time.monotonic())))
                except queue.Empty:
                    raise AssertionError("Tiled did not %s %s: %s" % (what, path, b"".join(seen)))
        finally:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            p.stdout.close()
            # Killed while it saved its settings, Tiled leaves their lock
            # file, which the next start would wait 30 s on.
            for lock in glob.glob(os.path.join(self.config, "mapeditor.org", "*.lock")):
                os.remove(lock)
        return b"".join(seen).decode("utf-8", "replace")

    def rasterize(self, tmx, png):
        """tmxrasterizer --no-smoothing: the map as Tiled draws it."""
        return self.run(["tmxrasterizer", "--no-smoothing", tmx, png])


class Tmx:
    """A TMX map: its tilesets (name, firstgid) and its tile layers' CSV."""

    def __init__(self, tree):
        self.tree = tree
        self.root = tree.getroot()

    @classmethod
    def load(cls, path):
        return cls(ET.parse(path))

    def save(self, path):
        self.tree.write(path, encoding="UTF-8", xml_declaration=True)

    def tilesets(self):
        """{name: firstgid}."""
        return {ts.get("name"): int(ts.get("firstgid")) for ts in self.root.iter("tileset")}

    def data(self, layer=0):
        return self.root.findall("layer")[layer].find("data")

    def gids(self, layer=0):
        """The layer's gids as rows of ints (CSV data only)."""
        d = self.data(layer)
        assert d.get("encoding") == "csv", d.attrib
        rows = [r for r in d.text.strip().split("\n")]
        return [[int(v) for v in r.strip().rstrip(",").split(",")] for r in rows]

    def set_gids(self, rows, layer=0):
        d = self.data(layer)
        d.text = "\n" + ",\n".join(",".join(str(v) for v in r) for r in rows) + "\n"

    def set(self, column, row, gid, layer=0):
        rows = self.gids(layer)
        rows[row][column] = gid
        self.set_gids(rows, layer)


class Rgba:
    """A picture with its alpha channel (ImageMagick's PAM output)."""

    def __init__(self, path):
        out = subprocess.run([convert_exe(), path, "-depth", "8", "-alpha", "on", "pam:-"],
                             capture_output=True, check=True, timeout=30).stdout
        end = out.index(b"ENDHDR\n") + len(b"ENDHDR\n")
        head = dict(l.split(b" ", 1) for l in out[:end].split(b"\n")[1:-2])
        self.width, self.height = int(head[b"WIDTH"]), int(head[b"HEIGHT"])
        assert int(head[b"DEPTH"]) == 4, head
        self.px = out[end:]

    def pixel(self, x, y):
        """(r, g, b, a)."""
        i = 4 * (y * self.width + x)
        return tuple(self.px[i:i + 4])
