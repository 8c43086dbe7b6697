// Locks that tell which files a running process holds: a flock on an open
// descriptor, which the kernel drops with the process however it ends, a
// kill too. A session of the editor holds its level file shared and its
// recovery copy exclusive; another looks at both without waiting.
#ifndef QUORLED_SYS_LOCK_H
#define QUORLED_SYS_LOCK_H

// What a name holds, as sys_lock_probe tells it.
enum sys_lock_state {
    SYS_LOCK_ABSENT, // nothing has the name
    SYS_LOCK_FREE,   // a regular file that no process holds
    SYS_LOCK_HELD,   // a regular file that a process holds
    SYS_LOCK_OTHER,  // anything else: a folder, a link, a FIFO, a device, a file it may not open
};

// What path holds; *mtime_ns the modification time of a regular file. Never
// follows a link, never blocks, holds nothing after.
int sys_lock_probe(const char *path, long long *mtime_ns);

// The regular file at path (not a link) that no process holds, taken: a
// descriptor holding its exclusive lock; -1 when there is no such file.
int sys_lock_take(const char *path);

// A shared lock on the regular file at path, links followed, as every
// session holds its level file: the descriptor, or -1 when there is no such
// file; *shared 1 when another process holds a lock on it too.
int sys_lock_share(const char *path, int *shared);

// Lets a lock go; -1 is none.
void sys_lock_release(int fd);

#endif
