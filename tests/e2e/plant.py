"""Makers of the files that the tables of hostile files plant: each a
function of the path it makes, for a table's column.

    cases = [("FIFO", plant.fifo), ("300 MB", plant.sparse(300 << 20, b"[x]\n"))]
    make(path)
"""

import os

fifo = os.mkfifo
folder = os.mkdir


def data(content):
    """A regular file holding content."""
    def made(path):
        with open(path, "wb") as f:
            f.write(content)
    return made


def sparse(size, head=b""):
    """A regular file of size bytes that takes no room on disk past its head."""
    def made(path):
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)
    return made


def link_to(target):
    """A symbolic link to target (a device, say)."""
    return lambda path: os.symlink(target, path)
