// Retrace wait: paces frames as a 60 Hz display's vertical retrace would.
#ifndef QUORLED_SYS_RETRACE_H
#define QUORLED_SYS_RETRACE_H

// Sleeps until the next tick of a steady 60 Hz beat; a frame that overran
// waits for the first tick still ahead. The frame loop calls it first in each
// frame, before the keys are read, not between drawing and the copy: see
// sys_retrace.cpp.
void sys_wait_retrace(void);

struct timespec;

// The catch-up rule of sys_wait_retrace, apart from the clock so that the
// tests can give it any moment: moves tick on by whole frames to the first
// tick after now.
void retrace_next_tick(struct timespec *tick, const struct timespec *now);

#endif
