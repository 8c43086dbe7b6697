// Files: what a read takes from each kind of path, and what a replace does
// to the file system around the path (links, owner, mode, protected files and
// folders, size limits), each call in a child process so that users, limits
// and signals stay there.
#include "sys_file.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace {

const std::string OLD = "the old content, longer than the new\n";
const std::string NEW = "new content\n";

struct stat stat_of(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof st);
    lstat(path.c_str(), &st);
    return st;
}

std::string link_text(const std::string &path)
{
    char buf[SYS_PATH_SIZE];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? "<no link>" : std::string(buf, (size_t)n);
}

// Names in a folder and its sub-folders that look like a temp file of ours
// (".quorl-PID-XXXXXX", or a name with ".XXXXXX" added as mkstemp makes).
std::vector<std::string> temp_files(const std::string &dir)
{
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        size_t dot = name.rfind('.');
        if ((dot != std::string::npos && name.size() - dot == 7) || name.rfind(".quorl-", 0) == 0)
            v.push_back(e.path().string());
    }
    return v;
}

// How the kernel answers for the temp file: as it does here, as a file
// system without O_TMPFILE (openat with it fails), or as one where an
// unnamed file cannot be given a name (no /proc, an older kernel: linkat
// fails); the last two through a seccomp filter in the calling child.
enum TempWay { UNNAMED, NO_TMPFILE, NO_LINK };

const char *const TEMP_WAY_NAMES[] = {"unnamed", "no_tmpfile", "no_link"};

bool refuse_temp_way(TempWay way)
{
    if (way == UNNAMED)
        return true;
    const unsigned arg2 = offsetof(struct seccomp_data, args[2]); // the low half on little-endian
    struct sock_filter no_tmpfile[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg2),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_filter no_link[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog;
    if (way == NO_TMPFILE)
        prog = {(unsigned short)(sizeof no_tmpfile / sizeof no_tmpfile[0]), no_tmpfile};
    else
        prog = {(unsigned short)(sizeof no_link / sizeof no_link[0]), no_link};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

std::string describe(int err)
{
    return err == 0 ? "0" : std::to_string(err) + " (" + sys_file_error(err) + ")";
}

mode_t umask_now()
{
    mode_t m = umask(0);
    umask(m);
    return m;
}

// ------------------------------------------------------------ replacing

struct ReplaceCase {
    const char *name;
    int flags;
    bool other_user;                  // the call made as OTHER_ID
    bool root_only;                   // needs root to set the scene up
    void (*setup)(const std::string &dir); // the path is dir/f
    long size_limit;                  // RLIMIT_FSIZE for the call, or 0
    int want;                         // the call's result
    void (*check)(const std::string &dir);
};

void PrintTo(const ReplaceCase &k, std::ostream *os)
{
    *os << k.name;
}

// A folder of OTHER_ID's with an old file of its own in it.
void other_users_folder(const std::string &dir, mode_t dir_mode, mode_t file_mode)
{
    write_file(dir + "/f", OLD);
    chmod((dir + "/f").c_str(), file_mode);
    give_to_other(dir + "/f");
    give_to_other(dir);
    chmod(dir.c_str(), dir_mode);
}

ino_t inode_before;

void expect_old(const std::string &dir)
{
    EXPECT_EQ(read_file(dir + "/f"), OLD);
}

void old_file_0640(const std::string &dir)
{
    write_file(dir + "/f", OLD);
    chmod((dir + "/f").c_str(), 0640);
}

void expect_new_0640(const std::string &dir)
{
    EXPECT_EQ(read_file(dir + "/f"), NEW);
    EXPECT_EQ(stat_of(dir + "/f").st_mode & 07777, 0640u);
}

std::vector<ReplaceCase> replace_cases()
{
    const int SF = SYS_FILE_SYNC | SYS_FILE_FOLLOW;
    return {
        {"new_file_gets_the_umask_mode", SF, false, false, [](const std::string &) {}, 0, 0,
         [](const std::string &d) {
             EXPECT_EQ(read_file(d + "/f"), NEW);
             EXPECT_EQ(stat_of(d + "/f").st_mode & 07777, 0666 & ~umask_now());
         }},
        // Without a sync the old file goes by an exchange of names: the mode
        // is kept either way.
        {"old_mode_kept", SF, false, false, old_file_0640, 0, 0, expect_new_0640},
        {"old_mode_kept_without_sync", 0, false, false, old_file_0640, 0, 0, expect_new_0640},
        {"old_owner_and_group_kept", SF, false, true,
         [](const std::string &d) {
             write_file(d + "/f", OLD);
             chmod((d + "/f").c_str(), 0604);
             give_to_other(d + "/f");
         },
         0, 0,
         [](const std::string &d) {
             struct stat st = stat_of(d + "/f");
             EXPECT_EQ(read_file(d + "/f"), NEW);
             EXPECT_EQ(st.st_uid, (uid_t)OTHER_ID);
             EXPECT_EQ(st.st_gid, (gid_t)OTHER_ID);
             EXPECT_EQ(st.st_mode & 07777, 0604u);
         }},
        // The temp file lies beside the target: a rename across folders
        // could not replace it.
        {"relative_link_followed", SF, false, false,
         [](const std::string &d) {
             mkdir((d + "/sub").c_str(), 0755);
             write_file(d + "/sub/target", OLD);
             symlink("sub/target", (d + "/f").c_str());
         },
         0, 0,
         [](const std::string &d) {
             EXPECT_EQ(link_text(d + "/f"), "sub/target");
             EXPECT_EQ(read_file(d + "/sub/target"), NEW);
         }},
        {"chain_of_links_followed", SF, false, false,
         [](const std::string &d) {
             mkdir((d + "/sub").c_str(), 0755);
             write_file(d + "/sub/target", OLD);
             symlink("target", (d + "/sub/middle").c_str());
             symlink((d + "/sub/middle").c_str(), (d + "/f").c_str());
         },
         0, 0,
         [](const std::string &d) {
             EXPECT_EQ(link_text(d + "/f"), d + "/sub/middle");
             EXPECT_EQ(link_text(d + "/sub/middle"), "target");
             EXPECT_EQ(read_file(d + "/sub/target"), NEW);
         }},
        {"dangling_link_gets_its_target", SF, false, false,
         [](const std::string &d) { symlink("made", (d + "/f").c_str()); }, 0, 0,
         [](const std::string &d) {
             EXPECT_EQ(link_text(d + "/f"), "made");
             EXPECT_EQ(read_file(d + "/made"), NEW);
         }},
        {"link_loop_refused", SF, false, false,
         [](const std::string &d) {
             symlink("g", (d + "/f").c_str());
             symlink("f", (d + "/g").c_str());
         },
         0, ELOOP, [](const std::string &d) { EXPECT_EQ(link_text(d + "/f"), "g"); }},
        // Screenshots: the link goes, its target is never written.
        {"link_replaced_without_follow", 0, false, false,
         [](const std::string &d) {
             write_file(d + "/target", OLD);
             symlink("target", (d + "/f").c_str());
         },
         0, 0,
         [](const std::string &d) {
             EXPECT_TRUE(S_ISREG(stat_of(d + "/f").st_mode));
             EXPECT_EQ(read_file(d + "/f"), NEW);
             EXPECT_EQ(read_file(d + "/target"), OLD);
         }},
        {"fifo_refused", SF, false, false,
         [](const std::string &d) { mkfifo((d + "/f").c_str(), 0644); }, 0, SYS_NOT_REGULAR,
         [](const std::string &d) { EXPECT_TRUE(S_ISFIFO(stat_of(d + "/f").st_mode)); }},
        {"fifo_refused_without_follow", 0, false, false,
         [](const std::string &d) { mkfifo((d + "/f").c_str(), 0644); }, 0, SYS_NOT_REGULAR,
         [](const std::string &d) { EXPECT_TRUE(S_ISFIFO(stat_of(d + "/f").st_mode)); }},
        {"link_to_device_refused", SF, false, false,
         [](const std::string &d) { symlink("/dev/null", (d + "/f").c_str()); }, 0, SYS_NOT_REGULAR,
         [](const std::string &d) { EXPECT_EQ(link_text(d + "/f"), "/dev/null"); }},
        {"folder_refused", SF, false, false,
         [](const std::string &d) { mkdir((d + "/f").c_str(), 0755); }, 0, EISDIR,
         [](const std::string &d) { EXPECT_TRUE(S_ISDIR(stat_of(d + "/f").st_mode)); }},
        // The folder would take a temp file, but the plain open would fail.
        {"read_only_file_refused", SF, true, false,
         [](const std::string &d) { other_users_folder(d, 0755, 0444); }, 0, EACCES, expect_old},
        {"read_only_file_refused_without_follow", 0, true, false,
         [](const std::string &d) { other_users_folder(d, 0755, 0444); }, 0, EACCES, expect_old},
        // No temp file in a folder the user may not write, but the file may be
        // written: in place, shorter than before, the same file.
        {"in_place_in_read_only_folder", SF, true, false,
         [](const std::string &d) {
             other_users_folder(d, 0555, 0644);
             inode_before = stat_of(d + "/f").st_ino;
         },
         0, 0,
         [](const std::string &d) {
             EXPECT_EQ(read_file(d + "/f"), NEW);
             EXPECT_EQ(stat_of(d + "/f").st_ino, inode_before);
         }},
        {"no_new_file_in_read_only_folder", SF, true, false,
         [](const std::string &d) {
             give_to_other(d);
             chmod(d.c_str(), 0555);
         },
         0, EACCES, [](const std::string &d) { EXPECT_EQ(access((d + "/f").c_str(), F_OK), -1); }},
        // Every name of the file sees the save, as through a plain open.
        {"hard_link_written_through", SF, false, false,
         [](const std::string &d) {
             write_file(d + "/f", OLD);
             link((d + "/f").c_str(), (d + "/other-name").c_str());
             inode_before = stat_of(d + "/f").st_ino;
         },
         0, 0,
         [](const std::string &d) {
             EXPECT_EQ(read_file(d + "/other-name"), NEW);
             EXPECT_EQ(stat_of(d + "/f").st_ino, inode_before);
         }},
        // The limit cuts the temp file's write short; SIGXFSZ is at its
        // default in the child and must not end it.
        {"size_limit_keeps_old_file", SF, false, false,
         [](const std::string &d) { write_file(d + "/f", OLD); }, 4, EFBIG, expect_old},
        {"size_limit_keeps_old_file_in_place", SF, true, false,
         [](const std::string &d) { other_users_folder(d, 0555, 0644); }, 4, EFBIG, expect_old},
    };
}

// Every case with each way of making the temp file.
class Replace : public testing::TestWithParam<std::tuple<ReplaceCase, TempWay>> {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = make_temp_dir("sys-file");
        ASSERT_FALSE(dir.empty());
    }

    void TearDown() override
    {
        chmod(dir.c_str(), 0700);
        remove_temp_dir(dir);
    }
};

TEST_P(Replace, ResultAndFilesAfter)
{
    const ReplaceCase &k = std::get<0>(GetParam());
    TempWay way = std::get<1>(GetParam());
    if (k.root_only && geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    k.setup(dir);
    chmod(dir.c_str(), (stat_of(dir).st_mode & 07777) | 0055); // the other user may enter
    std::string path = dir + "/f";
    std::string r = in_child(
        k.other_user,
        [&] {
            if (!refuse_temp_way(way))
                return std::string("cannot install the seccomp filter");
            int err = sys_replace_file(path.c_str(), NEW.data(), NEW.size(), k.flags);
            return err == k.want ? std::string() : "returned " + describe(err) + ", want " + describe(k.want);
        },
        k.size_limit);
    EXPECT_EQ(r, "");
    k.check(dir);
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Replace,
                         testing::Combine(testing::ValuesIn(replace_cases()),
                                          testing::Values(UNNAMED, NO_TMPFILE, NO_LINK)),
                         [](const testing::TestParamInfo<std::tuple<ReplaceCase, TempWay>> &i) {
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    TEMP_WAY_NAMES[std::get<1>(i.param)];
                         });

// A new name of any legal length takes its temp file beside it, and so does
// an old file of that name (a new inode: not written in place), with each
// way of making the temp file.
TEST(ReplaceName, OfEveryLegalLength)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    for (TempWay way : {UNNAMED, NO_TMPFILE, NO_LINK})
        for (size_t n : {249, 250, 255})
            for (int flags : {0, SYS_FILE_SYNC | SYS_FILE_FOLLOW}) {
                std::string path = dir + "/" + std::string(n, 'n');
                std::string r = in_child(false, [&] {
                    if (!refuse_temp_way(way))
                        return std::string("cannot install the seccomp filter");
                    ino_t first = 0;
                    for (const std::string *data : {&OLD, &NEW}) {
                        int err = sys_replace_file(path.c_str(), data->data(), data->size(), flags);
                        if (err)
                            return "returned " + describe(err);
                        if (stat_of(path).st_ino == first)
                            return std::string("written in place");
                        first = stat_of(path).st_ino;
                    }
                    return std::string();
                });
                EXPECT_EQ(r, "") << TEMP_WAY_NAMES[way] << ", " << n << " bytes, flags " << flags;
                EXPECT_EQ(read_file(path), NEW);
                EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
                unlink(path.c_str());
            }
    remove_temp_dir(dir);
}

// ------------------------------------------------------------ strays

// A process id that no process has: a child's, once it has ended.
long ended_pid()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, NULL, 0);
    return (long)pid;
}

// What a start's clean-up leaves: only the temp files of ended processes
// go, and only regular files named as ours.
TEST(StrayTemps, OnlyThoseOfEndedProcessesAreRemoved)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    std::string ended = std::to_string(ended_pid()), running = std::to_string(getppid());
    std::string own = std::to_string(getpid());
    struct {
        std::string name;
        char kind; // 'f' file, 'd' folder, 'l' link to the file "kept"
        bool removed;
    } cases[] = {
        {".quorl-" + ended + "-Ab3dEf", 'f', true},
        {".quorl-" + own + "-Ab3dEf", 'f', true}, // none is in use before the first replace
        {".quorl-" + running + "-Ab3dEf", 'f', false}, // a save in progress
        {".quorl-" + ended + "-Ab3dE", 'f', false},
        {".quorl-" + ended + "-Ab3dEfg", 'f', false},
        {".quorl-x" + ended + "-Ab3dEf", 'f', false},
        {".quorl--Ab3dEf", 'f', false},
        {"level003.map.Ab3dEf", 'f', false}, // may be the user's own
        {".quorl-" + ended + "-dir123", 'd', false},
        {".quorl-" + ended + "-link12", 'l', false},
    };
    write_file(dir + "/kept", OLD);
    for (const auto &c : cases) {
        std::string p = dir + "/" + c.name;
        if (c.kind == 'f')
            write_file(p, OLD);
        else if (c.kind == 'd')
            mkdir(p.c_str(), 0755);
        else
            symlink("kept", p.c_str());
    }
    sys_remove_stray_temps(dir.c_str());
    for (const auto &c : cases) {
        struct stat st;
        EXPECT_EQ(lstat((dir + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
    }
    EXPECT_EQ(read_file(dir + "/kept"), OLD);
    remove_temp_dir(dir);
}

// ------------------------------------------------------------ reading

struct ReadCase {
    const char *name;
    bool other_user;
    void (*setup)(const std::string &dir);
    int want;
    std::string bytes; // what the read takes, at most 8 bytes
};

void PrintTo(const ReadCase &k, std::ostream *os)
{
    *os << k.name;
}

std::vector<ReadCase> read_cases()
{
    return {
        {"whole_small_file", false, [](const std::string &d) { write_file(d + "/f", "abc"); }, 0, "abc"},
        {"first_bytes_of_a_big_one", false,
         [](const std::string &d) { write_file(d + "/f", "0123456789"); }, 0, "01234567"},
        {"missing", false, [](const std::string &) {}, ENOENT, ""},
        {"folder", false, [](const std::string &d) { mkdir((d + "/f").c_str(), 0755); }, EISDIR, ""},
        // Opened for reading, a FIFO without a writer would wait for ever.
        {"fifo", false, [](const std::string &d) { mkfifo((d + "/f").c_str(), 0644); },
         SYS_NOT_REGULAR, ""},
        // Endless data.
        {"link_to_device", false, [](const std::string &d) { symlink("/dev/zero", (d + "/f").c_str()); },
         SYS_NOT_REGULAR, ""},
        {"unreadable", true,
         [](const std::string &d) {
             write_file(d + "/f", "secret");
             chmod((d + "/f").c_str(), 0200);
             give_to_other(d + "/f");
         },
         EACCES, ""},
    };
}

class Read : public testing::TestWithParam<ReadCase> {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = make_temp_dir("sys-file");
        ASSERT_FALSE(dir.empty());
        chmod(dir.c_str(), 0755);
    }

    void TearDown() override
    {
        remove_temp_dir(dir);
    }
};

TEST_P(Read, ResultAndBytes)
{
    const ReadCase &k = GetParam();
    k.setup(dir);
    std::string path = dir + "/f";
    std::string r = in_child(k.other_user, [&] {
        char buf[8];
        size_t got = 99;
        int err = sys_read_file(path.c_str(), buf, sizeof buf, &got);
        if (err != k.want)
            return "returned " + describe(err) + ", want " + describe(k.want);
        if (std::string(buf, got) != k.bytes)
            return "read \"" + std::string(buf, got) + "\"";
        return std::string();
    });
    EXPECT_EQ(r, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Read, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<ReadCase> &i) { return std::string(i.param.name); });

} // namespace
