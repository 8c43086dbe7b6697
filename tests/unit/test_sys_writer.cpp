// The writer thread: a job that waits is replaced by a newer one, so only the
// newest content is written; the file it keeps is locked from before it has
// its name until it is replaced or removed; a job for a file another program
// replaced or removed writes nothing.
#include "sys_writer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "support/file_bytes.h"
#include "support/temp_files.h"
#include "sys_file.h"

namespace {

class Writer : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override { dir = make_temp_dir("writer"); }
    void TearDown() override
    {
        sys_writer_hold(-1); // the next test starts with nothing held
        remove_temp_dir(dir);
    }
    std::string path(const char *name) { return dir + "/" + name; }

    // Hands the writer a job and waits for it; its errno value.
    int job(const std::string &at, const char *data, int flags = 0)
    {
        sys_writer_put(at.c_str(), data, data ? strlen(data) : 0, flags);
        sys_writer_wait();
        int err = -1;
        EXPECT_TRUE(sys_writer_idle(&err));
        return err;
    }
};

// Whether a new open of path could take the exclusive lock: no one holds it.
bool lockable(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

bool lockable(int fd)
{
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
        flock(fd, LOCK_UN);
    return free;
}

TEST_F(Writer, TheFileKeptIsLockedUntilItIsReplacedOrRemoved)
{
    std::string copy = path("copy"), other = path("other");
    ASSERT_EQ(job(copy, "first", SYS_FILE_NEW), 0);
    EXPECT_EQ(read_file(copy), "first");
    EXPECT_TRUE(sys_writer_holds(copy.c_str()));
    EXPECT_FALSE(lockable(copy)) << "the new file is not held";
    int first = open(copy.c_str(), O_RDONLY | O_CLOEXEC);

    ASSERT_EQ(job(copy, "second"), 0);
    EXPECT_EQ(read_file(copy), "second");
    EXPECT_FALSE(lockable(copy)) << "the file that replaced it is not held";
    EXPECT_TRUE(lockable(first)) << "the file replaced is still held";

    write_file(other, "kept");
    EXPECT_EQ(job(other, "taken", SYS_FILE_NEW), EEXIST);
    EXPECT_EQ(read_file(other), "kept");
    EXPECT_TRUE(sys_writer_holds(copy.c_str())) << "a refused job let the file go";

    ASSERT_EQ(job(copy, NULL), 0);
    EXPECT_NE(access(copy.c_str(), F_OK), 0) << "not removed";
    EXPECT_FALSE(sys_writer_holds(copy.c_str()));
    close(first);
}

TEST_F(Writer, AJobForAFileAnotherProgramReplacedWritesNothing)
{
    std::string copy = path("copy"), theirs = path("theirs");
    ASSERT_EQ(job(copy, "mine", SYS_FILE_NEW), 0);
    int mine = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    write_file(theirs, "theirs");
    ASSERT_EQ(rename(theirs.c_str(), copy.c_str()), 0);

    for (const char *data : {"again", (const char *)NULL}) {
        SCOPED_TRACE(data ? "a write" : "a removal");
        EXPECT_EQ(job(copy, data), ESTALE);
        EXPECT_EQ(read_file(copy), "theirs");
        EXPECT_FALSE(sys_writer_holds(copy.c_str()));
    }
    EXPECT_TRUE(lockable(mine)) << "the file replaced under it is still held";
    close(mine);

    int held = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    sys_writer_hold(held); // the writer takes over a file locked elsewhere
    EXPECT_TRUE(sys_writer_holds(copy.c_str()));
    EXPECT_EQ(job(copy, "held again"), 0);
    EXPECT_EQ(read_file(copy), "held again");
}

// ------------------------------------------------ a job that waits is replaced

// The writer thread is kept in a signal handler, between two jobs, until the
// test lets it go: the jobs handed over meanwhile wait, as behind a slow disk.
int entered[2], gate[2];

void hold_here(int)
{
    char c = 1;
    if (write(entered[1], &c, 1) != 1 || read(gate[0], &c, 1) != 1) {
        // the test then fails on what was written
    }
}

pid_t writer_thread()
{
    DIR *tasks = opendir("/proc/self/task");
    pid_t found = 0;
    while (struct dirent *e = tasks ? readdir(tasks) : NULL) {
        std::string comm = read_file(std::string("/proc/self/task/") + e->d_name + "/comm");
        if (comm == SYS_WRITER_THREAD "\n")
            found = atoi(e->d_name);
    }
    if (tasks)
        closedir(tasks);
    return found;
}

// How many times a file came to be named name in the folder that watch
// watches: a write through a temp file, or a new file.
int files_named(int watch, const char *name)
{
    alignas(struct inotify_event) char buf[64 * 1024];
    int count = 0;
    ssize_t n;
    while ((n = read(watch, buf, sizeof buf)) > 0)
        for (char *p = buf; p < buf + n;) {
            struct inotify_event *e = (struct inotify_event *)p;
            if (e->len && strcmp(e->name, name) == 0)
                count++;
            p += sizeof *e + e->len;
        }
    return count;
}

TEST_F(Writer, AJobThatWaitsIsReplacedByANewerOne)
{
    std::string copy = path("copy");
    ASSERT_EQ(job(copy, "0", SYS_FILE_NEW), 0); // starts the thread, idle again
    pid_t thread = writer_thread();
    ASSERT_GT(thread, 0) << "no thread named " SYS_WRITER_THREAD;
    ASSERT_EQ(pipe(entered), 0);
    ASSERT_EQ(pipe(gate), 0);
    struct sigaction sa = {}, old;
    sa.sa_handler = hold_here;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    ASSERT_EQ(syscall(SYS_tgkill, getpid(), thread, SIGUSR1), 0);
    char c;
    ASSERT_EQ(read(entered[0], &c, 1), 1); // the writer is held
    for (const char *data : {"1", "2", "3"})
        sys_writer_put(copy.c_str(), data, 1, 0);
    int err = -1;
    EXPECT_FALSE(sys_writer_idle(&err)) << "the jobs were done by no one";
    ASSERT_EQ(write(gate[1], "x", 1), 1);
    sys_writer_wait();

    EXPECT_TRUE(sys_writer_idle(&err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(read_file(copy), "3");
    EXPECT_EQ(files_named(watch, "copy"), 1) << "the jobs replaced wrote too";
    sigaction(SIGUSR1, &old, NULL);
    close(watch);
    for (int fd : {entered[0], entered[1], gate[0], gate[1]})
        close(fd);
}

} // namespace
