"""The installed programs: `cmake --install` into a staging prefix (or, with
QUORLED_INSTALLED_PREFIX, an install already made there, such as the
package's /usr): no quorl/ beside the programs, resources from the installed
data folder, the level and screenshots in the user's own folder, and the
desktop entry, icons, metainfo and manual pages that come with them."""

import glob
import gzip
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from editor import Editor, EditorTestCase
from mapfile import BLOCK_CHARS, MAP_FILE, map_bytes
from screen import BMP_SIZE, FRAME_SHOT, TITLE_SHOT
from sound import AlsaSink
from tiled import Rgba, Tiled
from wait import wait_until

BUILD_DIR = os.environ.get("QUORLED_BUILD_DIR", "")
CMAKE = os.environ.get("QUORLED_CMAKE", "cmake")
INSTALLED_PREFIX = os.environ.get("QUORLED_INSTALLED_PREFIX", "")

# The home folder comes from the user database, so the test gives the
# program a database of its own; nss_wrapper answers getpwuid from a file.
NSS_WRAPPER = (glob.glob("/usr/lib/*/libnss_wrapper.so") + ["libnss_wrapper.so (libnss-wrapper)"])[0]
USER_DIR = os.path.join(".local", "share", "quorled")
RES_DIR = os.path.join("share", "games", "quorled")
P, KEY_L = 33, 12  # the X keycode of P's place, Allegro's number of the L key
METAINFO = "io.github.quorled.quorled.metainfo.xml"
DESKTOP_ENTRY = "io.github.quorled.quorled.desktop"  # named by the AppStream id
LEVEL_TYPE = "application/x-quorl-level"
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
SRC = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def need(path_or_tool):
    if not (os.path.exists(path_or_tool) or shutil.which(path_or_tool)):
        raise AssertionError(path_or_tool + " missing: run scripts/setup test")


def staging_install(prefix):
    """cmake --install of the build tree into prefix."""
    if not BUILD_DIR:
        raise unittest.SkipTest("QUORLED_BUILD_DIR not set")
    r = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise AssertionError("cmake --install failed: " + r.stdout.decode("utf-8", "replace"))


def project_version():
    """project(VERSION) of the build tree, as CMake cached it."""
    if not BUILD_DIR:
        raise unittest.SkipTest("QUORLED_BUILD_DIR not set")
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", f.read(), re.M).group(1)


def tree_state(*tops):
    """Every path below the folders tops with its kind, size, mode and
    modification time."""
    state = {}
    for top in tops:
        for dirpath, dirs, files in os.walk(top):
            for name in dirs + files:
                p = os.path.join(dirpath, name)
                st = os.lstat(p)
                state[p] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mode, st.st_mtime_ns)
    return state


def run(args, cwd=None, env=None):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd,
                          env=dict(env or os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))


def desktop_env(prefix, private, env=None):
    """env (os.environ by default) as a desktop session under which GLib
    sees the install at prefix: its games/ on the PATH, its share/ among
    XDG_DATA_DIRS (a staging tree's MIME and desktop databases made as
    Debian's triggers make the system's), and a user's own data and settings
    folders that are private (empty) folders."""
    need("gio")
    share = os.path.join(prefix, "share")
    if not INSTALLED_PREFIX:
        for tool, folder in (("update-mime-database", "mime"), ("update-desktop-database", "applications")):
            need(tool)
            r = run([tool, os.path.join(share, folder)])
            if r.returncode != 0:
                raise AssertionError("%s: %s" % (tool, r.stderr.decode()))
    dirs = [share] + [d for d in ("/usr/local/share", "/usr/share") if d != share]
    user = {name: os.path.join(private, name) for name in ("data", "config")}
    for d in user.values():
        os.makedirs(d, exist_ok=True)
    env = dict(env or os.environ)
    env.update({"PATH": os.path.join(prefix, "games") + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                "XDG_DATA_DIRS": ":".join(dirs), "XDG_DATA_HOME": user["data"],
                "XDG_CONFIG_HOME": user["config"]})
    return env


def content_type(path, env):
    """The type GLib gives the file at path, as a file manager shows it."""
    r = run(["gio", "info", "-a", "standard::content-type", path], env=env)
    found = re.search(r"standard::content-type: (\S+)", r.stdout.decode())
    if r.returncode != 0 or not found:
        raise AssertionError("gio info %s: %s" % (path, (r.stdout + r.stderr).decode()))
    return found.group(1)


def processes_of(exe):
    """Ids of the running processes whose program file is exe."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.path.realpath(os.readlink("/proc/%s/exe" % pid)) == os.path.realpath(exe):
                found.append(int(pid))
        except OSError:
            pass
    return found


def markdown_links(text):
    """The relative targets of text's Markdown links, without their anchors."""
    return [t for t in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text) if not re.match(r"\w+:", t)]


class InstalledEditor(Editor):
    """An Editor run from an install tree, with a user database whose entry
    for this user names `home`, and a different $HOME (`decoy`) that must stay
    untouched: it only holds the .asoundrc that captures the sound."""

    def prepare(self, data_overrides=None, remove=()):
        self.tmp = tempfile.mkdtemp(prefix="quorled-e2e-inst-")
        self.prefix = INSTALLED_PREFIX or os.path.join(self.tmp, "usr")
        if not INSTALLED_PREFIX:
            staging_install(self.prefix)
        self.exe = os.path.join(self.prefix, "games", "quorled")
        self.work_dir = os.path.dirname(self.exe)
        self.home = os.path.join(self.tmp, "home")
        self.decoy = os.path.join(self.tmp, "env-home")
        self.data_dir = os.path.join(self.home, USER_DIR)
        self.audio_path = os.path.join(self.tmp, "audio.raw")
        os.makedirs(self.home)
        os.chmod(self.home, 0o755)  # whatever the umask: a group-writable home is refused
        os.makedirs(self.decoy)
        self.sink = AlsaSink(self.decoy, self.audio_path)
        self.passwd = os.path.join(self.tmp, "passwd")
        self.group = os.path.join(self.tmp, "group")
        with open(self.passwd, "w") as f:
            f.write("tester:x:%d:%d:tester:%s:/bin/sh\n" % (os.getuid(), os.getgid(), self.home))
        with open(self.group, "w") as f:
            f.write("tester:x:%d:\n" % os.getgid())
        return self

    def install_state(self):
        """The whole staging tree as it is; of a system's prefix, the
        program's folder and the installed data folder."""
        if not INSTALLED_PREFIX:
            return tree_state(self.prefix)
        return tree_state(self.work_dir, os.path.join(self.prefix, RES_DIR))

    def environment(self, display=True, env_extra=None):
        env = super().environment(display, env_extra)
        env.update({"HOME": self.decoy, "LD_PRELOAD": NSS_WRAPPER,
                    "NSS_WRAPPER_PASSWD": self.passwd, "NSS_WRAPPER_GROUP": self.group})
        return env


class InstalledEditing(EditorTestCase):

    @classmethod
    def setUpClass(cls):
        need(NSS_WRAPPER)
        super().setUpClass()

    def installed_editor(self):
        ed = InstalledEditor(self.xserver)
        self.addCleanup(ed.stop)
        return ed.prepare()

    def test_level_and_screenshots_live_in_the_users_folder_and_the_tree_stays_as_installed(self):
        ed = self.installed_editor()
        self.assertFalse(os.path.exists(os.path.join(ed.work_dir, "quorl")))
        before = ed.install_state()
        ed.spawn()
        ed.wait_title()
        self.assertEqual(stat.S_IMODE(os.stat(ed.data_dir).st_mode), 0o700)
        ed.leave_title()
        ed.act("3")
        self.assertEqual(ed.save(), map_bytes({(0, 0): 3}))
        placed = ed.shot()
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(sorted(os.listdir(ed.data_dir)), sorted([MAP_FILE, TITLE_SHOT, FRAME_SHOT]))
        self.assertEqual(os.path.getsize(ed.path(TITLE_SHOT)), BMP_SIZE)
        self.assertEqual(ed.install_state(), before, "the install tree changed")
        self.assertEqual(os.listdir(ed.decoy), [".asoundrc"], "$HOME was used")
        self.assertEqual(ed.quorled_lines(), [])

        # A second start finds the folder and L reads the level back.
        ed.stop(keep_files=True)
        ed.spawn()
        ed.wait_title()
        ed.leave_title()
        ed.load()
        self.assertEqual(ed.shot().mismatches(placed, 0, 0, 639, 479)[0], 0,
                         "the level read back differs from the one saved")
        self.assertEqual(ed.quit(), 0)

    def test_allegro_cfg_in_the_users_folder_is_read_and_the_home_folders_are_not(self):
        # No user can write beside /usr/games/quorled: the user folder is
        # where an installed editor is told to run in a window.
        ed = self.installed_editor()
        os.makedirs(ed.data_dir, 0o700)
        with open(os.path.join(ed.data_dir, "allegro.cfg"), "wb") as f:
            f.write(b"[graphics]\ngfx_card = XWIN\n\n[xkeymap]\nkeycode%d = %d\n" % (P, KEY_L))
        for home in (ed.home, ed.decoy):
            with open(os.path.join(home, ".allegrorc"), "wb") as f:
                f.write(b"[graphics]\ngfx_card = XDGA2\n")
        ed.spawn()
        ed.wait_title()
        self.assertTrue(ed.windowed(), "no window with gfx_card = XWIN in the user folder")
        ed.leave_title()
        ed.load(map_bytes({(0, 0): 2}), key=P)
        self.assertEqual(ed.save()[0], BLOCK_CHARS[2], "P did not load as the settings say")
        self.assertEqual(ed.quit(), 0)
        self.assertEqual(ed.stderr_text(), "")

    def test_a_user_folder_other_users_could_change_stops_the_start_naming_it(self):
        # Another user could put a link there in place of the level, which S
        # would then write through: the start is refused, nothing is written.
        def chmod(rel, mode):
            return lambda ed: os.chmod(os.path.join(ed.home, rel), mode)

        def others(ed):
            os.chown(ed.data_dir, 65534, 65534)

        def relative_home(ed):
            with open(ed.passwd, "w") as f:
                f.write("tester:x:%d:%d:tester:home:/bin/sh\n" % (os.getuid(), os.getgid()))

        # (case, change made to a private user folder, words of the line)
        cases = [("group-writable", chmod(USER_DIR, 0o770), "writable by its group (mode 0770)"),
                 ("world-writable", chmod(USER_DIR, 0o777), "writable by every user (mode 0777)"),
                 ("a parent world-writable", chmod(os.path.join(".local", "share"), 0o777),
                  "above it is writable by every user"),
                 ("the home folder group-writable", chmod("", 0o775), "above it is writable by its group"),
                 ("not an absolute home folder", relative_home, '"home" of the user database')]
        if os.geteuid() == 0:
            cases.append(("another user's", others, "belongs to another user (uid 65534)"))
        for case, change, words in cases:
            with self.subTest(case):
                ed = self.installed_editor()
                os.makedirs(ed.data_dir, 0o700)
                victim = os.path.join(ed.tmp, "victim")
                with open(victim, "wb") as f:
                    f.write(b"the victim's file\n")
                os.symlink(victim, ed.path(MAP_FILE))
                change(ed)
                ed.spawn()
                self.assertEqual(ed.wait_exit(10), 1, ed.stderr_text())
                lines = ed.quorled_lines()
                self.assertEqual(len(lines), 1, ed.stderr_text())
                self.assertIn(words, lines[0])
                if case != "not an absolute home folder":
                    self.assertIn("refusing the user folder %s/" % ed.data_dir, lines[0])
                self.assertEqual(sorted(os.listdir(ed.data_dir)), [MAP_FILE])
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"the victim's file\n")
                self.assertIsNone(ed.window())
                os.chmod(ed.home, 0o755)
                ed.stop()

    def test_a_user_folder_that_cannot_be_made_stops_the_start_naming_it(self):
        ed = self.installed_editor()
        with open(os.path.join(ed.home, ".local"), "w"):
            pass
        ed.spawn()
        self.assertEqual(ed.wait_exit(10), 1, ed.stderr_text())
        lines = ed.quorled_lines()
        self.assertEqual(len(lines), 1, ed.stderr_text())
        self.assertIn(ed.data_dir, lines[0])
        self.assertIsNone(ed.window())


    def test_glib_launches_the_menu_entry_and_opens_a_level_file_with_it(self):
        # The menu's way (gio launch of the entry, as GLib-based menus and
        # gtk-launch start it) and a file manager's (gio open of a level: its
        # type, then the entry that takes the type).
        ed = self.installed_editor()
        level = os.path.join(ed.tmp, "castle.map")
        with open(level, "wb") as f:
            f.write(map_bytes({(0, 0): 1, (63, 39): 6}))
        env = desktop_env(ed.prefix, os.path.join(ed.tmp, "user"), ed.environment())
        entry = os.path.join(ed.prefix, "share", "applications", DESKTOP_ENTRY)
        with open(entry) as f:
            startup_wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)

        def editors():
            return processes_of(ed.exe)

        def end_editors():
            for pid in editors():
                os.kill(pid, signal.SIGKILL)
        self.addCleanup(end_editors)
        for how, command in (("gio launch", ["gio", "launch", entry, level]), ("gio open", ["gio", "open", level])):
            with self.subTest(how):
                # Into a file: the editor it starts holds what gio writes to.
                with tempfile.TemporaryFile() as out:
                    code = subprocess.call(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                           stderr=subprocess.STDOUT, timeout=30)
                    out.seek(0)
                    self.assertEqual((code, out.read().decode()), (0, ""))
                wait_until(lambda: ed.title() == "Quorl Editor - castle.map", 10,
                           what="the editor's window on castle.map (title %r)" % ed.title())
                # The launcher knows the window it started by the entry's StartupWMClass.
                wm_class = ed.x.property(ed.window(), "WM_CLASS")[2].split(b"\0")[0].decode()
                self.assertEqual(wm_class, startup_wm_class)
                pids = editors()
                self.assertEqual(len(pids), 1, pids)
                os.kill(pids[0], signal.SIGTERM)
                wait_until(lambda: not editors() and ed.window() is None, 10, what="the editor to leave")


class InstalledFiles(unittest.TestCase):
    """What the install puts beside the programs for desktops and readers."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quorled-e2e-files-")
        cls.prefix = INSTALLED_PREFIX or os.path.join(cls.tmp, "usr")
        if not INSTALLED_PREFIX:
            staging_install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def at(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_desktop_entry_validates_and_names_the_installed_program_and_icon(self):
        need("desktop-file-validate")
        entry = self.at("share", "applications", DESKTOP_ENTRY)
        r = run(["desktop-file-validate", entry])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))
        with open(entry) as f:
            keys = dict(l.rstrip("\n").split("=", 1) for l in f if "=" in l)
        self.assertTrue(os.access(self.at("games", keys["Exec"].split()[0]), os.X_OK))
        self.assertEqual(keys["Exec"].split()[1:], ["%f"], "a file manager hands it a level")
        self.assertIn("Game", keys["Categories"].split(";"))
        self.assertTrue(os.path.isfile(self.at("share", "icons", "hicolor", "48x48", "apps",
                                               keys["Icon"] + ".png")))

    def test_icons_are_pngs_of_the_size_their_folder_names(self):
        hicolor = self.at("share", "icons", "hicolor")
        sizes = sorted(s for s in os.listdir(hicolor)
                       if os.path.exists(os.path.join(hicolor, s, "apps", "quorled.png")))
        self.assertTrue({"48x48", "256x256"} <= set(sizes), sizes)
        for size in sizes:
            with self.subTest(size=size):
                with open(os.path.join(hicolor, size, "apps", "quorled.png"), "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual("%dx%d" % struct.unpack(">II", head[16:24]), size)

    def test_metainfo_validates_and_is_named_by_its_id(self):
        need("appstreamcli")
        # --no-net: the screenshot's address is not fetched.
        r = run(["appstreamcli", "validate", "--no-net", "--pedantic", self.at("share", "metainfo", METAINFO)])
        findings = [l for l in r.stdout.decode().splitlines() if re.match(r"[EWIP]: ", l)]
        self.assertEqual((r.returncode, findings), (0, []), r.stdout.decode())
        component = ET.parse(self.at("share", "metainfo", METAINFO)).getroot()
        self.assertEqual(component.find("id").text + ".metainfo.xml", METAINFO)
        home = component.find("url[@type='homepage']").text
        self.assertRegex(home, r"^https://github\.com/([^/]+)/([^/]+)$")
        owner, repo = home.split("/")[3:5]
        self.assertEqual(component.find("id").text, "io.github.%s.%s" % (owner, repo))
        shot = component.find("screenshots/screenshot[@type='default']/image").text
        self.assertEqual(shot, "https://raw.githubusercontent.com/%s/%s/main/docs/screenshot.png" % (owner, repo))
        self.assertTrue(os.path.isfile(os.path.join(SRC, "docs", "screenshot.png")), "the README's screenshot")

    def test_manual_pages_render_without_warnings_and_quorlmap_s_lists_every_command(self):
        need("man")
        pages = {}
        for section, name in (("6", "quorled"), ("1", "quorlmap")):
            with self.subTest(page=name):
                page = self.at("share", "man", "man" + section, "%s.%s.gz" % (name, section))
                r = run(["man", "--warnings", "-E", "UTF-8", "-l", page])
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr.decode(), "")
                pages[name] = r.stdout.decode()
                self.assertIn("NAME", pages[name])
        usage = run([self.at("bin", "quorlmap"), "--help"]).stdout.decode()
        commands = re.findall(r"^(?:usage:)? *quorlmap (\w+)", usage, re.M)
        self.assertEqual(len(commands), 6, usage)
        for c in commands:
            self.assertRegex(pages["quorlmap"], r"\n {7}%s " % c, "quorlmap.1 lacks " + c)

    def test_the_installed_tiled_extension_installs_and_cuts_the_strip_quorlmap_writes(self):
        tiled = Tiled(self.at(RES_DIR, "tiled", "install-tiled-extension"))
        self.addCleanup(tiled.remove)
        for name, installed in (("quorl-map.js", self.at(RES_DIR, "tiled", "quorl-map.js")),
                                ("quorl-sprites.pcx", self.at(RES_DIR, "HISprite.pcx"))):
            with open(os.path.join(tiled.extensions, name), "rb") as a, open(installed, "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        # A level with no sheet beside it: the strip comes from the copy.
        folders = [os.path.join(tiled.tmp, d) for d in ("by-tiled", "by-quorlmap")]
        for folder in folders:
            os.makedirs(folder)
            with open(os.path.join(folder, MAP_FILE), "wb") as f:
                f.write(map_bytes({(1, 1): 2}))
        r = tiled.export("tmx", os.path.join(folders[0], MAP_FILE), os.path.join(folders[0], "l.tmx"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run([self.at("bin", "quorlmap"), "convert", os.path.join(folders[1], MAP_FILE),
                 os.path.join(folders[1], "l.tmx")])
        self.assertEqual(r.returncode, 0, r.stderr)
        by_tiled, by_quorlmap = (Rgba(os.path.join(f, "quorl-tiles.png")) for f in folders)
        self.assertEqual((by_tiled.width, by_tiled.height, by_tiled.px),
                         (by_quorlmap.width, by_quorlmap.height, by_quorlmap.px))

    def test_a_level_file_is_its_own_type_by_its_content_and_other_map_files_stay_text(self):
        env = desktop_env(self.prefix, os.path.join(self.tmp, "user"))
        level = map_bytes({(0, 0): 1, (10, 5): 2, (63, 39): 6})
        linker_map = (b"Archive member included to satisfy reference by file (symbol)\n\n"
                      b"/usr/lib/libc.a(printf.o)  main.o (printf)\n")
        # (case, file name, content, the type GLib gives it)
        cases = [("a level the editor saved", "level003.map", level, LEVEL_TYPE),
                 ("an empty level", "empty.map", map_bytes({}), LEVEL_TYPE),
                 ("a level by a name without an ending", "castle", level, LEVEL_TYPE),
                 ("a linker's map file", "prog.map", linker_map, "text/plain"),
                 ("text in lines of 64 with CR LF", "wide.map", (b"A" * 64 + b"\r\n") * 40, "text/plain")]
        folder = os.path.join(self.tmp, "files")
        os.makedirs(folder)
        for case, name, data, want in cases:
            with self.subTest(case):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(content_type(path, env), want)
        r = run(["gio", "mime", LEVEL_TYPE], env=env)
        self.assertIn("Registered applications:\n\t%s\n" % DESKTOP_ENTRY, r.stdout.decode())

    def test_the_metainfo_launches_the_installed_menu_entry(self):
        component = ET.parse(self.at("share", "metainfo", METAINFO)).getroot()
        launchable = component.find("launchable[@type='desktop-id']").text
        self.assertTrue(os.path.isfile(self.at("share", "applications", launchable)), launchable)

    def test_the_readme_and_its_documents_link_to_files_installed_beside_them(self):
        doc = self.at("share", "doc", "quorled")
        with gzip.open(os.path.join(doc, "README.md.gz"), "rt") as f:
            pages = {"README.md": f.read()}
        for page in glob.glob(os.path.join(doc, "docs", "*.md")):
            with open(page) as f:
                pages[os.path.relpath(page, doc)] = f.read()
        self.assertIn("docs/tiled.md", pages)
        for page, text in pages.items():
            for target in markdown_links(text):
                with self.subTest(page=page, link=target):
                    self.assertTrue(os.path.isfile(os.path.join(doc, os.path.dirname(page), target)))

    def test_the_tiled_extension_installer_on_the_path_ships_the_pictures_the_extension_draws(self):
        tiled = Tiled(self.at("bin", "quorled-tiled-extension"))
        self.addCleanup(tiled.remove)
        # A level with a byte that is no block: both tilesets, both pictures.
        level = os.path.join(tiled.tmp, MAP_FILE)
        with open(level, "wb") as f:
            f.write(b"A" + map_bytes({})[1:])
        r = tiled.export("tmx", level, os.path.join(tiled.tmp, "l.tmx"))
        self.assertEqual(r.returncode, 0, r.stderr)
        for png in ("quorl-tiles.png", "quorl-bytes.png"):
            with self.subTest(png):
                shipped, drawn = Rgba(os.path.join(tiled.extensions, png)), Rgba(os.path.join(tiled.tmp, png))
                self.assertEqual((shipped.width, shipped.height, shipped.px), (drawn.width, drawn.height, drawn.px))
        need("man")
        page = self.at("share", "man", "man1", "quorled-tiled-extension.1.gz")
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", page])
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        r = run(["man", "-E", "UTF-8", "-l", self.at("share", "man", "man6", "quorled.6.gz")])
        self.assertIn("quorled-tiled-extension(1)", r.stdout.decode())

    def test_every_installed_file_that_names_the_version_names_the_projects(self):
        # The manual pages and the metainfo are filled in from project(VERSION);
        # the Debian change log is written by hand and easily left behind.
        found = {}
        with gzip.open(self.at("share", "doc", "quorled", "changelog.gz"), "rt") as f:
            found["changelog"] = re.match(r"quorled \(([^)]*)\)", f.readline()).group(1)
        for section, name in (("6", "quorled"), ("1", "quorlmap")):
            with gzip.open(self.at("share", "man", "man" + section, "%s.%s.gz" % (name, section)),
                           "rt") as f:
                found[name + "." + section] = re.search(r'^\.TH (?:\S+ ){3}"quorled ([^"]*)"',
                                                        f.read(), re.M).group(1)
        releases = ET.parse(self.at("share", "metainfo", METAINFO)).find("releases")
        found["metainfo"] = releases[0].get("version")
        found["quorlmap --version"] = run([self.at("bin", "quorlmap"), "--version"]).stdout.decode()[9:-1]
        if INSTALLED_PREFIX:
            found["package"] = run(["dpkg-query", "-W", "-f=${Version}", "quorled"]).stdout.decode()
        version = project_version()
        self.assertEqual(found, dict.fromkeys(found, version))


    def test_the_readme_comes_with_the_documentation(self):
        with gzip.open(self.at("share", "doc", "quorled", "README.md.gz"), "rb") as f, \
                open(os.path.join(SRC, "README.md"), "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_bash_completion_finds_both_commands_where_they_are_installed(self):
        need(BASH_COMPLETION)
        share = self.at("share")
        for command, line, want in (("quorlmap", "quorlmap check --format ", "github gnu json"),
                                    ("quorled", "quorled --scale ", "1 2 3 4 5 6 7 8")):
            with self.subTest(command=command):
                self.assertTrue(os.path.isfile(os.path.join(share, "bash-completion", "completions", command)))
                # bash-completion loads a command's completion on first use, from the
                # completions folder below each of XDG_DATA_DIRS (/usr/share by default).
                program = ('source "$1"; _completion_loader "$2"; COMP_WORDS=($3 ""); '
                           'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$3 "; COMP_POINT=${#COMP_LINE}; '
                           'f=$(complete -p "$2" | sed "s/.*-F \\([^ ]*\\) .*/\\1/"); '
                           '"$f" "$2" "" "${COMP_WORDS[COMP_CWORD-1]}"; echo "${COMPREPLY[*]}"')
                r = subprocess.run(["bash", "-c", program, "bash", BASH_COMPLETION, command, line.strip()],
                                   capture_output=True, text=True, timeout=30,
                                   env=dict(os.environ, XDG_DATA_DIRS=share, LC_ALL="C"))
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertEqual(" ".join(sorted(r.stdout.split())), want)


class InstalledQuorlmap(unittest.TestCase):
    """quorlmap finds its resources as the editor does."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quorled-e2e-qmap-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.prefix = os.path.join(self.tmp, "usr")
        staging_install(self.prefix)
        self.level = os.path.join(self.tmp, MAP_FILE)
        with open(self.level, "wb") as f:
            f.write(map_bytes({(1, 1): 2}))

    def render(self):
        out = os.path.join(self.tmp, "level.png")
        r = run([os.path.join(self.prefix, "bin", "quorlmap"), "render", self.level, out],
                cwd=self.tmp)
        return r, out

    def test_the_installed_resources_are_read_and_a_missing_one_is_named(self):
        r, out = self.render()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.getsize(out) > 0)
        sheet = os.path.join(self.prefix, RES_DIR, "HISprite.pcx")
        os.remove(sheet)
        os.remove(out)
        r, out = self.render()
        self.assertEqual(r.returncode, 2)
        self.assertIn(sheet, r.stderr.decode())
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
