// The level file formats quorlmap converts between, chosen by file ending:
// one table, each form with its reader, its file writer and its stream
// writer.
#ifndef QUORLED_LEVEL_FORMATS_H
#define QUORLED_LEVEL_FORMATS_H

#include <stdio.h>

struct level_refusal; // level_input.h

struct level_format {
    const char *ending; // ".map", matched without regard to case
    // Fills every cell of LEVEL from path; 0 after a message naming the file.
    // With refused given, a file that was read but holds no level is not
    // reported but told there (why not empty); the map file is never refused.
    int (*read)(const char *path, struct level_refusal *refused);
    // Writes LEVEL to path; 0 after a message naming the file.
    int (*write)(const char *path);
    // Writes LEVEL to a stream as write puts it in the file (a Tiled map
    // without its tile pictures); 0 on a write error.
    int (*put)(FILE *out);
};

// The table, ended by an entry with a null ending. A format without a
// reader (pictures) has a null read; pictures have a null put, for they are
// drawn with flags and a scale (put_level_stdout).
extern const struct level_format LEVEL_FORMATS[];

// The format of path by its ending, or NULL.
const struct level_format *level_format_of(const char *path);

// 1 when path is read as a map file: ending in .map or in none of the
// table's endings.
int is_map_path(const char *path);

// Reads a LEVEL in the form level_input_format gives it, onto an empty grid
// as L does: the table's read of that form. 0 after a message, also for a
// form that is only written (pictures); with refused given, a file that was
// read and holds no level is told there instead, unreported.
int read_level_file(const char *path, struct level_refusal *refused = NULL);

// The format whose ending is "." name ("map", "png"), without regard to
// case, or NULL.
const struct level_format *level_format_named(const char *name);

// 1 for the map file's entry of the table.
int is_map_format(const struct level_format *f);

// Every LEVEL read from now on is read in form f (quorlmap --from), whatever
// its name; NULL: by its name again.
void read_levels_as(const struct level_format *f);

// The format a LEVEL is read in: read_levels_as's, else by its ending, the
// map file for "-" and for an ending none of the table's.
const struct level_format *level_input_format(const char *path);

// LEVEL in form f on the standard output: a map file's bytes, the text forms,
// a Tiled map (its tile pictures not written: there is no folder beside it),
// or a picture with flags and scale as write_level_picture draws it (never to
// a terminal). 0 after a message.
int put_level_stdout(const struct level_format *f, int flags, int scale);

// The map file's writer: write_map, 0 after a message naming the file.
int write_map_file(const char *path);

#endif
