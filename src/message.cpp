// The message line's text and its life; drawing it is the screen's business.
#include "message.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sys_timer.h"

#define MESSAGE_MS 3000

static char text[160];
static long long until_ms = -1; // -1: until the next edit
static int until_input;
static int changed;

// The same text again only lives longer: a held key that says it every frame
// draws it once.
static void set_text(const char *fmt, va_list ap, long long until)
{
    char now[sizeof text];
    vsnprintf(now, sizeof now, fmt, ap);
    if (strcmp(now, text) != 0) {
        memcpy(text, now, sizeof text);
        changed = 1;
    }
    until_ms = until;
    until_input = 0;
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

void say_until_input(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_text(fmt, ap, sys_now_ms() + MESSAGE_MS);
    va_end(ap);
    until_input = 1;
}

void message_user_acted(void)
{
    if (text[0] && until_input) {
        text[0] = 0;
        changed = 1;
    }
}

void message_start_clock(long long now_ms)
{
    if (text[0] && until_ms >= 0)
        until_ms = now_ms + MESSAGE_MS;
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
