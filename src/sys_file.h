// Files: reading a whole small file without blocking, and replacing a file's
// content so that a failure leaves the old one as it was, also with what a
// stream writer puts out; standard input as a file.
#ifndef QUORLED_SYS_FILE_H
#define QUORLED_SYS_FILE_H

#include <stddef.h>
#include <stdio.h>

// Error value for a path that is no regular file (folder, FIFO, device).
#define SYS_NOT_REGULAR (-1)

// Replace flags. SYS_FILE_SYNC: the new content is on disk before it replaces
// the old, and the replacement too once done. SYS_FILE_FOLLOW: a symbolic
// link's target is replaced and the link stays, and a file of several hard
// links is written in place; without it the link itself is replaced and its
// target never touched.
// SYS_FILE_NEW: the name must be free: EEXIST when anything has it, also
// when something takes it while the new file is written, so that of two
// processes claiming one name at once only one gets it (never written in
// place). SYS_FILE_EXCLUSIVE: the lock sys_replace_held_file keeps on the
// new file is exclusive, not shared.
#define SYS_FILE_SYNC 1
#define SYS_FILE_FOLLOW 2
#define SYS_FILE_NEW 4
#define SYS_FILE_EXCLUSIVE 8

// Reads at most size bytes of a regular file into buf; *got = bytes read.
// Never opens anything else, never blocks. Returns 0 or an errno value.
int sys_read_file(const char *path, void *buf, size_t size, size_t *got);

// Whether path is a regular file that can be opened for reading, found as
// sys_read_file finds it; *size = its bytes. Returns 0 or an errno value.
int sys_regular_file_size(const char *path, long *size);

// Replaces the regular file at path (or makes it) with size bytes of data,
// through a temp file renamed over it that keeps its owner, group and mode.
// The temp file is nameless until it is whole where the file system allows
// (a kill mid-write leaves nothing), and its name fits beside any name.
// Refuses a file the user may not write. Where no such temp file can be made
// the file is written in place, as a plain open would, once room for the new
// bytes is reserved. Returns 0, or an errno value with the old file as it was
// (in place: unless the disk fails mid-write). Ignores SIGXFSZ from then on,
// so a size limit is an error, not the end of the process.
int sys_replace_file(const char *path, const void *data, size_t size, int flags);

// sys_replace_file, and in *held a descriptor of the new file that holds a
// flock on it, taken before the file had its name, so that a file kept
// locked stays locked through its replacement; -1 when it was written in
// place (a lock on the old descriptor still holds it) or on failure.
int sys_replace_held_file(const char *path, const void *data, size_t size, int flags, int *held);

// As sys_replace_file, with what put writes to a stream (put(out, arg);
// 0 when it failed) as the new content, written to the temp file as it
// comes instead of held in memory: for a file too big to build first.
// Where the file must be written in place it is made in memory after all.
// put may be called again (a retry with another kind of temp file), and
// then writes the whole content anew. put's own failure is EIO unless
// errno says more.
int sys_replace_file_by(const char *path, int flags, int (*put)(FILE *out, void *arg), void *arg);

// Where sys_replace_file(path, ..., flags) would write, into target: with
// SYS_FILE_FOLLOW the file that path's links lead to, else path itself.
// Returns 0, or the error value such a replace fails with before it writes
// anything: a folder, FIFO or device there, a file the user may not write,
// a new file's folder missing or not writable.
int sys_replace_target(const char *path, int flags, char *target, size_t size);

// A file's identity: two names with the same are one file.
struct sys_file_id {
    unsigned long long device, inode;
};

// path's identity in *id, its symbolic links followed when follow is set.
// Returns 0, or an errno value (ENOENT: nothing there, or a dangling link).
int sys_file_id(const char *path, int follow, struct sys_file_id *id);

// Whether anything has the name path, a dangling link too (not followed).
int sys_name_taken(const char *path);

// What has the name path, a link not followed. SYS_NAME_NONE also when
// nothing can be told (a folder on the way that cannot be looked in): a
// write there then says why.
enum sys_name_kind { SYS_NAME_NONE, SYS_NAME_FILE, SYS_NAME_FOLDER, SYS_NAME_LINK, SYS_NAME_OTHER };
int sys_name_kind(const char *path);

// Removes the file or link named path (never a link's target); 0 or an errno value.
int sys_remove_file(const char *path);

// Reads standard input, whatever it is (pipe, terminal, file), until its end
// or size bytes; *got = bytes read. Returns 0 or an errno value.
int sys_read_stdin(void *buf, size_t size, size_t *got);

// A regular file in memory, called name, holding size bytes of data, and in
// path a name that sys_read_file and stat open it by. Returns 0 or an errno.
int sys_memory_file(const char *name, const void *data, size_t size, char *path, size_t path_size);

// 0 when path is a folder, else an errno value (ENOTDIR for another file).
int sys_folder_error(const char *path);

// 0 when path is a regular file (links followed) or names nothing yet: a
// missing file, or a dangling link, whose target a write makes. Else EISDIR
// for a folder, SYS_NOT_REGULAR for a FIFO, device or socket, or what stat
// fails with (ENOTDIR, ELOOP, EACCES...). Nothing is opened.
int sys_regular_or_new_error(const char *path);

// 1 when standard output is a terminal.
int sys_stdout_is_terminal(void);

// Removes the temp files that replaces of files beside path left when their process was killed.
void sys_remove_stray_temps(const char *path);

// Text of an error value of the calls above.
const char *sys_file_error(int err);

// The words for an error value of the file calls: sys_file_error's, but
// "out of memory" for ENOMEM.
const char *sys_file_error_text(int err);

// The whole regular file at path, at most max bytes (EFBIG past that), in a
// buffer the caller frees; NULL with an errno value in *err. Read as the map
// file is: never waited on, so a FIFO or device named there cannot hang it.
char *sys_read_bounded_file(const char *path, size_t max, size_t *size, int *err);

// What make puts out, in a buffer the caller frees; NULL when memory ran out.
char *sys_made_content(int (*make)(FILE *), size_t *size);

// Writes what make puts out to path, replacing the file in one piece and
// following a link as S does. 0 after a message naming the file.
int sys_write_made_file(const char *path, int (*make)(FILE *));

#endif
