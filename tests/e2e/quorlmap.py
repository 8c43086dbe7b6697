"""quorlmap for the tests: a private copy of the built binary with its quorl/
folder beside it, run without an X display (editor.program_env), and Tool,
such a copy with a work folder to run it in.

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_RES_DIR.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from editor import RES_DIR, RESOURCES, check_resources, program_env

QUORLMAP_BIN = os.environ.get("QUORLMAP_BIN", "")


def check_quorlmap():
    if not QUORLMAP_BIN or not os.access(QUORLMAP_BIN, os.X_OK):
        raise unittest.SkipTest("QUORLMAP_BIN not set or not executable")
    check_resources()


def install_quorlmap(tmp):
    """Copies quorlmap into tmp/app/ with quorl/ beside it; returns the copy's path."""
    app = os.path.join(tmp, "app")
    os.makedirs(os.path.join(app, "quorl"))
    exe = os.path.join(app, "quorlmap")
    shutil.copy2(QUORLMAP_BIN, exe)
    for name in RESOURCES:
        shutil.copy2(os.path.join(RES_DIR, name), os.path.join(app, "quorl", name))
    return exe


class Tool:
    """A private copy of quorlmap with quorl/ beside it, and a work folder."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="quorlmap-e2e-")
        self.exe = install_quorlmap(self.tmp)
        self.work = os.path.join(self.tmp, "work")
        os.makedirs(self.work)

    def close(self):
        if os.environ.get("QUORLED_KEEP") is None:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return name

    def get(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def env(self):
        return program_env(self.tmp)

    def run(self, *args):
        """(exit status, stdout text, stderr lines)"""
        r = subprocess.run([self.exe] + list(args), cwd=self.work, env=self.env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8").splitlines()

    def pipe(self, *args, data=b"", stdout=subprocess.PIPE):
        """(exit status, stdout bytes, stderr lines), data through a pipe on
        standard input"""
        r = subprocess.run([self.exe] + list(args), cwd=self.work, env=self.env(), input=data,
                           stdout=stdout, stderr=subprocess.PIPE, timeout=60)
        return r.returncode, r.stdout, r.stderr.decode("utf-8").splitlines()

    def ok(self, *args):
        code, out, err = self.run(*args)
        if code != 0:
            raise AssertionError("quorlmap %s: status %d, stderr %s" % (" ".join(args), code, err))
        return out
