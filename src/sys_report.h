// Reporter: every line the programs print on stderr, "name: message".
#ifndef QUORLED_SYS_REPORT_H
#define QUORLED_SYS_REPORT_H

// Prefix of every line; "quorled" unless a program sets its own name.
extern const char *SYS_PROGRAM;

// Called by sys_fatal before it prints (the editor leaves graphics mode).
extern void (*SYS_BEFORE_FATAL)(void);

// Prints one line and goes on.
void sys_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The last line this thread printed through sys_warn, without the program's
// name, "" before the first: so that the screen can tell a failure in the
// very words of stderr.
const char *sys_last_warning(void);

// Prints one line and exits with status 1.
[[noreturn]] void sys_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
