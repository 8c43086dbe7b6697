"""Where the editor takes its settings and what a start says: Allegro's
settings only from allegro.cfg beside the program (never from the home
folder or $ALLEGRO), sound only when a sound device took it, and nothing on
stderr either way."""

import os
import unittest

import plant
from editor import EditorTestCase
from mapfile import BLOCK_CHARS, map_bytes

S, P = 39, 33  # X keycodes of the places of S and P
KEY_L = 12  # Allegro's number of the L key

# Settings that would run in a window and turn S into L.
HOSTILE = b"[graphics]\ngfx_card = XWIN\n\n[xkeymap]\nkeycode%d = %d\n" % (S, KEY_L)

# ALSA's default device names a device that does not exist, and libasound
# says so on stderr unless it is kept quiet.
NO_DEVICE = b'pcm.!default { type plug; slave.pcm "no_such_device" }\n'


def plays(ed):
    """How often the editor called play_sample (see play_probe.cpp)."""
    try:
        return os.path.getsize(os.path.join(ed.tmp, "plays"))
    except FileNotFoundError:
        return 0


class Settings(EditorTestCase):

    def start(self, files, env_extra=None):
        """Start the editor with {path below its temp folder: bytes} written
        first ("home/..." is its HOME, "app/..." the program's folder); a
        "%s" in a value of env_extra stands for that temp folder."""
        ed = self.editor(start=False)
        ed.prepare()
        for name, data in files.items():
            path = os.path.join(ed.tmp, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        ed.spawn(env_extra={k: v % ed.tmp if "%s" in v else v
                            for k, v in (env_extra or {}).items()})
        ed.wait_ready()
        return ed

    def test_settings_outside_the_program_folder_change_nothing(self):
        for files, env in (({"home/.allegrorc": HOSTILE}, None),
                           ({"home/allegro.cfg": HOSTILE}, None),
                           ({"elsewhere/allegro.cfg": HOSTILE}, {"ALLEGRO": "%s/elsewhere"})):
            with self.subTest(settings=list(files)[0]):
                ed = self.start(files, env)
                self.assertFalse(ed.windowed(), "the graphics mode came from outside")
                ed.leave_title()
                ed.act("1")
                self.assertEqual(ed.save(key=S)[0], BLOCK_CHARS[1], "S did not save")
                self.assertEqual(ed.quit(), 0)
                self.assertEqual(ed.stderr_text(), "")
                ed.stop()

    def test_allegro_cfg_beside_the_program_is_read(self):
        # A window, and P's place moved onto L: the way out for an X server
        # that numbers its keys otherwise.
        beside = b"[graphics]\ngfx_card = XWIN\n\n[xkeymap]\nkeycode%d = %d\n" % (P, KEY_L)
        ed = self.start({"app/allegro.cfg": beside,
                         "home/.allegrorc": b"[graphics]\ngfx_card = XDGA2\n"})
        self.assertTrue(ed.windowed(), "no window with gfx_card = XWIN beside the program")
        ed.leave_title()
        ed.load(map_bytes({(0, 0): 2}), key=P)
        self.assertEqual(ed.save()[0], BLOCK_CHARS[2])
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.stderr_text(), "")

    def test_allegro_cfg_is_read_only_as_a_regular_file_of_at_most_64_kib(self):
        # Allegro reads its settings file whole (a 300 MB one took 900 MB)
        # and would wait for ever on a FIFO: such a file ends the start with
        # one line before the library sees it. 64 KiB is read, to the end.
        window = b"[graphics]\ngfx_card = XWIN\n"
        at_64_kib = b"# " + b"x" * (65536 - len(window) - 3) + b"\n" + window

        cases = [  # (case, how the file is made, words of the line or None: read)
            ("300 MB", plant.sparse(300 << 20, window),
             "it is bigger than the editor accepts (64 KiB at most)"),
            ("64 KiB and a byte", plant.data(at_64_kib + b"\n"),
             "it is bigger than the editor accepts (64 KiB at most)"),
            ("FIFO", plant.fifo, "it is not a regular file"),
            ("link to /dev/zero", plant.link_to("/dev/zero"), "it is not a regular file"),
            ("folder", plant.folder, "it is not a regular file"),
            ("64 KiB", plant.data(at_64_kib), None),
        ]
        for case, make, words in cases:
            with self.subTest(case):
                ed = self.editor(start=False)
                ed.prepare()
                cfg = os.path.join(ed.work_dir, "allegro.cfg")
                make(cfg)
                ed.spawn()
                if words is None:
                    ed.wait_ready()
                    self.assertTrue(ed.windowed(), "the settings at the end of 64 KiB were not read")
                    self.assertEqual(ed.quit(), 0)
                    self.assertEqual(ed.stderr_text(), "")
                else:
                    self.assertEqual(ed.wait_exit(5), 1, ed.stderr_text())
                    self.assertEqual(ed.quorled_lines(),
                                     ["quorled: cannot load settings file %s: %s" % (cfg, words)])
                    self.assertIsNone(ed.window())
                ed.stop()

    def test_sound_only_when_a_device_takes_it_and_stderr_stays_empty(self):
        # Without a device nothing is heard either way: the probe counts the
        # editor's calls of play_sample, which it makes only with sound on.
        probe = os.environ.get("QUORLED_PLAY_PROBE")
        if not probe:
            self.skipTest("QUORLED_PLAY_PROBE not set (the build's play_probe library)")
        for device in ("file", "none"):
            with self.subTest(device=device):
                files = {"home/.asoundrc": NO_DEVICE} if device == "none" else {}
                ed = self.start(files, {"LD_PRELOAD": probe, "PLAY_PROBE_OUT": "%s/plays"})
                ed.leave_title()
                ed.act("3")
                sound = 1 if device == "file" else 0
                self.assertEqual(ed.audio_bursts(), sound)
                self.assertEqual(plays(ed), sound, "calls of play_sample")
                self.assertEqual(ed.save()[0], BLOCK_CHARS[3], "3 placed no block")
                self.assertEqual(ed.quit(), 0)
                self.assertEqual(ed.stderr_text(), "")
                ed.stop()


if __name__ == "__main__":
    unittest.main()
