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
#include "sys_report.h"

// A text level is some kilobytes; anything far bigger is no level.
#define TEXT_FILE_MAX (1L << 20)

static int set_filename(const char *path)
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
    if (!set_filename(path))
        return 0;
    clear_level();
    load_level();
    if (LOAD_ERROR) {
        sys_warn("cannot read %s: %s", path, strerror(LOAD_ERROR));
        return 0;
    }
    return 1;
}

int write_map_file(const char *path)
{
    if (!set_filename(path))
        return 0;
    save_level(); // its own message on failure
    return SAVE_ERROR == 0;
}

// The whole file in a buffer the caller frees; NULL after a message.
static char *slurp(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        sys_warn("cannot read %s: %s", path, strerror(errno));
        return NULL;
    }
    char *buf = (char *)malloc(TEXT_FILE_MAX + 1);
    size_t n = buf ? fread(buf, 1, TEXT_FILE_MAX + 1, f) : 0;
    int err = ferror(f) ? (errno ? errno : EIO) : buf ? 0 : ENOMEM;
    fclose(f);
    if (!err && n > (size_t)TEXT_FILE_MAX)
        err = EFBIG;
    if (err) {
        sys_warn("cannot read %s: %s", path, strerror(err));
        free(buf);
        return NULL;
    }
    *size = (long)n;
    return buf;
}

static int read_parsed(const char *path, int (*parse)(const char *, long, struct text_fault *))
{
    long size;
    char *data = slurp(path, &size);
    if (!data)
        return 0;
    struct text_fault fault;
    int ok = parse(data, size, &fault);
    free(data);
    if (!ok)
        sys_warn("%s:%ld:%ld: %s", path, fault.line, fault.column, fault.why);
    return ok;
}

static int write_made(const char *path, int (*make)(FILE *))
{
    FILE *f = fopen(path, "wb");
    int ok = f && make(f) && fflush(f) == 0;
    int err = errno ? errno : EIO;
    if (f && fclose(f) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (!ok)
        sys_warn("cannot write %s: %s", path, strerror(err));
    return ok;
}

static int read_text_file(const char *path)
{
    return read_parsed(path, read_level_text);
}

static int write_text_file(const char *path)
{
    return write_made(path, write_level_text);
}

static int read_csv_file(const char *path)
{
    return read_parsed(path, read_level_csv);
}

static int write_csv_file(const char *path)
{
    return write_made(path, write_level_csv);
}

// The plain level area, as render draws it without options.
static int write_picture_file(const char *path)
{
    return write_level_picture(path, 0, 1);
}

const struct level_format LEVEL_FORMATS[] = {
    {".map", read_map_file, write_map_file},
    {".txt", read_text_file, write_text_file},
    {".csv", read_csv_file, write_csv_file},
    {".png", NULL, write_picture_file},
    {".bmp", NULL, write_picture_file},
    {NULL, NULL, NULL},
};

const struct level_format *level_format_of(const char *path)
{
    size_t n = strlen(path);
    for (const struct level_format *f = LEVEL_FORMATS; f->ending; f++) {
        size_t k = strlen(f->ending);
        if (n > k && strcasecmp(path + n - k, f->ending) == 0)
            return f;
    }
    return NULL;
}

int read_level_file(const char *path)
{
    const struct level_format *f = level_format_of(path);
    if (!f)
        return read_map_file(path);
    if (!f->read) {
        sys_warn("cannot read %s: no level is read from this kind of file", path);
        return 0;
    }
    return f->read(path);
}
