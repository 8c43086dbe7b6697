// Wake-ups: the main thread sleeps until another thread has news for it.
#ifndef QUORLED_SYS_WAKE_H
#define QUORLED_SYS_WAKE_H

// Ends the sleep in progress, or the next one if none is; callable from any
// thread (not from a signal handler).
void sys_wake(void);

// Sleeps until sys_wake is called or at most most_ms milliseconds pass; a
// wake that came since the last sleep ends it at once.
void sys_sleep_until_woken(int most_ms);

#endif
