"""quorlmap for the tests: a private copy of the built binary with its quorl/
folder beside it, run without an X display (editor.program_env).

Environment: QUORLMAP_BIN (the built quorlmap), QUORLED_RES_DIR.
"""

import os
import shutil
import unittest

from editor import RES_DIR, RESOURCES, check_resources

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
