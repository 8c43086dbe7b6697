// What the unit tests share: the level array as a value, map file lines,
// temp folders under TMPDIR, the data folder to put back, whole-file reads
// and writes, the generated resources' folder, and Allegro started without a
// display.
#ifndef QUORLED_TEST_FIXTURE_H
#define QUORLED_TEST_FIXTURE_H

#include <allegro.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "level.h"
#include "sys_path.h"

// All 41 x 67 bytes of LEVEL, the ones beyond the cells included.
struct Grid {
    signed char c[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];
};

inline Grid current_grid()
{
    Grid g;
    memcpy(g.c, LEVEL, sizeof g.c);
    return g;
}

inline void set_level(const Grid &g)
{
    memcpy(LEVEL, g.c, sizeof LEVEL);
}

// The tests' own copy of the block characters, so that a wrong table in the
// code cannot agree with itself.
const char BLOCKS[] = " \xDB\xB2\xB1\xB0#@";

// Every block character in line r, shifted by the row.
inline std::string mixed_line(int r)
{
    std::string s;
    for (int c = 0; c < LEVEL_COLS; c++)
        s += BLOCKS[(r + c) % BLOCK_TYPES];
    return s;
}

// The 40 lines of mixed_line, without their ends.
inline std::vector<std::string> mixed_lines()
{
    std::vector<std::string> v;
    for (int r = 0; r < LEVEL_ROWS; r++)
        v.push_back(mixed_line(r));
    return v;
}

// The lines, each ended by eol.
inline std::string join(const std::vector<std::string> &lines, const char *eol = "\r\n")
{
    std::string s;
    for (const std::string &l : lines)
        s += l + eol;
    return s;
}

// TMPDIR when set, so that parallel runs and sandboxes keep their files apart.
inline std::string temp_root()
{
    const char *tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A new empty folder quorled-TAG-XXXXXX; "" and a failure when none is made.
inline std::string make_temp_dir(const char *tag)
{
    std::string path = temp_root() + "/quorled-" + tag + "-XXXXXX";
    if (!mkdtemp(&path[0])) {
        ADD_FAILURE() << "mkdtemp " << path << ": " << strerror(errno);
        return "";
    }
    return path;
}

inline void remove_temp_dir(const std::string &dir)
{
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// The data folder in force now, to be put back after a test moves it.
inline std::string current_data_dir()
{
    char buf[SYS_PATH_SIZE];
    sys_data_path(buf, sizeof buf, "");
    return buf;
}

// The file's bytes; "" when it cannot be opened.
inline std::string read_file(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

inline void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path << ": " << strerror(errno);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    ASSERT_EQ(fclose(f), 0) << path;
}

// What a writer puts out, caught in memory; the writer must report success.
inline std::string written(int (*write)(FILE *))
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    EXPECT_TRUE(write(f));
    fclose(f);
    std::string s(buf, size);
    free(buf);
    return s;
}

// The build's generated resources (CTest sets QUORLED_RES_DIR); null when unset.
inline const char *res_dir()
{
    return getenv("QUORLED_RES_DIR");
}

inline std::string res_path(const char *name)
{
    return res_dir() ? std::string(res_dir()) + "/" + name : std::string();
}

// SYSTEM_NONE: memory bitmaps, loaders and text work without a display. The
// editor's 16-bit depth again on every call, as some tests switch it.
inline bool start_allegro()
{
    static bool up = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    set_color_depth(16);
    return up;
}

inline bool limit_file_size(long bytes)
{
    struct rlimit lim = {(rlim_t)bytes, (rlim_t)bytes};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    signal(SIGXFSZ, SIG_DFL);
    return true;
}

// The user and group that in_child takes (nobody on Debian).
#define OTHER_ID 65534

// Runs fn in a child process, so that what it changes (user, limits,
// signals) ends with it; with other_user, as OTHER_ID when the tests run as
// root, whom no permission bit stops (as the tests' own user otherwise).
// A size_limit caps the bytes a file may grow to (RLIMIT_FSIZE), with
// SIGXFSZ at its default, as a user's limit would leave it: a write past the
// limit must fail, not end the program. Returns what fn returns ("" for
// success, else what went wrong) or why the child failed.
inline std::string in_child(bool other_user, const std::function<std::string()> &fn,
                            long size_limit = 0)
{
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string r;
        if (other_user && geteuid() == 0 &&
            (setgroups(0, NULL) != 0 || setresgid(OTHER_ID, OTHER_ID, OTHER_ID) != 0 ||
             setresuid(OTHER_ID, OTHER_ID, OTHER_ID) != 0))
            r = "cannot become user " + std::to_string(OTHER_ID);
        else if (size_limit && !limit_file_size(size_limit))
            r = "setrlimit failed";
        else
            r = fn();
        if (write(out[1], r.data(), r.size()) < 0)
            _exit(2);
        _exit(0); // no test framework teardown in the child
    }
    close(out[1]);
    std::string r;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "fork failed";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status) + ": " + r;
    return r;
}

// Hands a file to OTHER_ID when the tests run as root (their own otherwise).
inline void give_to_other(const std::string &path)
{
    if (geteuid() == 0) {
        EXPECT_EQ(lchown(path.c_str(), OTHER_ID, OTHER_ID), 0) << path;
    }
}

#endif
