// Text and CSV forms of the grid, for people and for other tools.
#include "level_text.h"

#include <stdio.h>
#include <string.h>

#include "level.h"
#include "utf8.h"

int put_level_text(FILE *out)
{
    for (y = 0; y < LEVEL_ROWS; y++) {
        for (x = 0; x < LEVEL_COLS; x++)
            fputs(block_text(LEVEL[y][x]), out);
        putc('\n', out);
    }
    return !ferror(out);
}

int put_level_csv(FILE *out)
{
    for (y = 0; y < LEVEL_ROWS; y++)
        for (x = 0; x < LEVEL_COLS; x++)
            fprintf(out, "%d%c", LEVEL[y][x], x == LEVEL_COLS - 1 ? '\n' : ',');
    return !ferror(out);
}

// ---------------------------------------------------------------- reading

// The input split into lines: LF ends a line, a CR before it is dropped, a
// UTF-8 byte order mark before the first line is skipped (no editor shows
// it, so it takes no column).
struct line_reader {
    const char *p, *end;
    long line;
    const char *start; // first byte of the current line, for columns
};

static void begin_lines(struct line_reader *r, const char *data, long size)
{
    r->p = data;
    r->end = data + size;
    r->line = 0;
    if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        r->p += 3;
    r->start = r->p;
}

// The next line as [*from, *to); 0 when the input is used up.
static int next_line(struct line_reader *r, const char **from, const char **to)
{
    if (r->p >= r->end)
        return 0;
    if (r->line > 0)
        r->start = r->p;
    r->line++;
    const char *lf = (const char *)memchr(r->p, '\n', r->end - r->p);
    const char *stop = lf ? lf : r->end;
    *from = r->p;
    *to = stop > r->p && stop[-1] == '\r' ? stop - 1 : stop;
    r->p = lf ? lf + 1 : r->end;
    return 1;
}

static int refuse(struct text_fault *f, const struct line_reader *r, const char *at,
                  const char *why)
{
    f->line = r->line;
    f->column = utf8_count(r->start, at) + 1; // as editors and terminals count
    snprintf(f->why, sizeof f->why, "%s", why);
    return 0;
}

static int blank(const char *from, const char *to)
{
    for (; from < to; from++)
        if (*from != ' ' && *from != '\t')
            return 0;
    return 1;
}

// After the 40th row only empty lines may follow.
static int rest_is_empty(struct line_reader *r, struct text_fault *fault, const char *what)
{
    const char *from, *to;
    while (next_line(r, &from, &to))
        if (!blank(from, to))
            return refuse(fault, r, from, what);
    return 1;
}

static int read_text_row(struct line_reader *r, const char *p, const char *to,
                         struct text_fault *fault)
{
    for (x = 0; p < to; x++) {
        long code;
        int n = utf8_char(p, to, &code);
        if (n == 0)
            return refuse(fault, r, p, "not UTF-8 text");
        if (x == LEVEL_COLS)
            return refuse(fault, r, p, "more than 64 cells in the line");
        int type = block_of_text(p, n);
        if (type < 0) {
            char why[sizeof fault->why];
            snprintf(why, sizeof why, "unknown character U+%04lX: expected " TEXT_ALLOWED, code);
            return refuse(fault, r, p, why);
        }
        LEVEL[y][x] = (signed char)type;
        p += n;
    }
    return 1;
}

typedef int (*row_reader)(struct line_reader *r, const char *from, const char *to,
                          struct text_fault *fault);

// The 40 rows of data into the grid, each through read_row. When rows_are_due
// a missing row is a fault (CSV); text leaves the rows it lacks empty.
static int read_rows(const char *data, long size, struct text_fault *fault, row_reader read_row,
                     int rows_are_due, const char *too_many)
{
    clear_level();
    struct line_reader r;
    begin_lines(&r, data, size);
    const char *from, *to;
    for (y = 0; y < LEVEL_ROWS; y++) {
        if (!next_line(&r, &from, &to)) {
            if (!rows_are_due)
                return 1;
            char why[64];
            snprintf(why, sizeof why, "%d rows, 40 wanted", y);
            r.line++;
            r.start = r.p;
            return refuse(fault, &r, r.p, why);
        }
        if (!read_row(&r, from, to, fault))
            return 0;
    }
    return rest_is_empty(&r, fault, too_many);
}

int read_level_text(const char *data, long size, struct text_fault *fault)
{
    return read_rows(data, size, fault, read_text_row, 0, "more than 40 lines");
}

// One value of a CSV row from p on; *p is left after it and its spaces.
static int read_csv_value(struct line_reader *r, const char **p, const char *to,
                          struct text_fault *fault)
{
    const char *q = *p;
    while (q < to && (*q == ' ' || *q == '\t'))
        q++;
    const char *digits = q;
    if (q < to && (*q == '-' || *q == '+'))
        q++;
    long v = 0;
    const char *first = q;
    while (q < to && *q >= '0' && *q <= '9' && v <= 1000)
        v = v * 10 + (*q++ - '0');
    if (q == first)
        return refuse(fault, r, digits, "not a number");
    if (*digits == '-')
        v = -v;
    if (v < -128 || v > 127)
        return refuse(fault, r, digits, "value out of range -128..127");
    while (q < to && (*q == ' ' || *q == '\t'))
        q++;
    if (q < to && *q != ',')
        return refuse(fault, r, q, "expected a comma");
    LEVEL[y][x] = (signed char)v;
    *p = q;
    return 1;
}

static int read_csv_row(struct line_reader *r, const char *p, const char *to,
                        struct text_fault *fault)
{
    for (x = 0; x < LEVEL_COLS; x++) {
        if (x > 0) {
            if (p >= to) {
                char why[64];
                snprintf(why, sizeof why, "%d values in the row, 64 wanted", x);
                return refuse(fault, r, p, why);
            }
            p++; // the comma
        }
        if (!read_csv_value(r, &p, to, fault))
            return 0;
    }
    if (p < to)
        p++; // a comma ending the row
    if (!blank(p, to))
        return refuse(fault, r, p, "more than 64 values in the row");
    return 1;
}

int read_level_csv(const char *data, long size, struct text_fault *fault)
{
    return read_rows(data, size, fault, read_csv_row, 1, "more than 40 rows");
}
