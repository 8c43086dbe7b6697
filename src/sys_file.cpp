// Reading and replacing files. A replace behaves as a plain open for writing
// would (links followed on request, owner and mode kept, a protected file
// refused), but never truncates the old content before the new is complete.
#include "sys_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys_path.h"
#include "sys_report.h"

#define MAX_LINK_HOPS 40 // the kernel's own limit

static int not_regular(const struct stat *st)
{
    return S_ISDIR(st->st_mode) ? EISDIR : SYS_NOT_REGULAR;
}

// Opens path for reading only when it is a regular file. It is looked at
// before it is opened: a device is never opened, a FIFO never waited on.
// Returns the descriptor, or -1 with *err an errno value or SYS_NOT_REGULAR.
static int open_regular(const char *path, struct stat *st, int *err)
{
    if (stat(path, st) != 0) {
        *err = errno;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *err = not_regular(st);
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    *err = 0;
    if (fstat(fd, st) != 0)
        *err = errno;
    else if (!S_ISREG(st->st_mode))
        *err = not_regular(st); // swapped since the stat
    if (*err) {
        close(fd);
        return -1;
    }
    return fd;
}

int sys_read_file(const char *path, void *buf, size_t size, size_t *got)
{
    *got = 0;
    struct stat st;
    int err;
    int fd = open_regular(path, &st, &err);
    if (fd < 0)
        return err;
    while (!err && *got < size) {
        ssize_t n = read(fd, (char *)buf + *got, size - *got);
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            break;
        else if (n > 0)
            *got += (size_t)n;
    }
    close(fd);
    return err;
}

int sys_regular_file_size(const char *path, long *size)
{
    struct stat st;
    int err;
    int fd = open_regular(path, &st, &err);
    if (fd < 0)
        return err;
    close(fd);
    *size = (long)st.st_size;
    return 0;
}

// ---------------------------------------------------------------- replacing

static int copy_path(char *out, size_t size, const char *path)
{
    return snprintf(out, size, "%s", path) >= (int)size ? ENAMETOOLONG : 0;
}

// Follows symbolic links from path to the file they name, which need not
// exist yet (a plain open creates a dangling link's target).
static int resolve_links(char *out, size_t size, const char *path)
{
    int err = copy_path(out, size, path);
    for (int hop = 0; !err && hop < MAX_LINK_HOPS; hop++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        char link[SYS_PATH_SIZE];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        char *slash = strrchr(out, '/');
        if (link[0] == '/' || !slash)
            err = copy_path(out, size, link);
        else {
            size_t folder = (size_t)(slash + 1 - out); // relative to the link's folder
            err = copy_path(out + folder, size - folder, link);
        }
    }
    return err ? err : ELOOP;
}

// Syncs the folder so that the rename itself survives a crash.
static void sync_folder_of(const char *path)
{
    char dir[SYS_PATH_SIZE];
    sys_folder_of(dir, sizeof dir, path);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static mode_t new_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

static int write_all(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        size -= (size_t)n;
    }
    return 0;
}

// What a replace writes: size bytes of data, or what put writes to a
// stream (with arg), which need not fit in memory.
struct content {
    const void *data;
    size_t size;
    int (*put)(FILE *out, void *arg);
    void *arg;
};

// A stream's writes go straight to fd, through a descriptor of its own, so
// that fd stays open for what follows the write.
static int put_content(int fd, const struct content *c)
{
    int copy = dup(fd);
    FILE *f = copy >= 0 ? fdopen(copy, "wb") : NULL;
    if (!f) {
        int err = errno;
        if (copy >= 0)
            close(copy);
        return err;
    }
    errno = 0;
    int ok = c->put(f, c->arg) && fflush(f) == 0 && !ferror(f);
    int err = ok ? 0 : errno ? errno : EIO;
    if (fclose(f) != 0 && !err)
        err = errno;
    return err;
}

static int write_content(int fd, const struct content *c)
{
    return c->put ? put_content(fd, c) : write_all(fd, c->data, c->size);
}

// Temp files are named ".quorl-XXXXXX" beside their target: short, so that
// one fits beside a name of any legal length. Each is locked (a shared
// flock) until it is renamed, so sys_remove_stray_temps knows those whose
// process died: the kernel drops the lock with the process, whatever
// became of its process id.
#define TEMP_PREFIX ".quorl-"
#define TEMP_LETTERS 6
#define TEMP_NAME_SIZE 16
#define TEMP_TRIES 100

// Internal results of the temp file's steps, beside the errno values.
#define NO_TEMP (-2) // none can be made: the caller may write in place
#define NO_LINK (-3) // an unnamed one cannot be given a name: make a named one

static const char TEMP_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

static void temp_name(char *out)
{
    unsigned char r[TEMP_LETTERS];
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r)
        for (size_t i = 0; i < sizeof r; i++)
            r[i] = (unsigned char)rand();
    int n = snprintf(out, TEMP_NAME_SIZE, "%s", TEMP_PREFIX);
    for (size_t i = 0; i < sizeof r; i++)
        out[n++] = TEMP_ALPHABET[r[i] % (sizeof TEMP_ALPHABET - 1)];
    out[n] = 0;
}

// The lock a temp file takes as it is made: exclusive for a file that is to
// stay held (SYS_FILE_EXCLUSIVE), which no other descriptor can then share.
static int temp_lock(int flags)
{
    return (flags & SYS_FILE_EXCLUSIVE) ? LOCK_EX : LOCK_SH;
}

// A file in folder dir without a name (O_TMPFILE), which a kill at any
// moment of the write leaves nowhere; -1 where the file system has none.
static int open_unnamed(int dir, int lock)
{
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        flock(fd, lock); // held before it has a name
    return fd;
}

static int open_named(int dir, char *temp, int lock)
{
    for (int i = 0; i < TEMP_TRIES; i++) {
        temp_name(temp);
        int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            flock(fd, lock);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Names the unnamed file fd name in dir: 0, EEXIST when the name is taken,
// or NO_LINK when it cannot be named at all. Linking a descriptor needs a
// privilege on older kernels; its /proc name does not.
static int link_unnamed_as(int fd, int dir, const char *name)
{
    if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno == EEXIST ? EEXIST : NO_LINK;
}

// Gives the unnamed file fd a temp name in dir, once it is whole.
static int link_unnamed(int fd, int dir, char *temp)
{
    for (int i = 0; i < TEMP_TRIES; i++) {
        temp_name(temp);
        int err = link_unnamed_as(fd, dir, temp);
        if (err != EEXIST) {
            if (err)
                temp[0] = 0;
            return err;
        }
    }
    temp[0] = 0;
    return EEXIST;
}

// A temp file in dir that can stand in for the target: the old file's
// owner, group and mode, or a new file's mode. Unnamed where the file system
// allows (temp left empty), else named temp. NO_TEMP when there is none (a
// folder the user may not write, an owner the user may not give), *err why.
static int make_temp(int dir, char *temp, const struct stat *old, int unnamed, int flags, int *err)
{
    temp[0] = 0;
    int fd = unnamed ? open_unnamed(dir, temp_lock(flags)) : -1;
    if (fd < 0)
        fd = open_named(dir, temp, temp_lock(flags));
    if (fd < 0) {
        *err = errno;
        return NO_TEMP;
    }
    int failed = old ? fchown(fd, old->st_uid, old->st_gid) != 0 : 0;
    // After fchown, which clears set-id bits.
    if (!failed)
        failed = fchmod(fd, old ? old->st_mode & 07777 : new_file_mode()) != 0;
    if (failed) {
        *err = errno;
        close(fd);
        if (temp[0])
            unlinkat(dir, temp, 0);
        return NO_TEMP;
    }
    return fd;
}

// Fails before the first byte when the new content cannot fit (size limit,
// full disk), so an in-place write does not stop half-way for those.
static int reserve(int fd, size_t size)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur)
        return EFBIG;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return errno;
    return 0;
}

// Ends a write: syncs when asked and closes fd, keeping the first error.
static int finish_write(int fd, int flags, int err)
{
    if (!err && (flags & SYS_FILE_SYNC) && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    return err;
}

// As a plain open would write it, for a file whose folder takes no temp file.
static int write_in_place(const char *target, const void *data, size_t size, int flags)
{
    int fd = open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = not_regular(&st);
    if (!err)
        err = reserve(fd, size);
    if (!err)
        err = write_all(fd, data, size);
    if (!err && ftruncate(fd, (off_t)size) != 0)
        err = errno;
    return finish_write(fd, flags, err);
}

// Gives temp the name name, both in folder dir, only while nothing has that
// name: EEXIST else, so that of two processes claiming one name at once,
// one gets it. A file system without RENAME_NOREPLACE refuses a link to a
// taken name all the same.
static int put_as_new(int dir, const char *temp, const char *name)
{
    if (renameat2(dir, temp, dir, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (linkat(dir, temp, dir, name, 0) != 0)
        return errno;
    unlinkat(dir, temp, 0);
    return 0;
}

// Puts temp in name's place, both in folder dir. Without a sync, renaming
// over a file makes ext4 write the new data out at once (its guard for
// unsynced replaces), which costs a screenshot about 1.5 ms a frame;
// exchanging the two names and then removing the old file costs 0.2 ms, and
// the name holds a whole file at every moment all the same.
static int put_in_place(int dir, const char *temp, const char *name, int flags)
{
    if (flags & SYS_FILE_NEW)
        return put_as_new(dir, temp, name);
    if (!(flags & SYS_FILE_SYNC) && renameat2(dir, temp, dir, name, RENAME_EXCHANGE) == 0) {
        // The old file, unlocked under the temp name, may already be gone
        // to another start's clean-up.
        if (unlinkat(dir, temp, 0) == 0 || errno == ENOENT)
            return 0;
        int err = errno; // a folder slipped in since the check: give it back
        renameat2(dir, temp, dir, name, RENAME_EXCHANGE);
        return err;
    }
    return renameat(dir, temp, dir, name) == 0 ? 0 : errno;
}

static int hold_temp(int dir, const char *temp)
{
    int fd = openat(dir, temp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fd = openat(dir, temp, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        flock(fd, LOCK_SH);
    return fd;
}

// The descriptor that keeps the temp file fd locked once fd is closed: for
// an exclusive lock fd's own (a copy shares its lock), else a second one,
// for reading where it can, so that no watcher of the folder sees the file
// written again once it has its name.
static int keep_lock(int fd, int dir, const char *temp, int flags)
{
    return (flags & SYS_FILE_EXCLUSIVE) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : hold_temp(dir, temp);
}

// Writes the new content to a temp file in dir and puts it in name's place;
// NO_TEMP when no temp file can be made, NO_LINK when an unnamed one could
// not be named. A failure removes the temp file. With held, the descriptor
// that holds the new file's lock is handed over rather than closed.
static int replace_through_temp(int dir, const char *name, const struct stat *old,
                                const struct content *c, int flags, int unnamed, int *held)
{
    char temp[TEMP_NAME_SIZE];
    int err = 0;
    int fd = make_temp(dir, temp, old, unnamed, flags, &err);
    if (fd < 0)
        return old ? NO_TEMP : err;
    err = write_content(fd, c);
    if (!err && (flags & SYS_FILE_SYNC) && fsync(fd) != 0)
        err = errno;
    // Named only now, so that a kill before this line leaves nothing; a new
    // name is claimed by the link itself.
    int placed = 0;
    if (!err && !temp[0] && (flags & SYS_FILE_NEW)) {
        err = link_unnamed_as(fd, dir, name);
        placed = !err;
    }
    if (!err && !temp[0] && !placed)
        err = link_unnamed(fd, dir, temp);
    // Closed before the rename, so that a failing close (as NFS reports a
    // failed write) keeps the old file; another descriptor holds the lock.
    int hold = err ? -1 : keep_lock(fd, dir, placed ? name : temp, flags);
    err = finish_write(fd, 0, err);
    if (!err && !placed)
        err = put_in_place(dir, temp, name, flags);
    if (err && (placed || temp[0]))
        unlinkat(dir, placed ? name : temp, 0);
    if (hold >= 0 && held && !err)
        *held = hold;
    else if (hold >= 0)
        close(hold);
    return err;
}

// In place the new content must be whole before the first byte is written,
// so a stream's is made in memory first: the rare case of a folder that
// takes no temp file, or of hard links.
static int write_content_in_place(const char *target, const struct content *c, int flags)
{
    if (!c->put)
        return write_in_place(target, c->data, c->size, flags);
    char *data = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    if (!f)
        return ENOMEM;
    errno = 0;
    int err = c->put(f, c->arg) ? 0 : errno ? errno : EIO;
    if (fclose(f) != 0 && !err)
        err = ENOMEM;
    if (!err)
        err = write_in_place(target, data, size, flags);
    free(data);
    return err;
}

static int replace_with(const char *path, const struct content *c, int flags, int *held)
{
    if (held)
        *held = -1;
    // A size limit would otherwise kill the process mid-write, temp file left.
    signal(SIGXFSZ, SIG_IGN);
    char target[SYS_PATH_SIZE];
    int err = (flags & SYS_FILE_FOLLOW) ? resolve_links(target, sizeof target, path)
                                        : copy_path(target, sizeof target, path);
    if (err)
        return err;
    struct stat old;
    int exists = lstat(target, &old) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && (flags & SYS_FILE_NEW))
        return EEXIST;
    int regular = exists && S_ISREG(old.st_mode);
    if (exists && !regular && !S_ISLNK(old.st_mode))
        return not_regular(&old);
    if (regular && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return errno;

    // A renamed temp file would part the file's other hard links from it,
    // where a plain open writes through every name.
    if (regular && old.st_nlink > 1 && (flags & SYS_FILE_FOLLOW))
        return write_content_in_place(target, c, flags);

    char folder[SYS_PATH_SIZE];
    sys_folder_of(folder, sizeof folder, target);
    const char *slash = strrchr(target, '/');
    const char *name = slash ? slash + 1 : target;
    int dir = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return regular ? write_content_in_place(target, c, flags) : errno;
    const struct stat *kept = regular ? &old : NULL;
    err = replace_through_temp(dir, name, kept, c, flags, 1, held);
    if (err == NO_LINK)
        err = replace_through_temp(dir, name, kept, c, flags, 0, held);
    close(dir);
    if (err == NO_TEMP)
        return write_content_in_place(target, c, flags);
    if (!err && (flags & SYS_FILE_SYNC))
        sync_folder_of(target);
    return err;
}

int sys_replace_file(const char *path, const void *data, size_t size, int flags)
{
    return sys_replace_held_file(path, data, size, flags, NULL);
}

int sys_replace_held_file(const char *path, const void *data, size_t size, int flags, int *held)
{
    struct content c = {data, size, NULL, NULL};
    return replace_with(path, &c, flags, held);
}

int sys_replace_file_by(const char *path, int flags, int (*put)(FILE *out, void *arg), void *arg)
{
    struct content c = {NULL, 0, put, arg};
    return replace_with(path, &c, flags, NULL);
}

// ---------------------------------------------------------------- strays

// Whether name is one of the temp files' names.
static int temp_file_name(const char *name)
{
    size_t n = strlen(TEMP_PREFIX);
    return strncmp(name, TEMP_PREFIX, n) == 0 && strlen(name) == n + TEMP_LETTERS &&
           strspn(name + n, TEMP_ALPHABET) == TEMP_LETTERS;
}

// A temp file that no process holds locked: its writer was killed.
static void remove_if_stray(int dir, const char *name)
{
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlinkat(dir, name, 0);
    close(fd);
}

void sys_remove_stray_temps(const char *path)
{
    char folder[SYS_PATH_SIZE];
    sys_folder_of(folder, sizeof folder, path);
    DIR *d = opendir(folder);
    if (!d)
        return;
    struct dirent *e;
    while ((e = readdir(d)))
        if (temp_file_name(e->d_name))
            remove_if_stray(dirfd(d), e->d_name);
    closedir(d);
}

int sys_replace_target(const char *path, int flags, char *target, size_t size)
{
    int err = (flags & SYS_FILE_FOLLOW) ? resolve_links(target, size, path)
                                        : copy_path(target, size, path);
    if (err)
        return err;
    struct stat st;
    int exists = lstat(target, &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISREG(st.st_mode)) // replaced, or else written in place
        return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0 ? errno : 0;
    if (exists && !S_ISLNK(st.st_mode))
        return not_regular(&st);
    char dir[SYS_PATH_SIZE]; // a new file, or a link replaced: a temp file in the folder
    sys_folder_of(dir, sizeof dir, target);
    return faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
}

int sys_file_id(const char *path, int follow, struct sys_file_id *id)
{
    struct stat st;
    if ((follow ? stat(path, &st) : lstat(path, &st)) != 0)
        return errno;
    id->device = (unsigned long long)st.st_dev;
    id->inode = (unsigned long long)st.st_ino;
    return 0;
}

int sys_name_taken(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int sys_name_kind(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return SYS_NAME_NONE;
    if (S_ISREG(st.st_mode))
        return SYS_NAME_FILE;
    if (S_ISDIR(st.st_mode))
        return SYS_NAME_FOLDER;
    return S_ISLNK(st.st_mode) ? SYS_NAME_LINK : SYS_NAME_OTHER;
}

int sys_remove_file(const char *path)
{
    return unlink(path) == 0 ? 0 : errno;
}

// ---------------------------------------------------------------- standard streams

int sys_read_stdin(void *buf, size_t size, size_t *got)
{
    *got = 0;
    while (*got < size) {
        ssize_t n = read(STDIN_FILENO, (char *)buf + *got, size - *got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        *got += (size_t)n;
    }
    return 0;
}

// The descriptor stays open for the rest of the process: the path names it.
int sys_memory_file(const char *name, const void *data, size_t size, char *path, size_t path_size)
{
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = write_all(fd, data, size);
    if (!err && snprintf(path, path_size, "/proc/self/fd/%d", fd) >= (int)path_size)
        err = ENAMETOOLONG;
    if (err)
        close(fd);
    return err;
}

int sys_folder_error(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int sys_regular_or_new_error(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? 0 : errno;
    return S_ISREG(st.st_mode) ? 0 : not_regular(&st);
}

int sys_stdout_is_terminal(void)
{
    return isatty(STDOUT_FILENO);
}

const char *sys_file_error(int err)
{
    return err == SYS_NOT_REGULAR ? "not a regular file" : strerror(err);
}

const char *sys_file_error_text(int err)
{
    return err == ENOMEM ? "out of memory" : sys_file_error(err);
}

char *sys_read_bounded_file(const char *path, size_t max, size_t *size, int *err)
{
    char *buf = (char *)malloc(max + 1);
    size_t n = 0;
    *err = buf ? sys_read_file(path, buf, max + 1, &n) : ENOMEM;
    if (!*err && n > max)
        *err = EFBIG;
    if (*err) {
        free(buf);
        return NULL;
    }
    *size = n;
    return buf;
}

char *sys_made_content(int (*make)(FILE *), size_t *size)
{
    char *data = NULL;
    *size = 0;
    FILE *f = open_memstream(&data, size);
    int ok = f && make(f);
    if (f && fclose(f) != 0)
        ok = 0;
    if (!ok) {
        free(data);
        return NULL;
    }
    return data;
}

// In memory first, so that a failure leaves the old file whole.
int sys_write_made_file(const char *path, int (*make)(FILE *))
{
    size_t size;
    char *data = sys_made_content(make, &size);
    int err = data ? sys_replace_file(path, data, size, SYS_FILE_FOLLOW) : ENOMEM;
    free(data);
    if (err)
        sys_warn("cannot write %s: %s", path, sys_file_error_text(err));
    return !err;
}
