// A writer thread: the file the caller keeps (the recovery copy) replaced or
// removed off the frame loop, so that a slow disk's sync never holds a frame
// up, and held under an exclusive lock for as long as it is kept, so that
// other processes can tell it is in use.
#ifndef QUORLED_SYS_WRITER_H
#define QUORLED_SYS_WRITER_H

#include <stddef.h>

// The writer thread's name, as ps -L and /proc show it.
#define SYS_WRITER_THREAD "quorled-writer"

// Hands the writer a job. With data: path gets size bytes of data (copied;
// synced, a link at path replaced rather than written through), replacing
// the file held, or with flags SYS_FILE_NEW (sys_file.h) as a new file at a
// name nothing has yet (EEXIST else), letting go of the file held before.
// With data NULL: the file held, at path, is removed. The new file is held
// from before it has its name, and the file held before is let go only once
// it is replaced, so the name is never unlocked. A path that does not name
// the file held fails the job with ESTALE, nothing written or removed, and
// the file is let go: another program replaced or removed it. A job not yet
// begun is replaced by a newer one. Starts the thread on first use; without
// one (no memory, no threads) the job is done at once.
void sys_writer_put(const char *path, const void *data, size_t size, int flags);

// Waits until every job handed over is done.
void sys_writer_wait(void);

// 1 when no job waits or runs, with *err the errno value of the last job
// done (0 when it worked, and before any), else 0.
int sys_writer_idle(int *err);

// Waits until the writer is idle, then holds the file whose descriptor fd
// holds a lock (-1: none), letting go of the file held until then.
void sys_writer_hold(int fd);

// Whether path names the file held (the same file, not just the same name).
int sys_writer_holds(const char *path);

#endif
