// Time: the 60 Hz beat that paces frames, sleeps that another thread can end
// early, and the monotonic clock, all on CLOCK_MONOTONIC.
#ifndef QUORLED_SYS_TIMER_H
#define QUORLED_SYS_TIMER_H

// Sleeps until the next tick of a steady 60 Hz beat; a frame that overran
// waits for the first tick still ahead. Woken (sys_wake), it returns at once
// instead, but never before the tick before that one: one frame between two
// ticks, however often it is woken.
void sys_wait_tick(void);

// As sys_wait_tick, also calling ready whenever fd (>= 0) turns readable
// during the wait; ready may wake the wait. The frame loop waits this way,
// through sys_wait_frame (sys_display.h), first in each frame, before the
// keys are read, not between drawing and the copy: see sys_timer.cpp.
void sys_wait_tick_watching(int fd, void (*ready)(void));

struct timespec;

// The catch-up rule of the beat, apart from the clock so that the tests can
// give it any moment: moves tick on by whole frames to the first tick after
// now.
void sys_tick_after(struct timespec *tick, const struct timespec *now);

// Ends the sleep in progress, or the next one if none is; callable from any
// thread (not from a signal handler).
void sys_wake(void);

// Sleeps until sys_wake is called or at most most_ms milliseconds pass; a
// wake that came since the last sleep ends it at once.
void sys_sleep_until_woken(int most_ms);

// Milliseconds on the monotonic clock, from an arbitrary start.
long long sys_now_ms(void);

#endif
