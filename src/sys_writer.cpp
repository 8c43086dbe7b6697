// The writer thread holds at most one waiting job: the newest content is all
// that matters, so a job handed over while another waits replaces it. The
// file held is touched only by a job or while no job runs, under the lock.
#include "sys_writer.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys_file.h"
#include "sys_path.h"

struct job {
    char path[SYS_PATH_SIZE];
    char *data; // NULL: remove
    size_t size;
    int flags;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static struct job waiting;
static int has_waiting, busy, started, last_error;
static int held = -1; // the descriptor that holds the file kept

static void let_go(void)
{
    if (held >= 0)
        close(held);
    held = -1;
}

static int names_held(const char *path)
{
    struct stat at, kept;
    return held >= 0 && lstat(path, &at) == 0 && fstat(held, &kept) == 0 &&
           at.st_dev == kept.st_dev && at.st_ino == kept.st_ino;
}

static int write_file(const struct job *j)
{
    int fd;
    int err = sys_replace_held_file(j->path, j->data, j->size,
                                    j->flags | SYS_FILE_SYNC | SYS_FILE_EXCLUSIVE, &fd);
    if (!err && fd >= 0) { // else written in place: held as it was
        let_go();
        held = fd;
    }
    return err;
}

static int do_job(const struct job *j)
{
    if (!(j->flags & SYS_FILE_NEW) && !names_held(j->path)) {
        let_go();
        return ESTALE;
    }
    if (j->data)
        return write_file(j);
    int err = unlink(j->path) == 0 || errno == ENOENT ? 0 : errno;
    if (!err) // removed first, so that the name is never there unlocked
        let_go();
    return err;
}

static void *writer(void *)
{
    pthread_mutex_lock(&lock);
    for (;;) {
        while (!has_waiting)
            pthread_cond_wait(&changed, &lock);
        struct job j = waiting; // the path is copied; the data now belongs here
        has_waiting = 0;
        busy = 1;
        pthread_mutex_unlock(&lock);
        int err = do_job(&j);
        free(j.data);
        pthread_mutex_lock(&lock);
        busy = 0;
        last_error = err;
        pthread_cond_broadcast(&changed);
    }
    return NULL;
}

static int start_writer(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, writer, NULL) != 0)
        return 0;
    pthread_setname_np(thread, SYS_WRITER_THREAD); // for ps, a debugger, the tests
    pthread_detach(thread);
    return started = 1;
}

static void wait_idle(void)
{
    while (has_waiting || busy)
        pthread_cond_wait(&changed, &lock);
}

void sys_writer_put(const char *path, const void *data, size_t size, int flags)
{
    struct job j;
    snprintf(j.path, sizeof j.path, "%s", path);
    j.size = size;
    j.flags = flags;
    j.data = NULL;
    pthread_mutex_lock(&lock);
    if (data && !(j.data = (char *)malloc(size ? size : 1))) {
        wait_idle();
        last_error = ENOMEM;
        pthread_mutex_unlock(&lock);
        return;
    }
    if (data)
        memcpy(j.data, data, size);
    if (!started && !start_writer()) { // done here, as the thread would
        wait_idle();
        last_error = do_job(&j);
        free(j.data);
        pthread_mutex_unlock(&lock);
        return;
    }
    if (has_waiting)
        free(waiting.data);
    waiting = j;
    has_waiting = 1;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

void sys_writer_wait(void)
{
    pthread_mutex_lock(&lock);
    wait_idle();
    pthread_mutex_unlock(&lock);
}

int sys_writer_idle(int *err)
{
    pthread_mutex_lock(&lock);
    int idle = !has_waiting && !busy;
    if (idle)
        *err = last_error;
    pthread_mutex_unlock(&lock);
    return idle;
}

void sys_writer_hold(int fd)
{
    pthread_mutex_lock(&lock);
    wait_idle();
    let_go();
    held = fd;
    pthread_mutex_unlock(&lock);
}

int sys_writer_holds(const char *path)
{
    pthread_mutex_lock(&lock);
    wait_idle();
    int holds = names_held(path);
    pthread_mutex_unlock(&lock);
    return holds;
}
