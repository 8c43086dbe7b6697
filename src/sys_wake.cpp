// Wake-ups on a condition variable. The flag keeps a wake that arrives
// between the sleeper's last look and its sleep, so none is lost; the clock
// is the monotonic one, so a change of the wall clock cannot stretch a sleep.
#include "sys_wake.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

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
