// Signals that ask the program to end (SIGTERM, SIGINT, SIGHUP): caught, so
// that the editor leaves between frames as Esc does, its edits kept; and
// SIGPIPE, which must not end it at all.
#ifndef QUORLED_SYS_SIGNAL_H
#define QUORLED_SYS_SIGNAL_H

// Ignores SIGPIPE: a write to a closed pipe (stderr read by a program that
// has ended) then fails with EPIPE instead of ending the process with its
// unsaved edits. Call first, before anything is written.
void sys_ignore_broken_pipes(void);

// Catches the ending ones; call after allegro_init, which installs handlers of its own.
// A second one of the same kind ends the process at once.
void sys_catch_end_signals(void);

// The signal caught, or 0.
int sys_end_signal(void);

// Ends the process as the signal would have: its default action, raised.
[[noreturn]] void sys_end_by_signal(int sig);

#endif
