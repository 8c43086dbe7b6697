// Time on CLOCK_MONOTONIC, so that a change of the wall clock can neither
// stretch a sleep nor move the beat.
//
// The frame's wait, where the original waits for the vertical retrace.
// Allegro's X11 vsync() paces at about 37 Hz, and the key latch counts
// frames, so the editor keeps its own 60 Hz schedule: one sleep per frame to
// an absolute tick, which costs far less than polling a timer.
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
// A wake (a key or button went down or up) lets the frame of the coming
// tick run at once instead: the change is drawn as soon as it is known, and
// the beat goes on from that tick, so no frame is added to it and the key
// latch, which counts frames, lasts as long as ever. Wake-ups go through an
// eventfd, which keeps a wake that arrives between the sleeper's last look
// and its sleep, so none is lost.
#include "sys_timer.h"

#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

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
    while (t->tv_nsec < 0) {
        t->tv_nsec += 1000000000L;
        t->tv_sec--;
    }
}

static int before(const struct timespec *a, const struct timespec *b)
{
    return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

void sys_tick_after(struct timespec *tick, const struct timespec *now)
{
    // As a display would: the next retrace after now, on the same beat; a
    // frame that overran one or more ticks waits for the following one.
    add_ns(tick, FRAME_NS);
    while (!before(now, tick))
        add_ns(tick, FRAME_NS);
}

// ---------------------------------------------------------------- wake-ups

// An eventfd: a wake is a count the next look takes, from any thread, and
// it can be waited on beside another descriptor in one poll.
static int wake_fd = -1;
static pthread_once_t wake_made = PTHREAD_ONCE_INIT;

static void make_wake_fd(void)
{
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

static int wakes(void)
{
    pthread_once(&wake_made, make_wake_fd);
    return wake_fd;
}

void sys_wake(void)
{
    uint64_t one = 1;
    if (write(wakes(), &one, sizeof one) < 0) {
        // full (after 2^64 - 1 wakes) or no eventfd: a sleeper still looks once a frame
    }
}

static int take_wake(void)
{
    uint64_t count;
    return read(wakes(), &count, sizeof count) == (ssize_t)sizeof count;
}

static long long ns_until(const struct timespec *t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)(t->tv_sec - now.tv_sec) * 1000000000LL + (t->tv_nsec - now.tv_nsec);
}

// Sleeps until deadline, a wake or fd readable (fd < 0: none); returns 1
// for a wake, and calls ready when fd is readable.
static int sleep_until(const struct timespec *deadline, int fd, void (*ready)(void))
{
    long long left = ns_until(deadline);
    if (left <= 0)
        return take_wake();
    struct timespec wait = {(time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
    struct pollfd fds[2] = {{wakes(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (ppoll(fds, fd >= 0 ? 2 : 1, &wait, NULL) <= 0)
        return 0;
    if (fd >= 0 && (fds[1].revents & POLLIN) && ready)
        ready(); // may wake: looked at below, not at the next poll
    return take_wake();
}

void sys_sleep_until_woken(int most_ms)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    add_ns(&until, most_ms * 1000000L);
    int woken = take_wake();
    while (!woken && ns_until(&until) > 0)
        woken = sleep_until(&until, -1, NULL);
}

// ---------------------------------------------------------------- frames

void sys_wait_tick(void)
{
    sys_wait_tick_watching(-1, NULL);
}

// The tick this frame belongs to is next_tick; the frame may run from the
// tick before it on, once woken: never two frames between two ticks.
void sys_wait_tick_watching(int fd, void (*ready)(void))
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!ticking) {
        next_tick = now;
        ticking = 1;
    }
    sys_tick_after(&next_tick, &now);
    struct timespec earliest = next_tick;
    add_ns(&earliest, -FRAME_NS);
    int woken = 0;
    while (ns_until(&next_tick) > 0) {
        if (woken && ns_until(&earliest) <= 0)
            return;
        woken |= sleep_until(woken ? &earliest : &next_tick, fd, ready);
    }
}

long long sys_now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
