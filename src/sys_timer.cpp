// Time on CLOCK_MONOTONIC, so that a change of the wall clock can neither
// stretch a sleep nor move the beat.
//
// The retrace wait. Allegro's X11 vsync() paces at about 37 Hz, and the key
// latch counts frames, so the editor keeps its own 60 Hz schedule: one sleep
// per frame to an absolute tick, which costs far less than polling a timer.
//
// Where it stands in the frame differs from a real retrace wait, which sits
// between drawing and the copy so that the copy lands in the retrace. X gives
// us no retrace to land in: the wait there only held a finished frame back
// for a whole tick (16.7 ms) before anyone saw it. So the frame loop waits
// first, then reads the keys, draws and copies at once, and a change reaches
// the screen in the frame that makes it. The beat, one wait per frame (which
// the key latch counts), the U and Esc tests after the copy, and the first
// frame shown one tick after the title are all as before.
//
// Wake-ups on a condition variable. The flag keeps a wake that arrives
// between the sleeper's last look and its sleep, so none is lost.
#include "sys_timer.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#define FRAME_NS 16666667L // 1/60 s

static struct timespec next_tick;
static int ticking;

static void add_ns(struct timespec *t, long ns)
{
    t->tv_nsec += ns;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        t->tv_sec++;
    }
}

static int before(const struct timespec *a, const struct timespec *b)
{
    return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

void retrace_next_tick(struct timespec *tick, const struct timespec *now)
{
    // As a display would: the next retrace after now, on the same beat; a
    // frame that overran one or more ticks waits for the following one.
    add_ns(tick, FRAME_NS);
    while (!before(now, tick))
        add_ns(tick, FRAME_NS);
}

void sys_wait_retrace(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!ticking) {
        next_tick = now;
        ticking = 1;
    }
    retrace_next_tick(&next_tick, &now);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_tick, NULL) == EINTR) {
    }
}

// ---------------------------------------------------------------- wake-ups

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t news = PTHREAD_COND_INITIALIZER;
static int woken;

void sys_wake(void)
{
    pthread_mutex_lock(&lock);
    woken = 1;
    pthread_cond_signal(&news);
    pthread_mutex_unlock(&lock);
}

void sys_sleep_until_woken(int most_ms)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += most_ms / 1000;
    until.tv_nsec += (most_ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec++;
    }
    pthread_mutex_lock(&lock);
    while (!woken && pthread_cond_clockwait(&news, &lock, CLOCK_MONOTONIC, &until) != ETIMEDOUT) {
    }
    woken = 0;
    pthread_mutex_unlock(&lock);
}

long long sys_now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
