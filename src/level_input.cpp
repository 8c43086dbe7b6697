// A LEVEL's bytes for the readers: a file by name, bounded and never waited
// on, or the standard input, taken whole once.
#include "level_input.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "shown_name.h"
#include "sys_file.h"
#include "sys_report.h"

#define STDIO_PATH "-"

// A map file from the standard input is taken whole up to this, so that
// check counts what L leaves unread as it does in a file; a level is 2640
// bytes, L reads 64 KiB.
#define STDIN_MAP_MAX ((size_t)1 << 20)

static int stdin_taken;

int is_stdio_path(const char *path)
{
    return strcmp(path, STDIO_PATH) == 0;
}

// The line for a file, or the standard input, that was not read.
static void warn_unread(const char *name, int err, size_t max)
{
    if (err == EFBIG)
        sys_warn("cannot read %s: over %zu KiB, far more than a level needs", shown_name(name), max >> 10);
    else
        sys_warn("cannot read %s: %s", shown_name(name), sys_file_error_text(err));
}

char *read_whole_file(const char *path, size_t max, size_t *size)
{
    int err;
    char *buf = sys_read_bounded_file(path, max, size, &err);
    if (!buf)
        warn_unread(path, err, max);
    return buf;
}

// Read once: a second "-" would find it used up and read an empty level.
static char *read_stdin(size_t max, size_t *size)
{
    if (stdin_taken++) {
        sys_warn("cannot read the standard input again: an earlier - took it");
        return NULL;
    }
    char *buf = (char *)malloc(max + 1);
    size_t n = 0;
    int err = buf ? sys_read_stdin(buf, max + 1, &n) : ENOMEM;
    if (!err && n > max)
        err = EFBIG;
    if (err) {
        free(buf);
        warn_unread("the standard input", err, max);
        return NULL;
    }
    *size = n;
    return buf;
}

char *read_input_file(const char *path, size_t max, size_t *size)
{
    return is_stdio_path(path) ? read_stdin(max, size) : read_whole_file(path, max, size);
}

// The map file reader and check take a path: the standard input becomes a
// file in memory, which they read (and stat) as any file.
const char *map_input_path(const char *path)
{
    static char memory_path[64];
    if (!is_stdio_path(path))
        return path;
    size_t size;
    char *data = read_stdin(STDIN_MAP_MAX, &size);
    if (!data)
        return NULL;
    int err = sys_memory_file("standard input", data, size, memory_path, sizeof memory_path);
    free(data);
    if (err) {
        warn_unread("the standard input", err, STDIN_MAP_MAX);
        return NULL;
    }
    return memory_path;
}
