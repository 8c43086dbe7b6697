"""quorlmap text and the .txt form: text as people type it, and git's word
diff through quorlmap text as its textconv, a cell a word in any locale."""

import os
import shutil
import subprocess
import unittest

from test_quorlmap import ALLOWED, GOOD, TEXT_CHARS, QuorlmapCase

# The word regex the README gives git: one cell a word, in any locale.
WORD_REGEX = "\u2588|\u2593|\u2592|\u2591|\u00b7|[ #@]"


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

if __name__ == "__main__":
    unittest.main()
