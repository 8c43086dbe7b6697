// Findings of a map file: the reader's observer fills the list, so check
// applies exactly the rules that L applies.
#include "level_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static struct finding_list *filling;

static void add_finding(const struct level_finding *f)
{
    struct finding_list *l = filling;
    if (l->count == l->room) {
        int room = l->room ? l->room * 2 : 64;
        void *more = realloc(l->item, room * sizeof *l->item);
        if (!more)
            return; // a list cut short beats no answer
        l->item = (struct level_finding *)more;
        l->room = room;
    }
    l->item[l->count++] = *f;
}

static int before(const struct level_finding *p, const struct level_finding *q)
{
    return p->line < q->line || (p->line == q->line && p->column < q->column);
}

// The reader reports a line's end after its bytes, so the list is nearly in
// order: an insertion sort, stable for findings at one place.
static void sort_findings(struct finding_list *l)
{
    for (int i = 1; i < l->count; i++) {
        struct level_finding f = l->item[i];
        int j = i;
        for (; j > 0 && before(&f, &l->item[j - 1]); j--)
            l->item[j] = l->item[j - 1];
        l->item[j] = f;
    }
}

int check_level_file(const char *path, struct finding_list *list)
{
    list->count = 0;
    snprintf(FILENAME, sizeof FILENAME, "%s", path);
    clear_level();
    filling = list;
    LEVEL_OBSERVER = add_finding;
    load_level();
    LEVEL_OBSERVER = NULL;
    if (!LOAD_ERROR)
        sort_findings(list);
    return LOAD_ERROR;
}

void free_findings(struct finding_list *list)
{
    free(list->item);
    list->item = NULL;
    list->count = list->room = 0;
}

static void describe_byte(const struct level_finding *f, char *out, int size)
{
    int b = f->byte;
    int n = snprintf(out, size, "byte 0x%02X is no block character: row %d, column %d ", b,
                     f->row, f->cell);
    out += n;
    size -= n;
    if (b == 0)
        snprintf(out, size, "reads as empty, saved as a space");
    else if (b < BLOCK_TYPES)
        snprintf(out, size, "reads as block type %d, saved as 0x%02X", b, BLOCK_CHAR[b]);
    else
        snprintf(out, size, "is drawn as empty, shown as %d in the HUD, dropped by a save",
                 (signed char)b);
}

void describe_finding(const struct level_finding *f, char *out, int size)
{
    switch (f->kind) {
    case FINDING_NOT_BLOCK:
        describe_byte(f, out, size);
        break;
    case FINDING_SHORT_LINE:
        snprintf(out, size, "short line: %ld bytes, 64 wanted", f->count);
        break;
    case FINDING_LONG_LINE:
        snprintf(out, size, "long line: %ld bytes, only the first 64 are cells", f->count);
        break;
    case FINDING_BARE_LF:
        snprintf(out, size, "line ends in LF without CR");
        break;
    case FINDING_LONE_CR:
        snprintf(out, size, "CR without LF after it: dropped");
        break;
    case FINDING_NO_LINE_END:
        snprintf(out, size, "the data ends inside the line: no CR LF");
        break;
    case FINDING_MISSING_ROWS:
        snprintf(out, size, "%ld missing lines: rows %d to 39 stay empty", f->count, f->row);
        break;
    case FINDING_DOS_EOF:
        snprintf(out, size, "0x1A ends the data; %ld bytes after it are never read", f->count);
        break;
    case FINDING_UNREAD_LINES:
        snprintf(out, size, "%ld bytes after the 40th line are never read", f->count);
        break;
    }
}
