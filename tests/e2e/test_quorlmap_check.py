"""quorlmap check for CI: the same findings as GNU lines, JSON and GitHub
workflow commands, whatever the names, and hostile names on both streams of
every command: no forged workflow command, no raw control character."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from test_quorlmap import DAMAGED, GOOD, QuorlmapCase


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

if __name__ == "__main__":
    unittest.main()
