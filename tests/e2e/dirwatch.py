"""Folder watching through inotify: exact counts of the files a run writes, renames and reads."""

import ctypes
import os
import select
import struct

IN_CLOSE_WRITE = 0x008
IN_CLOSE_NOWRITE = 0x010
IN_MOVED_TO = 0x080
IN_CREATE = 0x100
IN_DELETE = 0x200
_libc = None


class DirWatch:
    """inotify on one folder: counts file events exactly, e.g. how many frames
    wrote screen002.bmp or how many saves replaced level003.map (one
    IN_MOVED_TO each, as both rename a temp file over the old one).

        w = DirWatch(ed.data_dir)          # or ed.watch()
        ...
        w.count("screen002.bmp", IN_MOVED_TO)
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

    def wait(self, timeout):
        """Block until events arrive or `timeout` s pass; return .log."""
        if self.fd is not None:
            select.select([self.fd], [], [], max(0.0, timeout))
        return self.poll()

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
