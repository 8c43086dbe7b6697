// Names made safe to print. The plain style is the reporter's own, so a
// name shows the same inside any line; a name without control characters
// shows as it is, bytes that are no UTF-8 included.
#include "shown_name.h"

#include <stdio.h>
#include <string.h>

#include "sys_path.h"
#include "sys_report.h"

#define SHOWN_BUFFERS 4
#define SHOWN_SIZE (4 * SYS_PATH_SIZE) // a path of control characters, each \ooo

static enum name_style style = NAME_PLAIN;

void show_names_as(enum name_style s)
{
    style = s;
}

// The bytes that show c in style s; the count written.
static int shown_char(unsigned char c, enum name_style s, char out[4])
{
    if (s == NAME_PLAIN)
        return sys_visible_char(c, out);
    if (c < 0x20 || c == 0x7F || c == '%' || c == ':' || c == ',')
        return snprintf(out, 4, "%%%02X", c);
    out[0] = (char)c;
    return 1;
}

size_t quote_name(char *out, size_t size, const char *name, enum name_style s)
{
    char piece[4];
    size_t whole = 0;
    for (const char *p = name; *p; p++)
        whole += (size_t)shown_char((unsigned char)*p, s, piece);
    if (size == 0)
        return whole;
    // A name that does not fit keeps whole pieces, and room for the mark.
    static const char MARK[] = "...";
    int cut = whole >= size;
    size_t room = !cut ? size - 1 : size > sizeof MARK ? size - sizeof MARK : 0;
    size_t kept = 0;
    for (const char *p = name; *p; p++) {
        int n = shown_char((unsigned char)*p, s, piece);
        if (kept + (size_t)n > room)
            break;
        memcpy(out + kept, piece, (size_t)n);
        kept += (size_t)n;
    }
    snprintf(out + kept, size - kept, "%s", cut ? MARK : "");
    return whole;
}

const char *shown_name(const char *name)
{
    static char buffer[SHOWN_BUFFERS][SHOWN_SIZE];
    static int next;
    char *out = buffer[next];
    next = (next + 1) % SHOWN_BUFFERS;
    quote_name(out, SHOWN_SIZE, name, style);
    return out;
}
