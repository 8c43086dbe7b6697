// The recovery copies beside a level: their names, which of them a session
// may touch (a copy another session holds is a second descriptor's lock
// here, as the kernel sees no difference), where this session's own goes,
// R taking the newest earlier one, a copy that fails and is written again,
// and the lock that never leaves the copy's name.
#include "recovery.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_files.h"
#include "sys_file.h"
#include "sys_writer.h"

namespace {

TEST(CopyName, ForEachNumberAndWhereItDoesNotFit)
{
    const struct {
        int n;
        size_t size;
        const char *want; // nullptr: refused
    } cases[] = {
        {1, 64, "lv/castle.map.unsaved"},
        {2, 64, "lv/castle.map.unsaved.2"},
        {10, 64, "lv/castle.map.unsaved.10"},
        {99, 64, "lv/castle.map.unsaved.99"},
        {0, 64, nullptr},
        {100, 64, nullptr},
        {2, sizeof "lv/castle.map.unsaved.2", "lv/castle.map.unsaved.2"}, // the terminator just fits
        {2, sizeof "lv/castle.map.unsaved.2" - 1, nullptr},
    };
    for (const auto &c : cases) {
        char out[64] = "untouched";
        int ok = copy_name(out, c.size, "lv/castle.map", c.n);
        EXPECT_EQ(ok != 0, c.want != nullptr) << c.n << ", " << c.size;
        if (c.want) {
            EXPECT_STREQ(out, c.want) << c.n;
        }
    }
}

// The longest level name has every copy name beside it on a real file
// system; one byte more and the last one cannot be made.
TEST(CopyName, TheLongestLevelNameHasRoomForEveryCopy)
{
    std::string dir = make_temp_dir("recovery");
    ASSERT_FALSE(dir.empty());
    for (size_t len : {(size_t)LEVEL_NAME_MAX, (size_t)LEVEL_NAME_MAX + 1}) {
        std::string level = dir + "/" + std::string(len, 'n');
        char name[SYS_PATH_SIZE];
        ASSERT_TRUE(copy_name(name, sizeof name, level.c_str(), COPIES_MAX));
        int fd = open(name, O_CREAT | O_WRONLY, 0600);
        EXPECT_EQ(fd >= 0, len == LEVEL_NAME_MAX) << len << ": " << strerror(errno);
        if (fd >= 0)
            close(fd);
    }
    remove_temp_dir(dir);
}

class Copies : public ::testing::Test {
  protected:
    std::string dir, level;
    std::map<int, int> held; // copies held by "another session": n -> its descriptor
    signed char grid[LEVEL_ROWS + 1][LEVEL_ROW_BYTES];

    void SetUp() override
    {
        dir = make_temp_dir("recovery");
        ASSERT_FALSE(dir.empty());
        level = dir + "/castle.map";
        memset(grid, 0, sizeof grid);
        recovery_open(level.c_str());
    }
    void TearDown() override
    {
        recovery_close();
        for (auto &h : held)
            close(h.second);
        held.clear();
        remove_temp_dir(dir);
    }
    std::string copy(int n)
    {
        char name[SYS_PATH_SIZE];
        copy_name(name, sizeof name, level.c_str(), n);
        return name;
    }
    // An earlier session's copy, modified seconds_ago.
    void plant(int n, const std::string &bytes, int seconds_ago = 100)
    {
        write_file(copy(n), bytes);
        struct timespec t[2] = {{time(NULL) - seconds_ago, 0}, {time(NULL) - seconds_ago, 0}};
        utimensat(AT_FDCWD, copy(n).c_str(), t, 0);
    }
    // A copy another running session holds.
    void plant_held(int n, const std::string &bytes)
    {
        plant(n, bytes);
        held[n] = open(copy(n).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held[n], LOCK_EX), 0);
    }
    // Whether any process holds a lock on copy n (asked as a third party).
    bool locked(int n)
    {
        int fd = open(copy(n).c_str(), O_RDONLY);
        bool is = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            close(fd);
        return is;
    }
    // The grid with one block, published as an edit, and its file bytes.
    std::string edit(int column, int type)
    {
        grid[0][column] = (signed char)type;
        recovery_publish(grid, 1);
        char bytes[LEVEL_FILE_BYTES];
        return std::string(bytes, (size_t)grid_file_bytes(grid, bytes));
    }
    std::string told(long long now)
    {
        char out[160];
        return recovery_follow(now, out, sizeof out) ? out : "";
    }
};

// What each name holds decides what a session makes of it: the copies found
// (this session's left out), the name its own copy takes, and that nothing
// it did not write is touched.
TEST_F(Copies, EachNameIsTakenForWhatItHolds)
{
    const struct {
        const char *what;
        const char *names; // per copy number from 1: '.' nothing, 'e' earlier copy, 'h' held, 'd' folder, 'l' link
        int earlier, newest, elsewhere, own;
        const char *told; // the line the claim tells, "" none
    } cases[] = {
        {"nothing", "", 0, 0, 0, 1, ""},
        {"an earlier copy", "e", 1, 1, 0, 2, ""},
        {"another session's", "h", 0, 0, 1, 2, ""},
        {"a gap is taken first", ".e", 1, 2, 0, 1, ""},
        {"a folder", "d", 0, 0, 0, 2,
         "cannot keep the unsaved edits in castle.map.unsaved: a folder is there; they are kept in "
         "castle.map.unsaved.2"},
        {"a link", "lh", 0, 0, 1, 3,
         "cannot keep the unsaved edits in castle.map.unsaved: a link is there; they are kept in "
         "castle.map.unsaved.3"},
        {"many", "eheeh", 3, 4, 2, 6, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::map<int, std::string> before;
        for (int n = 1; c.names[n - 1]; n++) {
            std::string mine = "copy " + std::to_string(n);
            switch (c.names[n - 1]) {
            case 'e':
                plant(n, mine, 100 - n); // the higher, the newer
                break;
            case 'h':
                plant_held(n, mine);
                break;
            case 'd':
                mkdir(copy(n).c_str(), 0755);
                break;
            case 'l':
                symlink("elsewhere", copy(n).c_str());
                break;
            }
            if (c.names[n - 1] == 'e' || c.names[n - 1] == 'h')
                before[n] = mine;
        }
        struct copies found;
        find_copies(&found);
        EXPECT_EQ(found.earlier, c.earlier);
        EXPECT_EQ(found.newest, c.newest);
        EXPECT_EQ(found.elsewhere, c.elsewhere);

        std::string bytes = edit(3, 4);
        recovery_keep();
        EXPECT_EQ(recovery_own_number(), c.own);
        EXPECT_EQ(read_file(copy(c.own)), bytes);
        EXPECT_TRUE(locked(c.own)) << "this session's copy is held";
        EXPECT_EQ(told(0), c.told);
        for (const auto &b : before)
            EXPECT_EQ(read_file(copy(b.first)), b.second) << "copy " << b.first << " touched";
        find_copies(&found);
        EXPECT_EQ(found.earlier, c.earlier) << "its own copy is none of them";
    }
}

// R takes the newest earlier copy by its time, not by its number, passing
// by one another session holds; it is this session's from then on, and the
// copy this session had gives way.
TEST_F(Copies, RTakesTheNewestEarlierCopy)
{
    plant(1, "oldest", 300);
    plant(2, "newest", 10);
    plant(3, "older", 200);
    plant_held(4, "another's, newer still");
    std::string mine = edit(0, 1);
    recovery_keep();
    ASSERT_EQ(recovery_own_number(), 5);

    char path[SYS_PATH_SIZE];
    ASSERT_TRUE(recovery_take_newest(path, sizeof path));
    EXPECT_EQ(path, copy(2));
    recovery_adopt_taken();
    EXPECT_EQ(recovery_own_number(), 2);
    EXPECT_TRUE(locked(2));
    EXPECT_FALSE(sys_name_taken(copy(5).c_str())) << "the session's own copy gave way";
    EXPECT_EQ(read_file(copy(1)), "oldest");
    EXPECT_EQ(read_file(copy(3)), "older");
    EXPECT_EQ(read_file(copy(4)), "another's, newer still");

    // Followed as its own: the grid equal to the file removes it.
    recovery_publish(grid, 0);
    recovery_keep();
    EXPECT_FALSE(sys_name_taken(copy(2).c_str()));
    EXPECT_EQ(recovery_own_number(), 0);

    // A copy taken and let go again is as it was, for the next R.
    ASSERT_TRUE(recovery_take_newest(path, sizeof path));
    EXPECT_EQ(path, copy(3));
    recovery_release_taken();
    EXPECT_FALSE(locked(3));
    EXPECT_EQ(read_file(copy(3)), "older");
}

// Closing lets the copy go and leaves it on disk, where the next opening
// finds it as an earlier session's.
TEST_F(Copies, ClosingLeavesTheCopyForALaterSession)
{
    std::string bytes = edit(5, 2);
    recovery_close();
    EXPECT_EQ(read_file(copy(1)), bytes);
    EXPECT_FALSE(locked(1));
    recovery_open(level.c_str());
    struct copies found;
    find_copies(&found);
    EXPECT_EQ(found.earlier, 1);
    EXPECT_EQ(found.newest, 1);
}

// Someone else's change to the copy on disk is undone on the way out, and
// a copy removed by hand comes back; the grid's bytes are what counts.
TEST_F(Copies, TheWayOutRewritesACopyThatIsNotWhatWasWritten)
{
    std::string bytes = edit(7, 3);
    recovery_keep();
    for (auto spoil : {+[](const std::string &p) { write_file(p, "spoilt"); },
                       +[](const std::string &p) { unlink(p.c_str()); }}) {
        spoil(copy(1));
        recovery_keep();
        EXPECT_EQ(read_file(copy(1)), bytes);
        EXPECT_TRUE(locked(1));
    }
}

// A file size limit below the copy's size makes its writes fail (EFBIG),
// and lifting it lets them work, in this process and its writer thread.
class SizeLimit {
  public:
    SizeLimit() { getrlimit(RLIMIT_FSIZE, &was); }
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &was); }
    void set(bool on)
    {
        struct rlimit lim = was;
        lim.rlim_cur = on ? 1000 : was.rlim_max;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }

  private:
    struct rlimit was;
};

// A failed write leaves the copy due: it is tried at the next due time (not
// at every frame) and at the way out; a failure is told once, and again
// only after a write has worked. A failed replace keeps the copy before it.
TEST_F(Copies, AFailedCopyIsWrittenAgainAndToldOnceAfterEachSuccess)
{
    signal(SIGXFSZ, SIG_IGN);
    SizeLimit limit;
    limit.set(true);
    std::string first = edit(1, 1);
    const std::string failure =
        "cannot keep the unsaved edits in castle.map.unsaved: File too large";
    struct step {
        long long now;
        const char *what;
        const char *told; // after the writer is done
        bool on_disk;     // copy 1 holds `first`
    } steps[] = {
        {0, "the edit lags", "", false},
        {1500, "due: the write fails", failure.c_str(), false},
        {2900, "not due again yet", "", false},
        {3000, "due again: fails, not told again", "", false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        told(s.now);
        sys_writer_wait();
        EXPECT_EQ(told(s.now), s.told);
        EXPECT_EQ(read_file(copy(1)) == first, s.on_disk);
    }
    limit.set(false);
    told(4500);
    sys_writer_wait();
    EXPECT_EQ(told(4500), "") << "a write that works tells nothing";
    EXPECT_EQ(read_file(copy(1)), first);

    limit.set(true);
    std::string second = edit(2, 2);
    told(5000);
    told(6500);
    sys_writer_wait();
    EXPECT_EQ(told(6500), failure) << "a failure after a success is told";
    EXPECT_EQ(read_file(copy(1)), first) << "the copy before the failed write stays";
    limit.set(false);
    recovery_keep(); // the way out: at once, whatever the wait
    EXPECT_EQ(read_file(copy(1)), second);
}

// Another process that looks at the copy's name while it is replaced again
// and again never finds the file there unlocked.
TEST_F(Copies, TheCopysNameIsNeverUnlocked)
{
    edit(0, 1);
    recovery_keep();
    std::string name = copy(1);
    pid_t prober = fork();
    if (prober == 0) { // raw calls only
        for (;;) {
            int fd = open(name.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            struct stat locked_file, at_name;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked_file) == 0 &&
                stat(name.c_str(), &at_name) == 0 && locked_file.st_ino == at_name.st_ino)
                _exit(1); // the file at the name, and no one held it
            close(fd);
        }
    }
    for (int i = 0; i < 300; i++) {
        edit(i % LEVEL_COLS, 1 + i % 6);
        recovery_keep();
    }
    int status = 0;
    bool ended = waitpid(prober, &status, WNOHANG) == prober;
    if (!ended) {
        kill(prober, SIGKILL);
        waitpid(prober, &status, 0);
    }
    EXPECT_FALSE(ended && WIFEXITED(status)) << "the prober found the copy unlocked";
}

} // namespace
