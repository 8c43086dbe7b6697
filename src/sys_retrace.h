// Retrace wait: paces frames as a 60 Hz display's vertical retrace would.
#ifndef QUORLED_SYS_RETRACE_H
#define QUORLED_SYS_RETRACE_H

// Sleeps until the next 1/60 s tick; after an overrun the ticks start afresh.
void sys_wait_retrace(void);

#endif
