// The one way a line reaches stderr, so every message has the same shape.
#include "sys_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *SYS_PROGRAM = "quorled";
void (*SYS_BEFORE_FATAL)(void);

int sys_visible_char(unsigned char c, char out[4])
{
    static const char LETTERS[] = "abtnvfr"; // \a (7) to \r (13)
    if (c >= 0x20 && c != 0x7F) {
        out[0] = (char)c;
        return 1;
    }
    out[0] = '\\';
    if (c >= '\a' && c <= '\r') {
        out[1] = LETTERS[c - '\a'];
        return 2;
    }
    out[1] = (char)('0' + (c >> 6));
    out[2] = (char)('0' + (c >> 3 & 7));
    out[3] = (char)('0' + (c & 7));
    return 4;
}

// Into out (room for 4 bytes a byte of s, and a zero) the line as shown.
static void make_visible(char *out, const char *s)
{
    for (; *s; s++)
        out += sys_visible_char((unsigned char)*s, out);
    *out = 0;
}

// Formatted whole and examined before anything of it reaches stderr, then
// written in one piece, as vfprintf writes to the unbuffered stream; without
// memory for that, as much as fixed buffers hold.
static void put_line(const char *fmt, va_list ap)
{
    char fixed[1024], fixed_shown[4 * sizeof fixed];
    va_list again;
    va_copy(again, ap);
    char *line = NULL;
    if (vasprintf(&line, fmt, ap) < 0)
        line = NULL;
    char *shown = line ? (char *)malloc(4 * strlen(line) + 1) : NULL;
    if (!shown)
        vsnprintf(fixed, sizeof fixed, fmt, again);
    va_end(again);
    make_visible(shown ? shown : fixed_shown, shown ? line : fixed);
    fprintf(stderr, "%s: %s\n", SYS_PROGRAM, shown ? shown : fixed_shown);
    free(shown);
    free(line);
}

void sys_warn(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    put_line(fmt, ap);
    va_end(ap);
}

void sys_fatal(const char *fmt, ...)
{
    if (SYS_BEFORE_FATAL)
        SYS_BEFORE_FATAL();
    va_list ap;
    va_start(ap, fmt);
    put_line(fmt, ap);
    va_end(ap);
    exit(1);
}
