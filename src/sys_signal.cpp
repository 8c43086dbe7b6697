// The ending signals. The handler only records the signal: everything else
// (the recovery copy, leaving graphics mode) happens on the main thread once
// the frame loop sees it, within a frame.
#include "sys_signal.h"

#include <signal.h>
#include <stdlib.h>

static volatile sig_atomic_t caught;

static void on_end_signal(int sig)
{
    caught = sig;
}

void sys_catch_end_signals(void)
{
    struct sigaction sa = {};
    sa.sa_handler = on_end_signal;
    sa.sa_flags = SA_RESETHAND; // a second one is not caught
    sigemptyset(&sa.sa_mask);
    static const int ENDING[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : ENDING) {
        struct sigaction old;
        // One ignored from the start (nohup) stays ignored.
        if (sigaction(sig, NULL, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, NULL);
    }
}

void sys_ignore_broken_pipes(void)
{
    signal(SIGPIPE, SIG_IGN);
}

int sys_end_signal(void)
{
    return caught;
}

void sys_end_by_signal(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
    abort(); // not reached: the default action of each ends the process
}
