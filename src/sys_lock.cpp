// Locks by flock. A lock is the open file's, not the process's: a second
// descriptor of the same file in the same process is another holder, which
// is how the tests play another session.
#include "sys_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define OPEN_FLAGS (O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
#define SHARE_TRIES 20 // a session's look holds its level exclusive for an instant

// A descriptor of the regular file at path, opened for reading where it may
// be (for writing else: a lock needs either), -1 for anything else. follow:
// a link at path is followed.
static int open_regular(const char *path, int follow, struct stat *st)
{
    int how = OPEN_FLAGS | (follow ? 0 : O_NOFOLLOW);
    int fd = open(path, O_RDONLY | how);
    if (fd < 0 && errno == EACCES)
        fd = open(path, O_WRONLY | how);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int sys_lock_probe(const char *path, long long *mtime_ns)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? SYS_LOCK_ABSENT : SYS_LOCK_OTHER;
    if (!S_ISREG(st.st_mode))
        return SYS_LOCK_OTHER;
    int fd = open_regular(path, 0, &st);
    if (fd < 0)
        return SYS_LOCK_OTHER;
    *mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    int state = flock(fd, LOCK_EX | LOCK_NB) == 0 ? SYS_LOCK_FREE : SYS_LOCK_HELD;
    close(fd);
    return state;
}

int sys_lock_take(const char *path)
{
    struct stat st;
    int fd = open_regular(path, 0, &st);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Waits a millisecond: another session's look at the level is that short.
static void pause_briefly(void)
{
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, NULL);
}

int sys_lock_share(const char *path, int *shared)
{
    struct stat st;
    *shared = 0;
    int fd = open_regular(path, 1, &st);
    if (fd < 0)
        return -1;
    // Alone if it can be held exclusive for a moment; then shared, as the
    // other sessions hold it.
    *shared = flock(fd, LOCK_EX | LOCK_NB) != 0;
    for (int i = 0; i < SHARE_TRIES; i++) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            return fd;
        pause_briefly();
    }
    close(fd);
    return -1;
}

void sys_lock_release(int fd)
{
    if (fd >= 0)
        close(fd);
}
