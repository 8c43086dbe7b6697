"""quorlmap where pipelines, shells and people meet it across its commands:
- for the standard input and output, --version, bash completion of both
programs, and scripts/run.

Every command through a pipe is compared with the same command on named
files, which test_quorlmap checks against the editor itself.

Environment: QUORLMAP_BIN, QUORLED_RES_DIR, QUORLED_BUILD_DIR (the version).
"""

import os
import pty
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from test_quorlmap import ALLOWED, DAMAGED, GOOD, OTHER, QuorlmapCase

SRC = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("QUORLED_BUILD_DIR", "")
MiB = 1 << 20
FORMS = ("map", "txt", "csv", "tmx", "json", "png", "bmp")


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


class Version(QuorlmapCase):

    def test_version_is_the_projects(self):
        want = "quorlmap %s\n" % project_version()
        for flag in ("--version", "-V"):
            with self.subTest(flag=flag):
                self.assertEqual(self.tool.run(flag), (0, want, []))
        self.assertRegex(self.tool.ok("--help"), r"\n *quorlmap --help \| --version\n")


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
