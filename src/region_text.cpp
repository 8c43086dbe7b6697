// A region as text and back.
#include "region_text.h"

#include <stdio.h>
#include <string.h>

#include "utf8.h"

int region_text(const struct region *r, char *out)
{
    char *p = out;
    for (int i = 0; i < r->height; i++) {
        for (int j = 0; j < r->width; j++) {
            const char *t = block_text(r->cells[i][j]);
            size_t n = strlen(t);
            memcpy(p, t, n);
            p += n;
        }
        *p++ = '\n';
    }
    *p = 0;
    return (int)(p - out);
}

// ---------------------------------------------------------------- reading

// A character named so that the message line's font shows it: printable
// ASCII in quotes, anything else (a tab, a no-break space, a letter of
// another script) by its code point, which tells look-alikes apart.
static void name_character(long code, char *out, size_t size)
{
    if (code > ' ' && code < 0x7F)
        snprintf(out, size, "'%c'", (char)code);
    else
        snprintf(out, size, "U+%04lX", code);
}

static int refuse(struct region_reading *how, long line, long column, const char *what)
{
    how->line = line;
    how->column = column;
    snprintf(how->why, sizeof how->why, "not a level region: %s at line %ld, column %ld", what,
             line, column);
    return 0;
}

// The value of one cell's character: '.' is an empty cell here besides the
// characters quorlmap reads, since a chat or a mail keeps dots where it may
// strip spaces.
static int cell_of_text(const char *p, int n)
{
    return n == 1 && *p == '.' ? 0 : block_of_text(p, n);
}

// Reads line number line, [from, to) without its line end, into row `row` of
// *r (past the region's room only checked). Returns 0 on a fault.
static int read_line(const char *from, const char *to, long line, struct region *r,
                     struct region_reading *how)
{
    int row = (int)(line - 1), cells = 0;
    for (const char *p = from; p < to; cells++) {
        long code;
        int n = utf8_char(p, to, &code);
        if (n == 0)
            return refuse(how, line, cells + 1, "not UTF-8 text");
        int v = cell_of_text(p, n);
        if (v < 0) {
            char name[16];
            name_character(code, name, sizeof name);
            return refuse(how, line, cells + 1, name);
        }
        if (row < LEVEL_ROWS && cells < LEVEL_COLS)
            r->cells[row][cells] = (signed char)v;
        else if (v != 0)
            how->cut |= row < LEVEL_ROWS ? REGION_CUT_COLUMNS : REGION_CUT_ROWS;
        p += n;
    }
    if (row < LEVEL_ROWS && cells > r->width)
        r->width = cells < LEVEL_COLS ? cells : LEVEL_COLS;
    return 1;
}

int read_region_text(const char *text, long size, struct region *to,
                     struct region_reading *how)
{
    struct region r;
    memset(&r, 0, sizeof r);
    memset(how, 0, sizeof *how);
    const char *p = text, *end = text + size;
    if (size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3; // no editor shows it, so it takes no column
    long line = 0;
    while (p < end) {
        const char *lf = (const char *)memchr(p, '\n', end - p);
        const char *stop = lf ? lf : end;
        const char *last = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
        if (!read_line(p, last, ++line, &r, how))
            return 0;
        p = lf ? lf + 1 : end;
    }
    r.height = line < LEVEL_ROWS ? (int)line : LEVEL_ROWS;
    if (r.width == 0) {
        how->line = how->column = 1;
        snprintf(how->why, sizeof how->why, "not a level region: no cells");
        return 0;
    }
    *to = r;
    return 1;
}
