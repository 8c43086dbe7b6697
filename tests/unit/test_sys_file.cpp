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
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/file_bytes.h"
#include "support/temp_files.h"
#include "sys_path.h"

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

// The replace under test: 0 or an errno value, as sys_replace_file returns.
typedef int (*ReplaceCall)(const char *path, int flags);

int replace_with_bytes(const char *path, int flags)
{
    return sys_replace_file(path, NEW.data(), NEW.size(), flags);
}

// NEW in pieces, as a stream writer puts a picture out.
int put_new(FILE *out, void *)
{
    size_t half = NEW.size() / 2;
    return fwrite(NEW.data(), 1, half, out) == half && fputs(NEW.c_str() + half, out) >= 0;
}

int replace_by_stream(const char *path, int flags)
{
    return sys_replace_file_by(path, flags, put_new, NULL);
}

void run_replace_case(const std::string &dir, const ReplaceCase &k, TempWay way, ReplaceCall call)
{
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
            int err = call(path.c_str(), k.flags);
            return err == k.want ? std::string() : "returned " + describe(err) + ", want " + describe(k.want);
        },
        k.size_limit);
    EXPECT_EQ(r, "");
    k.check(dir);
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
}

TEST_P(Replace, ResultAndFilesAfter)
{
    run_replace_case(dir, std::get<0>(GetParam()), std::get<1>(GetParam()), replace_with_bytes);
}

// What a stream writer puts out replaces a file just as bytes in memory do,
// in every case and with every way of making the temp file (a temp file
// that cannot be named has the stream written again into a named one).
class ReplaceByStream : public Replace {};

TEST_P(ReplaceByStream, ResultAndFilesAfter)
{
    run_replace_case(dir, std::get<0>(GetParam()), std::get<1>(GetParam()), replace_by_stream);
}

std::string replace_case_name(const testing::TestParamInfo<std::tuple<ReplaceCase, TempWay>> &i)
{
    return std::string(std::get<0>(i.param).name) + "_" + TEMP_WAY_NAMES[std::get<1>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, Replace,
                         testing::Combine(testing::ValuesIn(replace_cases()),
                                          testing::Values(UNNAMED, NO_TMPFILE, NO_LINK)),
                         replace_case_name);
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceByStream,
                         testing::Combine(testing::ValuesIn(replace_cases()),
                                          testing::Values(UNNAMED, NO_TMPFILE, NO_LINK)),
                         replace_case_name);

// A stream writer that gives up half-way (a level it cannot read) leaves
// the old file and no temp file, in place as through a temp file.
TEST(ReplaceByStreamFailing, KeepsTheOldFile)
{
    for (bool in_place : {false, true}) {
        std::string dir = make_temp_dir("sys-file");
        write_file(dir + "/f", OLD);
        if (in_place) // hard links are written in place
            link((dir + "/f").c_str(), (dir + "/twin").c_str());
        int err = sys_replace_file_by((dir + "/f").c_str(), SYS_FILE_FOLLOW,
                                      [](FILE *out, void *) -> int {
                                          fputs("half", out);
                                          return 0;
                                      },
                                      NULL);
        EXPECT_EQ(err, EIO) << in_place;
        EXPECT_EQ(read_file(dir + "/f"), OLD) << in_place;
        EXPECT_EQ(temp_files(dir), std::vector<std::string>{}) << in_place;
        remove_temp_dir(dir);
    }
}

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

// What a start's clean-up leaves: only temp files that no process holds
// locked go (their writer was killed), and only regular files named as ours.
TEST(StrayTemps, OnlyThoseNoProcessHoldsAreRemoved)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    struct {
        const char *name;
        char kind; // 'f' file, 'h' file held locked (a write in progress), 'd' folder, 'l' link to "kept"
        bool removed;
    } cases[] = {
        {".quorl-Ab3dEf", 'f', true},
        {".quorl-Ab3dEg", 'h', false},
        {".quorl-Ab3dE", 'f', false},
        {".quorl-Ab3dEfg", 'f', false},
        {".quorl-Ab3d.f", 'f', false},
        {"level003.map.Ab3dEf", 'f', false}, // the old form: may be the user's own file
        {".quorl-dir123", 'd', false},
        {".quorl-link12", 'l', false},
    };
    write_file(dir + "/kept", OLD);
    int held = -1;
    for (const auto &c : cases) {
        std::string p = dir + "/" + c.name;
        if (c.kind == 'f' || c.kind == 'h')
            write_file(p, OLD);
        if (c.kind == 'h') {
            held = open(p.c_str(), O_RDONLY);
            ASSERT_EQ(flock(held, LOCK_EX), 0);
        }
        if (c.kind == 'd')
            mkdir(p.c_str(), 0755);
        if (c.kind == 'l')
            symlink("kept", p.c_str());
    }
    sys_remove_stray_temps((dir + "/f").c_str());
    for (const auto &c : cases) {
        struct stat st;
        EXPECT_EQ(lstat((dir + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
    }
    EXPECT_EQ(read_file(dir + "/kept"), OLD);
    close(held);
    remove_temp_dir(dir);
}

// A replace holds its temp file locked from before it has a name until it
// is renamed: a clean-up that runs meanwhile (another editor starting)
// leaves it be, and every replace succeeds. (A named temp file, where there
// is no O_TMPFILE, is unlocked for the moment between its open and its lock.)
TEST(StrayTemps, ATempFileBeingWrittenIsKept)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/f", big(1 << 16, 'x');
    std::string r = in_child(false, [&] {
        std::atomic<bool> done{false};
        std::thread cleaner([&] {
            while (!done)
                sys_remove_stray_temps((dir + "/f").c_str());
        });
        std::string failed;
        for (int i = 0; i < 2000 && failed.empty(); i++) {
            int err = sys_replace_file(path.c_str(), big.data(), big.size(), i % 2 ? SYS_FILE_SYNC : 0);
            if (err)
                failed = "replace " + std::to_string(i) + " returned " + describe(err);
        }
        done = true;
        cleaner.join();
        return failed;
    });
    EXPECT_EQ(r, "");
    EXPECT_EQ(read_file(path), big);
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
    remove_temp_dir(dir);
}

// ------------------------------------------------------------ new names and held files

// A new name is claimed only while nothing has it: whatever is there stays
// as it was, and of processes claiming one name at once exactly one gets it
// (with each way of making the temp file), its content whole.
TEST(ReplaceNew, OnlyWhileNothingHasTheName)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    const struct {
        const char *what;
        void (*plant)(const std::string &path);
    } taken[] = {
        {"a file", [](const std::string &p) { write_file(p, OLD); }},
        {"a dangling link", [](const std::string &p) { symlink("nowhere", p.c_str()); }},
        {"a folder", [](const std::string &p) { mkdir(p.c_str(), 0755); }},
    };
    for (const auto &t : taken) {
        std::string path = dir + "/" + t.what;
        t.plant(path);
        struct stat before = stat_of(path);
        EXPECT_EQ(sys_replace_file(path.c_str(), NEW.data(), NEW.size(), SYS_FILE_NEW), EEXIST)
            << t.what;
        EXPECT_EQ(stat_of(path).st_ino, before.st_ino) << t.what;
    }
    EXPECT_EQ(read_file(dir + "/a file"), OLD);

    const int CLAIMERS = 8;
    for (TempWay way : {UNNAMED, NO_TMPFILE, NO_LINK}) {
        std::string path = dir + "/claimed-" + TEMP_WAY_NAMES[way];
        int start[2], results[2];
        ASSERT_EQ(pipe(start), 0);
        ASSERT_EQ(pipe(results), 0);
        for (int i = 0; i < CLAIMERS; i++)
            if (fork() == 0) { // raw calls only: the others start together
                close(start[1]);
                char go;
                if (!refuse_temp_way(way) || read(start[0], &go, 1) != 0)
                    _exit(3);
                std::string mine = "claimer " + std::to_string(i) + "\n";
                int err = sys_replace_file(path.c_str(), mine.data(), mine.size(),
                                           SYS_FILE_NEW | SYS_FILE_SYNC);
                char r = err == 0 ? (char)('0' + i) : err == EEXIST ? 'x' : '?';
                _exit(write(results[1], &r, 1) == 1 ? 0 : 4);
            }
        close(start[0]);
        close(start[1]); // the start
        close(results[1]);
        std::string got;
        char r;
        while (read(results[0], &r, 1) == 1)
            got += r;
        close(results[0]);
        while (wait(NULL) > 0) {
        }
        ASSERT_EQ(got.size(), (size_t)CLAIMERS) << TEMP_WAY_NAMES[way] << ": " << got;
        std::string winners;
        for (char c : got)
            if (c != 'x')
                winners += c;
        ASSERT_EQ(winners.size(), 1u) << TEMP_WAY_NAMES[way] << ": " << got;
        EXPECT_EQ(read_file(path), std::string("claimer ") + winners + "\n");
    }
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
    remove_temp_dir(dir);
}

// The descriptor handed back holds the new file (not the old) with the lock
// asked for: another descriptor can share a shared one, not an exclusive.
TEST(ReplaceHeld, TheNewFileIsLockedAsAsked)
{
    std::string dir = make_temp_dir("sys-file");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/f";
    const struct {
        int flags;
        bool others_share;
    } cases[] = {{SYS_FILE_SYNC | SYS_FILE_FOLLOW, true}, {SYS_FILE_SYNC | SYS_FILE_EXCLUSIVE, false}};
    for (const auto &c : cases) {
        write_file(path, OLD);
        int held = -1;
        ASSERT_EQ(sys_replace_held_file(path.c_str(), NEW.data(), NEW.size(), c.flags, &held), 0);
        ASSERT_GE(held, 0);
        struct stat mine;
        fstat(held, &mine);
        EXPECT_EQ(mine.st_ino, stat_of(path).st_ino) << "flags " << c.flags;
        int other = open(path.c_str(), O_RDONLY);
        EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB) == 0, c.others_share) << "flags " << c.flags;
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "flags " << c.flags;
        close(held);
        EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "flags " << c.flags;
        close(other);
        EXPECT_EQ(read_file(path), NEW);
    }
    remove_temp_dir(dir);
}

} // namespace
