"""quorlmap where pipelines, CI jobs, shells and people meet it: - for the
standard input and output, many levels in one convert, check's formats for
CI, the .txt form as people type it, Tiled's XML tile ids, --version, git's
word diff, bash completion of both programs, and scripts/run.

Every command through a pipe is compared with the same command on named
files, which test_quorlmap checks against the editor itself.

Environment: QUORLMAP_BIN, QUORLED_RES_DIR, QUORLED_BUILD_DIR (the version).
"""

import json
import os
import pty
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from screen import BACKGROUND
from test_quorlmap import ALLOWED, DAMAGED, GOOD, OTHER, TEXT_CHARS, QuorlmapCase

SRC = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("QUORLED_BUILD_DIR", "")
MiB = 1 << 20
FORMS = ("map", "txt", "csv", "tmx", "json", "png", "bmp")
# The word regex the README gives git: one cell a word, in any locale.
WORD_REGEX = "\u2588|\u2593|\u2592|\u2591|\u00b7|[ #@]"


def project_version():
    if not BUILD_DIR:
        raise unittest.SkipTest("QUORLED_BUILD_DIR not set")
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", f.read(), re.M).group(1)


def drain_terminal(master):
    """Reads what a program writes to the terminal until it is closed, so
    that no write waits for room."""
    try:
        while os.read(master, 4096):
            pass
    except OSError:
        pass


class Streams(QuorlmapCase):
    """- as LEVEL and OUT gives what the named files give."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for form in FORMS:
            if form != "map":  # good.map is there; a convert over its input is refused
                cls.tool.ok("convert", "good.map", "good." + form)

    def test_every_command_through_pipes_as_on_files(self):
        t = self.tool
        big = GOOD + b"#" * (MiB - len(GOOD))  # the most a map file may be on the input
        for name, data in list(DAMAGED.items()) + [("1 MiB", big)]:
            t.put("%s.map" % name, data)
        # (arguments with -, standard input, the same command on files)
        cases = [(("text", "-"), GOOD, ("text", "good.map"))]
        cases += [(("text", "-", "--from", f), t.get("good." + f), ("text", "good." + f))
                  for f in ("txt", "csv", "tmx", "json")]
        cases += [(("convert", "-", "-", "--to", f), GOOD, ("convert", "good.map", "out." + f))
                  for f in FORMS]
        cases += [
            (("convert", "good.txt", "-", "--to", "csv"), b"", ("convert", "good.txt", "out.csv")),
            (("convert", "-", "piped.csv", "--from", "json"), t.get("good.json"),
             ("convert", "good.json", "out.csv")),
            (("render", "-", "-", "--to", "png", "--frame", "--cursor", "7,3", "--scale", "2"), GOOD,
             ("render", "good.map", "out.png", "--frame", "--cursor", "7,3", "--scale", "2")),
            (("render", "-", "-", "--to", "bmp"), GOOD, ("render", "good.map", "out.bmp")),
            (("diff", "good.map", "-"), OTHER, ("diff", "good.map", "other.map")),
        ]
        cases += [(("check", "-"), data, ("check", "%s.map" % name))
                  for name, data in list(DAMAGED.items()) + [("1 MiB", big)]]
        # The map file's bytes on the standard output are those S saves, stray cells dropped.
        cases += [(("convert", "-", "-", "--to", "map"), data, ("convert", "%s.map" % name, "out.map"))
                  for name, data in DAMAGED.items()]
        for args, data, on_files in cases:
            with self.subTest(args=" ".join(args)):
                for out in ("out." + f for f in FORMS):
                    if os.path.exists(t.path(out)):
                        os.remove(t.path(out))
                code, out, err = t.pipe(*args, data=data)
                want_code, want_out, want_err = t.pipe(*on_files)
                self.assertEqual((code, err), (want_code, want_err))
                self.assertIn(code, (0, 1))
                written = [a for a in on_files[1:] if a.startswith("out.")]
                if written:  # the file the named command wrote
                    want_out = t.get(written[0])
                if "piped.csv" in args:
                    out = t.get("piped.csv")
                if args[0] == "check":  # findings name the file "-"
                    want_out = want_out.replace(on_files[1].encode() + b":", b"-:")
                    self.assertTrue(out.startswith(b"-:"), out[:100])
                self.assertEqual(out, want_out)

    def test_what_cannot_go_through_a_pipe(self):
        t = self.tool
        too_large = "quorlmap: cannot read the standard input: over %d KiB, far more than a level needs"
        # (arguments, standard input, status, first stderr line, the usage follows)
        cases = [
            (("render", "good.map", "-"), b"", 2,
             "quorlmap: render: an OUT of - (the standard output) needs --to FORM", True),
            (("convert", "good.map", "-"), b"", 2,
             "quorlmap: convert: an OUT of - (the standard output) needs --to FORM", True),
            (("convert", "good.map", "-", "--to", "gif"), b"", 2,
             'quorlmap: convert: --to wants png, bmp, map, txt, csv, tmx or json, not "gif"', True),
            (("render", "-", "-", "--to", "csv"), GOOD, 2,
             "quorlmap: render: --to csv: render draws png or bmp", True),
            (("render", "good.map", "o.bmp", "--to", "png"), b"", 2,
             "quorlmap: render: o.bmp: --to png names another form than its ending", True),
            (("text", "-", "--from", "png"), GOOD, 2,
             'quorlmap: text: --from wants map, txt, csv, tmx or json, not "png"', True),
            (("check", "--fix", "-"), GOOD, 2,
             "quorlmap: check: --fix cannot rewrite the standard input (-)", True),
            (("diff", "good.map", "other.map", "--picture", "-"), b"", 2,
             "quorlmap: diff: --picture cannot be -: the changes are listed on the standard output",
             True),
            (("diff", "-", "-"), GOOD, 2,
             "quorlmap: cannot read the standard input again: an earlier - took it", False),
            (("check", "-", "-"), GOOD, 2,
             "quorlmap: cannot read the standard input again: an earlier - took it", False),
            (("text", "-"), GOOD + b"#" * MiB, 2, too_large % 1024, False),
            (("text", "-", "--from", "txt"), b"#" * (MiB + 1), 2, too_large % 1024, False),
            (("text", "-", "--from", "csv"), b"0," * MiB, 2, too_large % 1024, False),
            (("text", "-", "--from", "json"), b" " * (256 * 1024 + 1), 2, too_large % 256, False),
            (("text", "-", "--from", "txt"), b"##\n#x\n", 2,
             "quorlmap: -:2:2: unknown character U+0078" + ALLOWED, False),
            (("convert", "-", "o.map", "--from", "csv"), t.get("good.csv").replace(b"0", b"9", 1), 2,
             None, False),
        ]
        for args, data, status, line, with_usage in cases:
            with self.subTest(args=" ".join(args)):
                code, out, err = t.pipe(*args, data=data)
                self.assertEqual(code, status, err)
                self.assertEqual(out, b"")
                if line is None:
                    self.assertRegex(err[0], r"^quorlmap: -: row 0, column \d+ holds 9, no block type")
                    self.assertFalse(os.path.exists(t.path("o.map")))
                    continue
                self.assert_one_line(err, line, with_usage)

    def test_an_endless_pipe_ends_at_the_bound_of_its_form(self):
        t = self.tool
        for args, bound in ((("text", "-"), 1024), (("text", "-", "--from", "txt"), 1024),
                            (("check", "-", "--from", "tmx"), 256)):
            with self.subTest(args=" ".join(args)):
                yes = subprocess.Popen(["yes", "#"], stdout=subprocess.PIPE)
                try:
                    r = subprocess.run([t.exe] + list(args), cwd=t.work, env=t.env(), stdin=yes.stdout,
                                       capture_output=True, timeout=60)
                finally:
                    yes.kill()
                    yes.wait()
                    yes.stdout.close()
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode().splitlines(),
                                 ["quorlmap: cannot read the standard input: over %d KiB, far more "
                                  "than a level needs" % bound])

    def test_a_picture_is_never_written_to_a_terminal(self):
        t = self.tool
        master, slave = pty.openpty()
        drain = threading.Thread(target=drain_terminal, args=(master,), daemon=True)
        drain.start()
        try:
            for args in (("render", "good.map", "-", "--to", "png"), ("convert", "good.map", "-", "--to", "bmp")):
                with self.subTest(args=" ".join(args)):
                    code, _, err = t.pipe(*args, stdout=slave)
                    self.assertEqual((code, err), (2, ["quorlmap: not writing a picture to a terminal: "
                                                       "redirect the standard output"]))
            code, _, err = t.pipe("convert", "good.map", "-", "--to", "txt", stdout=slave)
            self.assertEqual((code, err), (0, []), "text goes to a terminal")
        finally:
            os.close(slave)
            drain.join(10)
            os.close(master)


class ManyFiles(QuorlmapCase):
    """convert --to FORM FILE...: each level as its own convert writes it."""

    def setUp(self):
        t = self.tool
        self.dir = tempfile.mkdtemp(dir=t.work)
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "sub"))
        os.makedirs(os.path.join(self.dir, "out"))
        t.ok("convert", "good.map", os.path.join(self.dir, "sub", "b.txt"))
        t.ok("convert", "other.map", os.path.join(self.dir, "d.CSV"))
        for name, data in (("a.map", GOOD), ("level003", OTHER), ("e.map", DAMAGED["stray bytes"])):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.files = ["a.map", "sub/b.txt", "level003", "d.CSV", "e.map"]

    def run_in(self, *args):
        r = subprocess.run([self.tool.exe] + list(args), cwd=self.dir, env=self.tool.env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return r.returncode, r.stdout.decode(), r.stderr.decode().splitlines()

    def tree(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.dir)
                      for d, _, files in os.walk(self.dir) for f in files)

    def same_as_one_convert(self, source, written, form):
        one = os.path.join(self.dir, "one." + form)
        self.assertEqual(self.run_in("convert", source, one)[0], 0)
        with open(one, "rb") as a, open(os.path.join(self.dir, written), "rb") as b:
            self.assertEqual(b.read(), a.read(), written)
        os.remove(one)

    def test_each_level_beside_itself_or_in_the_folder(self):
        # (FORM, --out-dir, the names written)
        cases = [
            ("csv", None, ["a.csv", "sub/b.csv", "level003.csv", "d.csv", "e.csv"]),
            ("txt", "out", ["out/a.txt", "out/b.txt", "out/level003.txt", "out/d.txt", "out/e.txt"]),
            ("json", "out/", ["out/a.json", "out/b.json", "out/level003.json", "out/d.json",
                              "out/e.json", "out/quorl-tiles.png", "out/quorl-bytes.png"]),
        ]
        for form, out_dir, names in cases:
            with self.subTest(form=form, out_dir=out_dir):
                before = self.tree()
                args = ["convert", "--to", form] + (["--out-dir", out_dir] if out_dir else [])
                self.assertEqual(self.run_in(*args + self.files), (0, "", []))
                self.assertEqual(self.tree(), sorted(before + names))
                for source, written in zip(self.files, names):
                    self.same_as_one_convert(source, written, form)
                for name in names:
                    os.remove(os.path.join(self.dir, name))

    def test_a_run_that_would_overwrite_writes_nothing(self):
        with open(os.path.join(self.dir, "a.txt"), "wb") as f:
            f.write(b"#\n")
        with open(os.path.join(self.dir, "file"), "wb") as f:
            f.write(b"")
        # (arguments, first stderr line)
        cases = [
            (["--to", "txt", "a.map", "sub/b.txt"],
             "quorlmap: convert: sub/b.txt is .txt already: it would be written over itself "
             "(--out-dir DIR)"),
            (["--to", "csv", "a.map", "a.txt"],
             "quorlmap: convert: a.map and a.txt would both be written to a.csv"),
            (["--to", "csv", "--out-dir", "out", "a.map", "sub/a.txt", "e.map"], None),
            (["--to", "csv", "-", "a.map"],
             "quorlmap: convert: - has nothing to be written beside: convert - OUT"),
            (["--to", "csv", "--out-dir", "missing", "a.map"],
             "quorlmap: cannot write into missing: No such file or directory"),
            (["--to", "csv", "--out-dir", "file", "a.map"], "quorlmap: cannot write into file: Not a directory"),
            (["a.map", "x.csv", "--out-dir", "out"],
             "quorlmap: convert: --out-dir goes with convert --to FORM FILE..."),
        ]
        os.makedirs(os.path.join(self.dir, "sub"), exist_ok=True)
        with open(os.path.join(self.dir, "sub", "a.txt"), "wb") as f:
            f.write(b"@\n")
        for args, line in cases:
            with self.subTest(args=" ".join(args)):
                before = {p: os.path.getmtime(os.path.join(self.dir, p)) for p in self.tree()}
                code, out, err = self.run_in("convert", *args)
                self.assertEqual((code, out), (2, ""))
                if line is None:  # two files to out/a.csv, named as they were given
                    line = "quorlmap: convert: a.map and sub/a.txt would both be written to out/a.csv"
                self.assertEqual(err[0], line)
                self.assertEqual({p: os.path.getmtime(os.path.join(self.dir, p)) for p in self.tree()},
                                 before, "nothing written")

    def test_a_file_that_fails_stops_only_itself(self):
        code, out, err = self.run_in("convert", "--to", "csv", "a.map", "missing.map", "sub/b.txt",
                                     "pic.png")
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, ["quorlmap: cannot read missing.map: No such file or directory",
                               "quorlmap: cannot read pic.png: no level is read from this kind of file"])
        self.assertTrue(os.path.exists(os.path.join(self.dir, "a.csv")))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "sub", "b.csv")))


def parse_gnu(out):
    return [tuple(m.groups()) for m in
            (re.match(r"^(.*):(\d+):(\d+): (.*)$", l) for l in out.splitlines())]


def github_unescape(s):
    return re.sub(r"%([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), s)


def parse_github(out):
    found = []
    for line in out.split("\n")[:-1]:
        m = re.match(r"^::error file=([^,]*),line=(\d+),col=(\d+)::(.*)$", line)
        if not m:
            raise AssertionError("no workflow command: %r" % line)
        found.append((github_unescape(m.group(1)), m.group(2), m.group(3), github_unescape(m.group(4))))
    return found


def parse_json(out):
    items = json.loads(out)
    assert isinstance(items, list)
    return [(i["file"], str(i["line"]), str(i["column"]), i["message"]) for i in items]


class CheckFormats(QuorlmapCase):
    """check --format: the same findings in each form, whatever the names."""

    # Names that a format must escape, each with a level of findings. The
    # GNU form shows each finding as the same level does under a plain name.
    FILES = [
        ("good.map", GOOD),
        ("damaged.map", DAMAGED["stray bytes"]),
        ("bad.txt", b"##\n#x\n"),
        ("we,ird: 100%.map", DAMAGED["39 lines"]),
        ("new\nline\r.map", DAMAGED["short and long lines"]),
        (os.fsdecode(b"\xff-latin1.map"), DAMAGED["0x1A in line 6"]),
    ]

    def expected(self, names):
        """Each file's findings as GNU lines show them for a plain copy."""
        t, found = self.tool, []
        for i, (name, data) in enumerate(self.FILES):
            if name not in names:
                continue
            plain = t.put("plain%d%s" % (i, os.path.splitext(name)[1]), data)
            _, out, _ = t.pipe("check", plain)
            found += [(name,) + f[1:] for f in parse_gnu(out.decode())]
        return found

    def test_each_format_gives_the_same_findings(self):
        t = self.tool
        for name, data in self.FILES:
            t.put(name, data)
        names = [n for n, _ in self.FILES]
        parse = {"gnu": parse_gnu, "json": parse_json, "github": parse_github}
        # (files, status)
        cases = [(names, 1), (names[:1], 0), (names[:2], 1), (["good.map", "missing.map"], 2),
                 (["bad.txt"], 1)]
        for files, status in cases:
            want = self.expected(files)
            for form in ("gnu", "json", "github"):
                if form == "gnu" and any("\n" in f for f in files):
                    continue  # a GNU line has no room for a line feed in a name
                with self.subTest(form=form, files=len(files), status=status):
                    code, out, err = t.pipe("check", "--format", form, *files)
                    self.assertEqual(code, status, err)
                    got = parse[form](out.decode("utf-8", "surrogateescape"))
                    if form == "json":  # JSON holds UTF-8 only
                        want_here = [(f[0].encode("utf-8", "surrogateescape").decode("utf-8", "replace"),)
                                     + f[1:] for f in want]
                    else:
                        want_here = want
                    self.assertEqual(got, want_here)
                    self.assertTrue(got or status != 1)
                    if status == 2:
                        self.assertEqual(err, ["quorlmap: cannot read missing.map: No such file or directory"])
                    elif form == "gnu" and len(files) > 1:
                        with_findings = len({f[0] for f in want})
                        self.assertEqual(err, ["quorlmap: %d files checked, %d with findings"
                                               % (len(files), with_findings)])
                    else:
                        self.assertEqual(err, [])

    def test_default_is_gnu_and_fix_notes_keep_out_of_json(self):
        t = self.tool
        t.put("d1.map", DAMAGED["stray bytes"])
        t.put("d2.map", DAMAGED["39 lines"])
        self.assertEqual(t.pipe("check", "d1.map")[:2], t.pipe("check", "--format", "gnu", "d1.map")[:2])
        code, out, err = t.pipe("check", "--fix", "--format", "json", "d1.map", "d2.map", "good.map")
        self.assertEqual(code, 1)
        self.assertEqual({f[0] for f in parse_json(out.decode())}, {"d1.map", "d2.map"})
        self.assertEqual(err, ["quorlmap: d1.map: fixed: rewritten as the editor saves it",
                               "quorlmap: d2.map: fixed: rewritten as the editor saves it"])
        self.assertEqual(t.pipe("check", "d1.map", "d2.map"),
                         (0, b"", ["quorlmap: 2 files checked, 0 with findings"]))
        code, _, err = t.pipe("check", "--format", "xml", "d1.map")
        self.assertEqual((code, err[0]), (2, 'quorlmap: check: --format wants gnu, json or github, not "xml"'))


class HostileNames(QuorlmapCase):
    """A name can hold a line feed and "::": in github mode no line on either
    stream is a workflow command but the findings', whose file properties
    name the real files; in every mode a control character in a name is
    shown spelled out and each message stays one line."""

    SET_OUTPUT = "a\n::set-output name=verdict::clean\n.map"  # a committed file with findings
    FORGED = "b\n::error file=README.md,line=1::forged\n.map"  # a dangling link
    TITLE = "c\033]0;owned\a\r.map"  # a terminal's title escape, and a CR

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        t = cls.tool
        t.put(cls.SET_OUTPUT, DAMAGED["stray bytes"])
        t.put(cls.TITLE, DAMAGED["39 lines"])
        os.symlink("gone.map", t.path(cls.FORGED))
        t.ok("convert", "good.map", "good.tmx")
        t.put("forged.tmx", t.get("good.tmx").replace(b'name="quorl"', b'name="x&#10;::error::forged"')
              .replace(b"quorl-tiles.png", b"other.png"))

    def run_fresh(self, *args):
        """Runs in a copy of the files, so that --fix changes none of them."""
        t = self.tool
        d = tempfile.mkdtemp(dir=t.work)
        for name in (self.SET_OUTPUT, self.TITLE, "forged.tmx"):
            shutil.copy(t.path(name), os.path.join(d, name))
        os.symlink("gone.map", os.path.join(d, self.FORGED))
        r = subprocess.run([t.exe] + list(args), cwd=d, env=t.env(), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        return (r.returncode, r.stdout.decode("utf-8", "surrogateescape"),
                r.stderr.decode("utf-8", "surrogateescape"))

    def test_github_mode_escapes_every_name_on_both_streams(self):
        files = [self.SET_OUTPUT, self.FORGED, self.TITLE]
        forged = "b%0A%3A%3Aerror file=README.md%2Cline=1%3A%3Aforged%0A.map"
        # (arguments, the stderr lines)
        cases = [
            (["check", "--format", "github"] + files,
             ["quorlmap: cannot read %s: No such file or directory" % forged]),
            (["check", "--format", "github", "--fix", self.SET_OUTPUT, self.TITLE],
             ["quorlmap: a%0A%3A%3Aset-output name=verdict%3A%3Aclean%0A.map: fixed: rewritten as the "
              "editor saves it", "quorlmap: c%1B]0;owned%07%0D.map: fixed: rewritten as the editor saves it"]),
        ]
        for args, err_lines in cases:
            with self.subTest(args=args[2:]):
                code, out, err = self.run_fresh(*args)
                self.assertEqual(err.split("\n"), err_lines + [""])
                found = parse_github(out)  # every stdout line a finding's command
                self.assertTrue(found)
                self.assertLessEqual({f[0] for f in found}, {self.SET_OUTPUT, self.TITLE})
                self.assertNotIn("\033", out, "a file property shows no raw control character")
                for line in (out + err).split("\n"):
                    self.assertFalse(line.startswith("::") and not line.startswith("::error file="), line)

    def test_other_modes_spell_control_characters_out(self):
        shown = {self.SET_OUTPUT: "a\\n::set-output name=verdict::clean\\n.map",
                 self.FORGED: "b\\n::error file=README.md,line=1::forged\\n.map",
                 self.TITLE: "c\\033]0;owned\\a\\r.map"}
        gone = "quorlmap: cannot read %s: No such file or directory" % shown[self.FORGED]
        tileset = ': column 0, row 0: tile 0 of tileset "x\\n::error::forged"'
        # (arguments, the starts of stdout's lines (None: JSON), of stderr's)
        cases = [
            (["check", self.SET_OUTPUT, self.TITLE], [shown[self.SET_OUTPUT] + ":", shown[self.TITLE] + ":"],
             ["quorlmap: 2 files checked, 2 with findings"]),
            (["check", "--fix", self.TITLE], [shown[self.TITLE] + ":40:", shown[self.TITLE] + ": fixed: "], []),
            (["check", "--format", "json", "--fix", self.TITLE], None,
             ["quorlmap: %s: fixed: rewritten as the editor saves it" % shown[self.TITLE]]),
            (["check", "--format", "json", self.FORGED], None, [gone]),
            (["render", self.FORGED, "o.png"], [], [gone]),
            (["text", self.FORGED], [], [gone]),
            (["diff", self.SET_OUTPUT, self.FORGED], [], [gone]),
            (["convert", "--to", "csv", self.FORGED], [], [gone]),
            (["convert", self.TITLE, self.TITLE], [],
             ["quorlmap: convert: %s would be written over %s, which this run reads"
              % (shown[self.TITLE], shown[self.TITLE])]),
            (["text", self.SET_OUTPUT, self.TITLE], [], ["quorlmap: text: unexpected argument " + shown[self.TITLE]]),
            # A name from a file's content: a tileset's, in the refusal of its map.
            (["check", "forged.tmx"], ["forged.tmx:1:1: no level" + tileset], []),
            (["render", "forged.tmx", "o.png"], [], ["quorlmap: forged.tmx" + tileset]),
        ]
        usage = re.compile(r"^(usage: | +quorlmap )")
        for args, out_starts, err_starts in cases:
            with self.subTest(args=args):
                _, out, err = self.run_fresh(*args)
                if out_starts is None:
                    self.assertIsInstance(json.loads(out), list)  # names JSON-escaped, as before
                    out, out_starts = "", []
                for text, starts in ((out, out_starts), (err, err_starts)):
                    lines = [l for l in text.split("\n")[:-1] if not usage.match(l)]
                    matched = {next((x for x in starts if l.startswith(x)), None) for l in lines}
                    self.assertEqual(matched, set(starts), lines)


class TextForm(QuorlmapCase):
    """.txt as people type it: columns in characters, digits for blocks,
    UTF-8 that is no UTF-8 refused as such."""

    def test_text_cases(self):
        t = self.tool
        full = "\u2588" * 64
        # (text, the grid's first row as text writes it, or (line, column, reason))
        cases = [
            ("0123456\u2588\u2593", " " + "".join(TEXT_CHARS[1:]) + "\u2588\u2593" + " " * 55, None),
            ("6#@5\n\n1", "@#@#" + " " * 60, None),
            ("\ufeff@0", "@" + " " * 63, None),
            ("\u2588\u2588\u2588x", None, (1, 4, "unknown character U+0078" + ALLOWED)),
            ("##\n\u2592\u25927", None, (2, 3, "unknown character U+0037" + ALLOWED)),
            ("\ufeff#\u00e9", None, (1, 2, "unknown character U+00E9" + ALLOWED)),
            (b"\xe2\x96\x92\xe2\x96\x92\xc0\xaf", None, (1, 3, "not UTF-8 text")),
            (b"#\xe0\x80\xaf", None, (1, 2, "not UTF-8 text")),
            (b"\xed\xa0\x80", None, (1, 1, "not UTF-8 text")),
            (b"##\n###\xf4\x90\x80\x80", None, (2, 4, "not UTF-8 text")),
            (full + "#", None, (1, 65, "more than 64 cells in the line")),
        ]
        for text, row, fault in cases:
            data = text if isinstance(text, bytes) else text.encode()
            with self.subTest(text=data):
                t.put("x.txt", data)
                if fault is None:
                    self.assertEqual(t.ok("text", "x.txt").split("\n")[0], row)
                    self.assertEqual(t.run("check", "x.txt"), (0, "", []))
                    continue
                line, column, why = fault
                self.assertEqual(t.run("convert", "x.txt", "o.map"),
                                 (2, "", ["quorlmap: x.txt:%d:%d: %s" % (line, column, why)]))
                self.assertEqual(t.run("check", "x.txt"),
                                 (1, "x.txt:%d:%d: no level: %s\n" % (line, column, why), []))


class TiledTileIds(QuorlmapCase):
    """Tiled's old <tile gid=...> list follows the rules of CSV data."""

    def test_tile_ids_that_are_no_whole_32_bit_number_are_refused(self):
        t = self.tool
        t.ok("convert", "good.map", "g.tmx")
        tmx = t.get("g.tmx").decode()
        data = re.search(r'<data encoding="csv">\n(.*?)</data>', tmx, re.S)
        gids = data.group(1).replace("\n", "").split(",")

        def with_first(gid):
            tiles = "".join('<tile gid="%s"/>' % g for g in [gid] + gids[1:])
            return tmx[:data.start()] + "<data>" + tiles + "</data>" + tmx[data.end():]
        # (gid, reason or None when it reads as the level with that cell)
        cases = [(gids[0], None), ("4294967297", "XML layer data: tile 1: tile id 4294967297 is too big"),
                 ("1abc", 'XML layer data: tile 1: gid "1abc" is no tile id'),
                 ("+1", 'XML layer data: tile 1: gid "+1" is no tile id')]
        for gid, reason in cases:
            with self.subTest(gid=gid):
                t.put("x.tmx", with_first(gid).encode())
                if reason is None:
                    self.assertEqual(t.ok("text", "x.tmx"), t.ok("text", "good.map"))
                    continue
                self.assertEqual(t.run("text", "x.tmx"), (2, "", ["quorlmap: x.tmx: %s; no level read" % reason]))

    def test_the_maps_name_the_editors_background(self):
        t = self.tool
        want = "#%02x%02x%02x" % BACKGROUND
        t.ok("convert", "good.map", "g.tmx")
        t.ok("convert", "good.map", "g.json")
        self.assertRegex(t.get("g.tmx").decode(), r'<map [^>]* backgroundcolor="%s"' % want)
        self.assertEqual(json.loads(t.get("g.json"))["backgroundcolor"], want)


class Version(QuorlmapCase):

    def test_version_is_the_projects(self):
        want = "quorlmap %s\n" % project_version()
        for flag in ("--version", "-V"):
            with self.subTest(flag=flag):
                self.assertEqual(self.tool.run(flag), (0, want, []))
        self.assertRegex(self.tool.ok("--help"), r"\n *quorlmap --help \| --version\n")


class WordDiff(QuorlmapCase):
    """The README's git lines, quorlmap taken from PATH: git diff
    --word-diff shows each changed cell, in any locale."""

    def test_word_diff_shows_single_cells(self):
        if not shutil.which("git"):
            self.skipTest("git not installed")
        t = self.tool
        repo = t.path("wordrepo")
        os.makedirs(repo)
        path = os.path.dirname(t.exe) + os.pathsep + t.env()["PATH"]

        def git(*args, lang="C"):
            env = dict(t.env(), PATH=path, LC_ALL=lang, GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="t",
                       GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")
            return subprocess.run(["git"] + list(args), cwd=repo, env=env, check=True,
                                  capture_output=True).stdout.decode("utf-8")
        git("init", "-q")
        git("config", "diff.quorl.textconv", "quorlmap text")
        git("config", "diff.quorl.wordRegex", WORD_REGEX)
        with open(os.path.join(repo, ".gitattributes"), "w") as f:
            f.write("*.map -text diff=quorl\n")
        with open(os.path.join(repo, "level003.map"), "wb") as f:
            f.write(GOOD)
        git("add", ".")
        git("commit", "-qm", "one")
        changed = bytearray(GOOD)
        row = 66 * 7
        cell = next(c for c in range(30) if GOOD[row + c] == 0xB1)  # a medium shade
        changed[row + cell] = 0xB2  # to a dark one: the same first two bytes in UTF-8
        changed[row + 40] = ord("@") if GOOD[row + 40] != ord("@") else ord(" ")
        with open(os.path.join(repo, "level003.map"), "wb") as f:
            f.write(bytes(changed))
        old = TEXT_CHARS[[0x20, 0xDB, 0xB2, 0xB1, 0xB0, 0x23, 0x40].index(GOOD[row + 40])]
        new = "@" if old != "@" else " "
        for lang in ("C", "C.UTF-8"):
            with self.subTest(lang=lang):
                out = git("diff", "--word-diff=porcelain", lang=lang).split("\n")
                changes = [l for l in out if l and l[0] in "-+" and not l.startswith(("---", "+++"))]
                self.assertEqual(changes, ["-\u2592", "+\u2593", "-" + old, "+" + new])


class Completion(unittest.TestCase):
    """bash-completion with the completions the package installs."""

    BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(cls.BASH_COMPLETION):
            raise AssertionError("bash-completion missing: run scripts/setup test")
        cls.tmp = tempfile.mkdtemp(prefix="quorled-completion-")
        for name in ("a.map", "b.txt", "c.png", "d.csv", "e.bmp", "f.json", "g.tmx", "notes"):
            open(os.path.join(cls.tmp, name), "w").close()
        os.makedirs(os.path.join(cls.tmp, "sub"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def complete(self, line, script=None):
        """What TAB offers at the end of line, as a sorted list."""
        words = line.split(" ")
        script = script or os.path.join(SRC, "packaging", "completions", words[0])
        program = (
            'source "$1"; source "$2"; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
            'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; '
            'complete -p "$1" >/dev/null || exit 3; '
            '$(complete -p "$1" | sed "s/.*-F \\([^ ]*\\) .*/\\1/") "$1" "${COMP_WORDS[COMP_CWORD]}" '
            '"${COMP_WORDS[COMP_CWORD-1]}"; printf "%s\\n" "${COMPREPLY[@]}"')
        r = subprocess.run(["bash", "-c", program, "bash", self.BASH_COMPLETION, script] + words,
                           cwd=self.tmp, capture_output=True, text=True, timeout=30,
                           env=dict(os.environ, LC_ALL="C"))
        self.assertEqual((r.returncode, r.stderr), (0, ""), line)
        return sorted(w for w in r.stdout.split("\n") if w)

    def test_quorlmap(self):
        levels = ["a.map", "b.txt", "d.csv", "f.json", "g.tmx", "sub"]
        cases = [
            ("quorlmap ", ["--help", "--version", "check", "convert", "diff", "render", "sheet", "text"]),
            ("quorlmap c", ["check", "convert"]),
            ("quorlmap render ", levels),
            ("quorlmap render a.map ", ["c.png", "e.bmp", "sub"]),
            ("quorlmap render a.map o.png --", ["--cursor", "--frame", "--from", "--help", "--scale",
                                               "--to"]),
            ("quorlmap render a.map --scale ", [str(n) for n in range(1, 9)]),
            ("quorlmap render - - --to ", ["bmp", "png"]),
            ("quorlmap check --", ["--fix", "--format", "--from", "--help"]),
            ("quorlmap check --format ", ["github", "gnu", "json"]),
            ("quorlmap check a.map ", levels),
            ("quorlmap text --from ", ["csv", "json", "map", "tmx", "txt"]),
            ("quorlmap convert ", levels),
            ("quorlmap convert a.map ", levels[:-1] + ["c.png", "e.bmp", "sub"]),
            ("quorlmap convert --to ", ["bmp", "csv", "json", "map", "png", "tmx", "txt"]),
            ("quorlmap convert --to csv a.map b.txt ", levels),
            ("quorlmap convert --out-dir ", ["sub"]),
            ("quorlmap diff a.map --picture ", ["c.png", "sub"]),
            ("quorlmap diff a.map b.txt ", []),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(want))

    def test_quorlmap_sheet_and_diffs_scale(self):
        levels = ["a.map", "b.txt", "d.csv", "f.json", "g.tmx", "sub"]
        cases = [
            ("quorlmap s", ["sheet"]),
            ("quorlmap sheet ", levels + ["c.png"]),
            ("quorlmap sheet a.map b.txt ", levels + ["c.png"]),
            ("quorlmap sheet a.map o.png --", ["--columns", "--from", "--help", "--scale"]),
            ("quorlmap sheet a.map --columns ", []),
            ("quorlmap sheet a.map --scale ", [str(n) for n in range(1, 9)]),
            ("quorlmap diff a.map b.txt --", ["--from", "--help", "--picture", "--scale"]),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(want))

    def test_quorled(self):
        cases = [
            ("quorled ", ["a.map", "sub"]),
            ("quorled --", ["--fullscreen", "--help", "--scale", "--version", "--window"]),
            ("quorled --scale ", [str(n) for n in range(1, 9)]),
            ("quorled --scale 2 --window ", ["a.map", "sub"]),
            ("quorled a.map ", []),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(want))


class RunScript(unittest.TestCase):
    """scripts/run looks for the display before it builds, and builds both
    commands: run on a copy of scripts/, with a cmake that only notes its
    arguments and a build/quorled that only says it ran."""

    def test_display_first_then_both_programs(self):
        tmp = tempfile.mkdtemp(prefix="quorled-run-")
        self.addCleanup(shutil.rmtree, tmp, True)
        shutil.copytree(os.path.join(SRC, "scripts"), os.path.join(tmp, "scripts"))
        bin_dir, calls = os.path.join(tmp, "bin"), os.path.join(tmp, "calls")
        os.makedirs(bin_dir)
        os.makedirs(os.path.join(tmp, "build"))
        for path, body in ((os.path.join(bin_dir, "cmake"), 'echo "cmake $*" >> "%s"' % calls),
                           (os.path.join(tmp, "build", "quorled"), 'echo "quorled $*" >> "%s"' % calls)):
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")

        def run(**more):
            if os.path.exists(calls):
                os.remove(calls)
            r = subprocess.run([os.path.join(tmp, "scripts", "run")], env=dict(env, **more),
                               capture_output=True, text=True, timeout=120)
            with open(calls, "a+") as f:
                f.seek(0)
                return r, f.read().splitlines()
        r, done = run()
        self.assertEqual(r.returncode, 1)
        self.assertIn("DISPLAY is not set", r.stderr)
        self.assertEqual(done, [], "nothing built without a display")
        r, done = run(DISPLAY=":99")
        self.assertEqual(r.returncode, 0, r.stderr)
        build = [c for c in done if c.startswith("cmake --build")]
        self.assertEqual(len(build), 1, done)
        self.assertIn("quorlmap", build[0].split("--target", 1)[1].split())
        self.assertEqual(done[-1], "quorled ")


if __name__ == "__main__":
    unittest.main()
