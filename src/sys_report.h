// Reporter: every line the programs print on stderr, "name: message".
#ifndef QUORLED_SYS_REPORT_H
#define QUORLED_SYS_REPORT_H

#include <stddef.h>

// Prefix of every line; "quorled" unless a program sets its own name.
extern const char *SYS_PROGRAM;

// Called by sys_fatal before it prints (the editor leaves graphics mode).
extern void (*SYS_BEFORE_FATAL)(void);

// Prints one line and goes on. A control character in it (from a file name
// or a file's content) is shown as sys_visible_char shows it, so the line
// stays one line and cannot steer a terminal.
void sys_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Prints one line as sys_warn does and exits with status 1.
[[noreturn]] void sys_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes into out how a line shows byte c: a control character (below 0x20,
// or DEL) as GNU tools show one in a name (\n, \t, \033), any other byte as
// itself. Returns the bytes written (1 to 4), no terminating zero.
int sys_visible_char(unsigned char c, char out[4]);

#endif
