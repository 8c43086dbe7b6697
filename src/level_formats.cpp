// The format table: the map file through the level module's own reader and
// safe save; text and CSV through level_text; pictures through level_picture.
#include "level_formats.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "level.h"
#include "level_picture.h"
#include "level_text.h"
#include "sys_file.h"
#include "tmx.h"
#include "sys_report.h"

// A text level is some kilobytes; anything far bigger is no level.
#define TEXT_FILE_MAX ((size_t)1 << 20)

int use_level_path(const char *path)
{
    if (strlen(path) >= sizeof FILENAME) {
        sys_warn("cannot use %s: %s", path, strerror(ENAMETOOLONG));
        return 0;
    }
    strcpy(FILENAME, path);
    return 1;
}

int read_map_file(const char *path)
{
    if (!use_level_path(path))
        return 0;
    clear_level();
    load_level();
    if (LOAD_ERROR) {
        if (LOAD_ERROR == ENOENT) // load_level reports every other error itself
            sys_warn("cannot read %s: %s", path, strerror(LOAD_ERROR));
        return 0;
    }
    return 1;
}

int write_map_file(const char *path)
{
    if (!use_level_path(path))
        return 0;
    save_level(); // its own message on failure
    return SAVE_ERROR == 0;
}

char *read_bounded_file(const char *path, size_t max, size_t *size, int *err)
{
    char *buf = (char *)malloc(max + 1);
    size_t n = 0;
    *err = buf ? sys_read_file(path, buf, max + 1, &n) : ENOMEM;
    if (!*err && n > max)
        *err = EFBIG;
    if (*err) {
        free(buf);
        return NULL;
    }
    *size = n;
    return buf;
}

char *read_whole_file(const char *path, size_t max, size_t *size)
{
    int err;
    char *buf = read_bounded_file(path, max, size, &err);
    if (!buf && err == EFBIG)
        sys_warn("cannot read %s: over %zu KiB, far more than a level needs", path, max >> 10);
    else if (!buf)
        sys_warn("cannot read %s: %s", path, file_error_text(err));
    return buf;
}

static int read_parsed(const char *path, int (*parse)(const char *, long, struct text_fault *),
                       struct level_refusal *refused)
{
    size_t size;
    char *data = read_whole_file(path, TEXT_FILE_MAX, &size);
    if (!data)
        return 0;
    struct text_fault fault;
    int ok = parse(data, (long)size, &fault);
    free(data);
    if (ok)
        return 1;
    if (!refused) {
        sys_warn("%s:%ld:%ld: %s", path, fault.line, fault.column, fault.why);
        return 0;
    }
    refused->line = fault.line;
    refused->column = fault.column;
    snprintf(refused->why, sizeof refused->why, "%s", fault.why);
    return 0;
}

const char *file_error_text(int err)
{
    return err == ENOMEM ? "out of memory" : sys_file_error(err);
}

char *made_content(int (*make)(FILE *), size_t *size)
{
    char *data = NULL;
    *size = 0;
    FILE *f = open_memstream(&data, size);
    int ok = f && make(f);
    if (f && fclose(f) != 0)
        ok = 0;
    if (!ok) {
        free(data);
        return NULL;
    }
    return data;
}

// In memory first, so that a failure leaves the old file whole.
int write_made_file(const char *path, int (*make)(FILE *))
{
    size_t size;
    char *data = made_content(make, &size);
    int err = data ? sys_replace_file(path, data, size, SYS_FILE_FOLLOW) : ENOMEM;
    free(data);
    if (err)
        sys_warn("cannot write %s: %s", path, file_error_text(err));
    return !err;
}

static int read_map_form(const char *path, struct level_refusal *)
{
    return read_map_file(path);
}

static int read_text_file(const char *path, struct level_refusal *refused)
{
    return read_parsed(path, read_level_text, refused);
}

static int write_text_file(const char *path)
{
    return write_made_file(path, write_level_text);
}

static int read_csv_file(const char *path, struct level_refusal *refused)
{
    return read_parsed(path, read_level_csv, refused);
}

static int write_csv_file(const char *path)
{
    return write_made_file(path, write_level_csv);
}

// The plain level area, as render draws it without options.
static int write_picture_file(const char *path)
{
    return write_level_picture(path, 0, 1);
}

const struct level_format LEVEL_FORMATS[] = {
    {".map", read_map_form, write_map_file},
    {".txt", read_text_file, write_text_file},
    {".csv", read_csv_file, write_csv_file},
    {".tmx", read_tmx_file, write_tmx_file},
    {".json", read_tiled_json_file, write_tiled_json_file},
    {".png", NULL, write_picture_file},
    {".bmp", NULL, write_picture_file},
    {NULL, NULL, NULL},
};

int path_ends_in(const char *path, const char *ending)
{
    size_t n = strlen(path), k = strlen(ending);
    return n > k && strcasecmp(path + n - k, ending) == 0;
}

const struct level_format *level_format_of(const char *path)
{
    for (const struct level_format *f = LEVEL_FORMATS; f->ending; f++)
        if (path_ends_in(path, f->ending))
            return f;
    return NULL;
}

int is_map_path(const char *path)
{
    const struct level_format *f = level_format_of(path);
    return !f || f == LEVEL_FORMATS;
}

int read_level_or_refusal(const char *path, struct level_refusal *refused)
{
    const struct level_format *f = level_format_of(path);
    if (!f)
        return read_map_file(path);
    if (!f->read) {
        sys_warn("cannot read %s: no level is read from this kind of file", path);
        return 0;
    }
    return f->read(path, refused);
}

int read_level_file(const char *path)
{
    return read_level_or_refusal(path, NULL);
}
