// The data folders: quorl/ beside the program (portable), or the installed
// resource folder and the user's own folder below the home folder.
#include "sys_path.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/child.h"
#include "support/file_bytes.h"
#include "support/headless_allegro.h"
#include "support/temp_files.h"

namespace {

std::string res_at(const char *name)
{
    char buf[SYS_PATH_SIZE];
    sys_res_path(buf, sizeof buf, name);
    return buf;
}

std::string data_at(const char *name)
{
    char buf[SYS_PATH_SIZE];
    sys_data_path(buf, sizeof buf, name);
    return buf;
}

int mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// A temp folder to lay trees in; the folders in force put back after.
class DataFolders : public ::testing::Test {
  protected:
    std::string root, saved_res, saved_data;

    void SetUp() override
    {
        start_allegro();
        saved_res = res_at("");
        saved_data = data_at("");
        root = make_temp_dir("path");
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override
    {
        sys_set_data_dir(saved_res.c_str());
        if (saved_data != saved_res) ADD_FAILURE() << "a test started on split folders";
        remove_temp_dir(root);
    }
    void make_dir(const std::string &rel) { ASSERT_EQ(mkdir((root + rel).c_str(), 0755), 0) << rel; }
    void make_file(const std::string &rel) { write_file(root + rel, ""); }
};

TEST_F(DataFolders, ASetFolderGetsOneSlashBeforeTheName)
{
    for (const char *dir : {"/tmp/x", "/tmp/x/"}) {
        SCOPED_TRACE(dir);
        sys_set_data_dir(dir);
        EXPECT_EQ(res_at("fonts.dat"), "/tmp/x/fonts.dat");
        EXPECT_EQ(data_at("level003.map"), "/tmp/x/level003.map");
        EXPECT_EQ(sys_make_data_dir(), 0);
    }
}

// A quorl/ folder beside the program holds everything, and the home folder
// is not touched, whatever the home folder is.
TEST_F(DataFolders, QuorlFolderBesideTheProgramIsUsedForEverything)
{
    make_dir("/app");
    make_dir("/app/quorl");
    make_dir("/home");
    sys_find_data_dir_for((root + "/app/quorled").c_str(), (root + "/home").c_str());
    EXPECT_EQ(res_at("fonts.dat"), root + "/app/quorl/fonts.dat");
    EXPECT_EQ(data_at("level003.map"), root + "/app/quorl/level003.map");
    EXPECT_EQ(sys_make_data_dir(), 0);
    EXPECT_EQ(mode_of(root + "/home/.local"), -1);
}

// Without quorl/ (or with a file of that name) the program is installed:
// resources relative to the program file, written files in the home folder.
TEST_F(DataFolders, WithoutQuorlFolderTheInstalledLayoutIsUsed)
{
    if (strcmp(SYS_RES_FROM_PROGRAM, "../share/games/quorled") != 0)
        GTEST_SKIP() << "the cases assume the default install folders";
    make_dir("/usr");
    make_dir("/usr/games");
    make_file("/usr/games/quorl");
    struct Case {
        bool in_temp; // paths below the temp folder
        const char *program, *home, *res, *data;
    } cases[] = {
        {true, "/usr/games/quorled", "/home/u", "/usr/share/games/quorled/", "/home/u/.local/share/quorled/"},
        {true, "/usr/games/quorled", "/home/u//", "/usr/share/games/quorled/", "/home/u/.local/share/quorled/"},
        {true, "/usr/games/./quorled", "/home/u", "/usr/share/games/quorled/", "/home/u/.local/share/quorled/"},
        {false, "/quorled", "/", "/share/games/quorled/", "/.local/share/quorled/"}, // ".." stops at /
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + std::string(" ") + c.home);
        std::string base = c.in_temp ? root : "";
        sys_find_data_dir_for((base + c.program).c_str(), (base + c.home).c_str());
        EXPECT_EQ(res_at("fonts.dat"), base + c.res + "fonts.dat");
        EXPECT_EQ(data_at("screen001.bmp"), base + c.data + "screen001.bmp");
    }
}

TEST_F(DataFolders, UserFolderIsCreatedPrivateWithItsParentsAndKept)
{
    make_dir("/home");
    make_dir("/home/.local");
    sys_find_data_dir_for((root + "/games/quorled").c_str(), (root + "/home").c_str());
    ASSERT_EQ(sys_make_data_dir(), 0) << strerror(errno);
    EXPECT_EQ(mode_of(root + "/home/.local"), 0755) << "an existing parent keeps its mode";
    EXPECT_EQ(mode_of(root + "/home/.local/share"), 0700);
    EXPECT_EQ(mode_of(root + "/home/.local/share/quorled"), 0700);
    make_file("/home/.local/share/quorled/level003.map");
    ASSERT_EQ(sys_make_data_dir(), 0) << "a second start finds it";
    EXPECT_NE(mode_of(root + "/home/.local/share/quorled/level003.map"), -1);
}

TEST_F(DataFolders, UserFolderThatCannotBeMadeFailsWithItsReason)
{
    make_dir("/home");
    make_dir("/home/.local");
    make_file("/home/.local/share");
    std::string too_long = "/" + std::string(SYS_PATH_SIZE, 'h');
    struct Case {
        const char *home;
        int err;
    } cases[] = {
        {"/home", EEXIST},        // a file where a folder must be
        {"/missing", ENOENT},     // the user database names no existing folder
        {too_long.c_str(), ENAMETOOLONG}, // cut, it would name another folder
        {nullptr, ENOENT},        // no entry in the user database
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.home ? c.home : "(none)");
        std::string home = c.home ? root + c.home : "";
        sys_find_data_dir_for((root + "/games/quorled").c_str(), c.home ? home.c_str() : nullptr);
        errno = 0;
        EXPECT_EQ(sys_make_data_dir(), -1);
        EXPECT_EQ(errno, c.err);
    }
    EXPECT_EQ(data_at(""), "~/.local/share/quorled/") << "the message names the folder";
}

// A user folder that another user owns or may write in, or a folder above it
// up to the home folder that is so, is refused with one line naming the
// folder and why: that user could put a link in place of the level.
TEST_F(DataFolders, UserFolderOthersCouldChangeIsRefusedNamingIt)
{
    const std::string home = "/home", user = home + "/.local/share/quorled";
    struct Case {
        const char *name;
        const char *chmod_path; // below root, or null
        mode_t mode;
        bool root_only;         // gives the user folder to OTHER_ID
        const char *linked;     // the user folder a link to this folder below root, or null
        const char *words;      // of the line after the folder's name, or null: safe
    } cases[] = {
        {"made private", nullptr, 0, false, nullptr, nullptr},
        {"readable by all", "/home/.local/share/quorled", 0755, false, nullptr, nullptr},
        {"world-writable", "/home/.local/share/quorled", 0777, false, nullptr,
         "/.local/share/quorled/: it is writable by every user (mode 0777)"},
        {"writable by others only", "/home/.local/share/quorled", 0703, false, nullptr,
         "it is writable by every user (mode 0703)"},
        {"sticky and world-writable", "/home/.local/share/quorled", 01777, false, nullptr,
         "it is writable by every user (mode 1777)"},
        {"group-writable", "/home/.local/share/quorled", 0770, false, nullptr,
         "it is writable by its group (mode 0770)"},
        {"another user's", nullptr, 0, true, nullptr, "it belongs to another user (uid 65534)"},
        {"a parent world-writable", "/home/.local/share", 0777, false, nullptr,
         "above it is writable by every user (mode 0777)"},
        {"the home folder group-writable", "/home", 0775, false, nullptr,
         "above it is writable by its group (mode 0775)"},
        {"a link to an open folder", "/open", 0777, false, "/open", "it is writable by every user (mode 0777)"},
        {"a link to a private folder", "/open", 0700, false, "/open", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root_only && geteuid() != 0)
            continue;
        std::string r = make_temp_dir("path");
        ASSERT_FALSE(r.empty());
        ASSERT_EQ(mkdir((r + home).c_str(), 0755), 0);
        sys_find_data_dir_for((r + "/games/quorled").c_str(), (r + home).c_str());
        if (c.linked) {
            ASSERT_EQ(mkdir((r + "/home/.local").c_str(), 0700), 0);
            ASSERT_EQ(mkdir((r + "/home/.local/share").c_str(), 0700), 0);
            ASSERT_EQ(mkdir((r + c.linked).c_str(), 0700), 0);
            ASSERT_EQ(symlink((r + c.linked).c_str(), (r + user).c_str()), 0);
        } else
            ASSERT_EQ(sys_make_data_dir(), 0) << strerror(errno);
        if (c.chmod_path)
            chmod((r + c.chmod_path).c_str(), c.mode);
        if (c.root_only)
            give_to_other(r + user);
        char why[2 * SYS_PATH_SIZE] = "";
        int unsafe = sys_unsafe_data_dir(why, sizeof why);
        EXPECT_EQ(unsafe, c.words != nullptr) << why;
        if (c.words) {
            std::string line = why;
            EXPECT_EQ(line.find("refusing the user folder " + r + user), 0u) << line;
            EXPECT_NE(line.find(c.words), std::string::npos) << line;
            if (c.chmod_path && std::string(c.chmod_path) != user && !c.linked) {
                EXPECT_NE(line.find("the folder " + r + c.chmod_path + " above it"), std::string::npos)
                    << line;
            }
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
        chmod((r + home).c_str(), 0755);
        remove_temp_dir(r);
    }
}

// The user database's home folder is taken as it is: a relative one would
// put the level below whatever folder the editor was started in.
TEST_F(DataFolders, RelativeHomeFolderIsRefusedNamingIt)
{
    sys_find_data_dir_for((root + "/games/quorled").c_str(), "home/u");
    char why[2 * SYS_PATH_SIZE] = "";
    EXPECT_EQ(sys_unsafe_data_dir(why, sizeof why), 1);
    EXPECT_STREQ(why, "refusing the home folder \"home/u\" of the user database: it is not an absolute path");
    EXPECT_EQ(sys_make_data_dir(), -1) << "no folder is made below the working folder";
    EXPECT_EQ(data_at("").find("home/u"), std::string::npos);

    // Beside the program, the home folder plays no part.
    make_dir("/app");
    make_dir("/app/quorl");
    chmod((root + "/app/quorl").c_str(), 0777);
    sys_find_data_dir_for((root + "/app/quorled").c_str(), "home/u");
    EXPECT_EQ(sys_unsafe_data_dir(why, sizeof why), 0);
}

// Under SYSTEM_NONE Allegro's get_executable_name answers "./"; the folders
// must still follow the program file, not the working directory, and the
// home folder is the user database's, not $HOME.
TEST_F(DataFolders, FoundFromTheProgramFileAndTheUserDatabase)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    sys_find_data_dir_for(exe, pw->pw_dir);
    std::string want_res = res_at(""), want_data = data_at("");

    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const char *env_home = getenv("HOME");
    std::string saved_home = env_home ? env_home : "";
    setenv("HOME", root.c_str(), 1);
    ASSERT_EQ(chdir("/"), 0);
    sys_find_data_dir();
    EXPECT_EQ(chdir(cwd), 0);
    if (env_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
    EXPECT_EQ(res_at(""), want_res);
    EXPECT_EQ(data_at(""), want_data);
    EXPECT_EQ(data_at("").find(root), std::string::npos);
}

// The folder a temp file goes to and a map's pictures are written beside.
TEST(FolderOf, EachKindOfPath)
{
    const struct {
        const char *path, *folder;
    } cases[] = {
        {"level003.map", "."}, {"dir/level003.map", "dir"}, {"/level003.map", "/"},
        {"/a/b/level003.map", "/a/b"}, {"../x.tmx", ".."},
    };
    for (const auto &k : cases) {
        char out[SYS_PATH_SIZE];
        sys_folder_of(out, sizeof out, k.path);
        EXPECT_STREQ(out, k.folder) << k.path;
    }
}

} // namespace
