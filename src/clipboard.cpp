// The editor's clipboard between the grid and the desktop's.
#include "clipboard.h"

#include <stdarg.h>
#include <stdio.h>

#include "region_text.h"
#include "sys_clipboard.h"

static struct region kept; // 0 x 0 until the first copy
static int waiting;
static int paste_column, paste_row; // of the awaited paste

static struct clip_outcome told(int changed, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

static struct clip_outcome told(int changed, const char *fmt, ...)
{
    struct clip_outcome o;
    o.changed = changed;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(o.message, sizeof o.message, fmt, ap);
    va_end(ap);
    return o;
}

// The kept region on the desktop's clipboard too. A display that refuses is
// told; without one there is no desktop to tell of.
static struct clip_outcome keep(const char *verb, int changed)
{
    static char text[REGION_TEXT_SIZE];
    int size = region_text(&kept, text);
    int offered = sys_clipboard_offer(text, size);
    return told(changed, "%s %d x %d%s", verb, kept.width, kept.height,
                offered || sys_clipboard_fd() < 0 ? "" : ", not on the desktop's clipboard");
}

struct clip_outcome clipboard_copy(struct cell_rect r)
{
    copy_cells(r, &kept);
    return keep("copied", 0);
}

struct clip_outcome clipboard_cut(struct cell_rect r)
{
    return keep("cut", cut_cells(r, &kept));
}

static struct clip_outcome paste_kept(int column, int row, const char *note)
{
    if (kept.width == 0)
        return told(0, "nothing to paste");
    struct paste_result p = paste_region(&kept, column, row);
    return told(p.changed, "pasted %d x %d at %d, %d%s", p.at.width, p.at.height, column, row,
                note);
}

int clipboard_paste(int column, int row, long long now_ms, struct clip_outcome *out)
{
    if (waiting)
        return 0; // the paste asked for lands where it was asked
    if (sys_clipboard_ask(now_ms) != SYS_CLIPBOARD_ASKED) {
        *out = paste_kept(column, row, "");
        return 1;
    }
    waiting = 1;
    paste_column = column;
    paste_row = row;
    return 0;
}

int clipboard_waiting(void)
{
    return waiting;
}

// Another program's text: refused whole, or kept (a later V without that
// program pastes it still) and pasted.
static struct clip_outcome paste_text(const char *text, long size)
{
    struct region_reading how;
    struct region r;
    if (!read_region_text(text, size, &r, &how))
        return told(0, "clipboard: %s", how.why);
    kept = r;
    char note[40] = "";
    if (how.cut)
        snprintf(note, sizeof note, " (text cut to %d x %d)", r.width, r.height);
    return paste_kept(paste_column, paste_row, note);
}

int clipboard_tick(long long now_ms, struct clip_outcome *out)
{
    const char *text;
    long size;
    int got = sys_clipboard_poll(now_ms, &text, &size);
    if (!waiting || got == SYS_CLIPBOARD_NOTHING)
        return 0;
    waiting = 0;
    if (got == SYS_CLIPBOARD_TEXT)
        *out = paste_text(text, size);
    else if (got == SYS_CLIPBOARD_NO_TEXT)
        *out = told(0, "clipboard: no text");
    else if (got == SYS_CLIPBOARD_TOO_LARGE)
        *out = told(0, "clipboard: too large for a level region");
    else
        *out = told(0, "clipboard: no answer");
    return 1;
}
