// The writer thread holds at most one waiting job: the newest content is all
// that matters, so a job handed over while another waits replaces it.
#include "sys_writer.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sys_file.h"
#include "sys_path.h"

struct job {
    char path[SYS_PATH_SIZE];
    char *data; // NULL: remove
    size_t size;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static struct job waiting;
static int has_waiting, busy, started, failed;

static int do_job(const struct job *j)
{
    if (!j->data)
        return unlink(j->path) == 0 || errno == ENOENT ? 0 : errno;
    return sys_replace_file(j->path, j->data, j->size, SYS_FILE_SYNC);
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
        if (err)
            failed = err;
        pthread_cond_broadcast(&changed);
    }
    return NULL;
}

static int start_writer(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, writer, NULL) != 0)
        return 0;
    pthread_detach(thread);
    return started = 1;
}

// What sys_writer_error hands out; under the lock, as the thread sets it too.
static void note_failure(int err)
{
    pthread_mutex_lock(&lock);
    failed = err;
    pthread_mutex_unlock(&lock);
}

void sys_writer_put(const char *path, const void *data, size_t size)
{
    struct job j;
    snprintf(j.path, sizeof j.path, "%s", path);
    j.size = size;
    j.data = NULL;
    if (data && !(j.data = (char *)malloc(size ? size : 1))) {
        note_failure(ENOMEM);
        return;
    }
    if (data)
        memcpy(j.data, data, size);
    pthread_mutex_lock(&lock);
    if (!started && !start_writer()) {
        pthread_mutex_unlock(&lock);
        int err = do_job(&j);
        free(j.data);
        if (err)
            note_failure(err);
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
    while (has_waiting || busy)
        pthread_cond_wait(&changed, &lock);
    pthread_mutex_unlock(&lock);
}

int sys_writer_error(void)
{
    pthread_mutex_lock(&lock);
    int err = failed;
    failed = 0;
    pthread_mutex_unlock(&lock);
    return err;
}
