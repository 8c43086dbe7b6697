// The one way a line reaches stderr, so every message has the same shape.
#include "sys_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

const char *SYS_PROGRAM = "quorled";
void (*SYS_BEFORE_FATAL)(void);

static thread_local char last_warning[512]; // as long as the screen can show, and more

static void put_line(const char *fmt, va_list ap)
{
    fprintf(stderr, "%s: ", SYS_PROGRAM);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
}

void sys_warn(const char *fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    vsnprintf(last_warning, sizeof last_warning, fmt, again);
    va_end(again);
    put_line(fmt, ap);
    va_end(ap);
}

const char *sys_last_warning(void)
{
    return last_warning;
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
