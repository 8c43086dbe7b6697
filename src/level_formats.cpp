// The format table: the map file through the level module's own reader and
// safe save; text and CSV through level_text; Tiled's maps through tiled;
// pictures through level_picture.
#include "level_formats.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "level.h"
#include "level_input.h"
#include "level_picture.h"
#include "level_text.h"
#include "shown_name.h"
#include "sys_file.h"
#include "sys_path.h"
#include "sys_report.h"
#include "tiled.h"

// A text level is some kilobytes; anything far bigger is no level.
#define TEXT_FILE_MAX ((size_t)1 << 20)

// The map file as L reads it, onto an empty grid; "-" from a file in memory
// that holds the standard input. Never refused: any bytes are a level.
static int read_map_file(const char *path, struct level_refusal *)
{
    // For "-" this takes the standard input, which can be read only once, and gives the path of a
    // file in memory; a null result has had its message already, so the return below adds none.
    const char *file = map_input_path(path);
    if (!file)
        return 0;
    // read_map leaves the cells it does not reach as they were, so a short file would otherwise
    // keep parts of the previous level. When read_map then fails, LEVEL stays empty.
    clear_level();
    int err = read_map(file, NULL);
    // The message names path as the user gave it, since file may be the memory file's own path.
    if (err)
        sys_warn("cannot read %s: %s", shown_name(path), sys_file_error(err));
    return !err;
}

int write_map_file(const char *path)
{
    int err = write_map(path, NULL);
    if (err)
        sys_warn("cannot save %s: %s", shown_name(path), sys_file_error(err));
    return !err;
}

// The bytes write_map_file writes.
static int put_map_file(FILE *out)
{
    int size;
    // The buffer is shared and the next call overwrites it, so it is written out at once and not
    // freed.
    const char *bytes = level_file_bytes(&size);
    return fwrite(bytes, 1, (size_t)size, out) == (size_t)size;
}

// Shared by the text and CSV readers, which differ only in parse. A file that cannot be read has
// been reported by read_input_file; one that parse rejects is reported here with line and column,
// or handed to refused when the caller gave one.
static int read_parsed(const char *path, int (*parse)(const char *, long, struct text_fault *),
                       struct level_refusal *refused)
{
    size_t size;
    char *data = read_input_file(path, TEXT_FILE_MAX, &size);
    if (!data)
        return 0;
    struct text_fault fault;
    int ok = parse(data, (long)size, &fault);
    free(data);
    if (ok)
        return 1;
    if (!refused) {
        sys_warn("%s:%ld:%ld: %s", shown_name(path), fault.line, fault.column, fault.why);
        return 0;
    }
    refused->line = fault.line;
    refused->column = fault.column;
    // The reason is copied into the caller's own array, cut to fit if too long, because fault ends
    // with this call.
    snprintf(refused->why, sizeof refused->why, "%s", fault.why);
    return 0;
}

static int read_text_file(const char *path, struct level_refusal *refused)
{
    return read_parsed(path, read_level_text, refused);
}

static int write_text_file(const char *path)
{
    return sys_write_made_file(path, put_level_text);
}

static int read_csv_file(const char *path, struct level_refusal *refused)
{
    return read_parsed(path, read_level_csv, refused);
}

static int write_csv_file(const char *path)
{
    return sys_write_made_file(path, put_level_csv);
}

// The plain level area, as render draws it without options.
static int write_picture_file(const char *path)
{
    return write_level_picture(path, 0, 1);
}

// The map file must stay first: is_map_path and level_input_format take the table's address as its
// entry. The null ending stops the search loops.
const struct level_format LEVEL_FORMATS[] = {
    {".map", read_map_file, write_map_file, put_map_file},
    {".txt", read_text_file, write_text_file, put_level_text},
    {".csv", read_csv_file, write_csv_file, put_level_csv},
    {".tmx", read_tmx_file, write_tmx_file, put_level_tmx},
    {".json", read_tiled_json_file, write_tiled_json_file, put_level_tiled_json},
    {".png", NULL, write_picture_file, NULL},
    {".bmp", NULL, write_picture_file, NULL},
    {NULL, NULL, NULL, NULL},
};

const struct level_format *level_format_of(const char *path)
{
    for (const struct level_format *f = LEVEL_FORMATS; f->ending; f++)
        if (sys_path_ends_in(path, f->ending))
            return f;
    return NULL;
}

int is_map_path(const char *path)
{
    const struct level_format *f = level_format_of(path);
    return !f || f == LEVEL_FORMATS;
}

int read_level_file(const char *path, struct level_refusal *refused)
{
    // Never null, as the map file's entry stands in for an unknown ending, so only f->read needs a
    // test.
    const struct level_format *f = level_input_format(path);
    if (!f->read) {
        sys_warn("cannot read %s: no level is read from this kind of file", shown_name(path));
        return 0;
    }
    return f->read(path, refused);
}

// ---------------------------------------------------------------- standard input and output

static const struct level_format *input_form; // --from; NULL: by the name

int is_map_format(const struct level_format *f)
{
    return strcmp(f->ending, ".map") == 0;
}

static int is_picture_format(const struct level_format *f)
{
    return strcmp(f->ending, ".png") == 0 || strcmp(f->ending, ".bmp") == 0;
}

const struct level_format *level_format_named(const char *name)
{
    // Skips the ending's dot, so "PNG" finds ".png" while ".png" finds nothing.
    for (const struct level_format *f = LEVEL_FORMATS; f->ending; f++)
        if (strcasecmp(f->ending + 1, name) == 0)
            return f;
    return NULL;
}

void read_levels_as(const struct level_format *f)
{
    input_form = f;
}

const struct level_format *level_input_format(const char *path)
{
    // A form set by read_levels_as beats the name: with .txt set, a.csv is read as text. With none
    // set, a.csv is read as CSV, and "-" or a.dat as a map file.
    const struct level_format *f = input_form;
    if (!f && !is_stdio_path(path))
        f = level_format_of(path);
    return f ? f : LEVEL_FORMATS;
}

static int put_level(const struct level_format *f, int flags, int scale)
{
    // Pictures have a null put in the table, so they must branch off before the call below.
    if (is_picture_format(f))
        return put_level_picture(stdout, f->ending, flags, scale);
    return f->put(stdout);
}

int put_level_stdout(const struct level_format *f, int flags, int scale)
{
    if (is_picture_format(f) && sys_stdout_is_terminal()) {
        sys_warn("not writing a picture to a terminal: redirect the standard output");
        return 0;
    }
    if (is_picture_format(f) && !ready_picture(flags))
        return 0;
    // Cleared so that the message below cannot report a stale error from earlier work; if the
    // failure sets none, EIO is used.
    errno = 0;
    int ok = put_level(f, flags, scale);
    // Buffered bytes may fail only when flushed, so success needs the flush, the stream's error
    // flag and put_level's own result together.
    if (fflush(stdout) == 0 && !ferror(stdout) && ok)
        return 1;
    sys_warn("cannot write the standard output: %s", strerror(errno ? errno : EIO));
    return 0;
}
