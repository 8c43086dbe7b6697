// Signals that ask the program to end (SIGTERM, SIGINT, SIGHUP): caught, so
// that the editor leaves between frames as Esc does, its edits kept.
#ifndef QUORLED_SYS_SIGNAL_H
#define QUORLED_SYS_SIGNAL_H

// Catches them; call after allegro_init, which installs handlers of its own.
// A second one of the same kind ends the process at once.
void sys_catch_end_signals(void);

// The signal caught, or 0.
int sys_end_signal(void);

// Ends the process as the signal would have: its default action, raised.
[[noreturn]] void sys_end_by_signal(int sig);

#endif
