// The message line's text and its life; drawing it is the screen's business.
#include "message.h"

#include <stdarg.h>
#include <stdio.h>

#include "sys_timer.h"

#define MESSAGE_MS 3000

static char text[160];
static long long until_ms = -1; // -1: until the next edit
static int changed;

static void set_text(const char *fmt, va_list ap, long long until)
{
    vsnprintf(text, sizeof text, fmt, ap);
    until_ms = until;
    changed = 1;
}

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_text(fmt, ap, sys_now_ms() + MESSAGE_MS);
    va_end(ap);
}

void say_until_edit(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_text(fmt, ap, -1);
    va_end(ap);
}

const char *message_text(void)
{
    return text;
}

int message_tick(long long now_ms, int grid_changed)
{
    if (text[0] && ((until_ms >= 0 && now_ms >= until_ms) || (until_ms < 0 && grid_changed))) {
        text[0] = 0;
        changed = 1;
    }
    int was = changed;
    changed = 0;
    return was;
}
