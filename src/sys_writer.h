// A writer thread: files replaced or removed off the frame loop's thread, so
// that a slow disk's sync never holds a frame up.
#ifndef QUORLED_SYS_WRITER_H
#define QUORLED_SYS_WRITER_H

#include <stddef.h>

// Hands the writer a job: replace the file at path with size bytes of data
// (copied; synced, a link at path replaced rather than written through), or
// with data NULL remove it. A job not yet begun is replaced by the new one,
// which is newer. Starts the thread on first use; without one (no memory,
// no threads) the job is done at once.
void sys_writer_put(const char *path, const void *data, size_t size);

// Waits until every job handed over is done.
void sys_writer_wait(void);

// The errno value of the last job that failed since the last call (a
// missing file to remove is no failure), else 0.
int sys_writer_error(void);

#endif
