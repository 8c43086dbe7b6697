// What quorlmap's level readers read: a LEVEL's file whole, or for "-" the
// standard input (once a process); and how a reader refuses a file it read.
#ifndef QUORLED_LEVEL_INPUT_H
#define QUORLED_LEVEL_INPUT_H

#include <stddef.h>

// Why a reader refused a file it could read: it holds no level. Line and
// column (from 1; characters in the text forms) are 0 where the reason has
// no place in the text.
struct level_refusal {
    long line, column;
    char why[200];
};

// "-" as a LEVEL or OUT: the standard input or output.
int is_stdio_path(const char *path);

// As sys_read_bounded_file, NULL after a message naming the file.
char *read_whole_file(const char *path, size_t max, size_t *size);

// As read_whole_file, but "-" reads the standard input (once a process, at
// most max bytes as a file, EFBIG past that).
char *read_input_file(const char *path, size_t max, size_t *size);

// The path the map file reader opens for a LEVEL: path itself, or for "-" a
// file in memory holding the standard input (at most 1 MiB), so that check
// sees it as a file. NULL after a message.
const char *map_input_path(const char *path);

#endif
