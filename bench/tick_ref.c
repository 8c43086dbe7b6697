/* The machine's own share of a long frame gap: the editor's 60 Hz
 * absolute-deadline sleep with no frame work at all, run beside it. Prints
 * "ticks longest_gap_ns max_late_ns median_late_ns". */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Sleeps to a chain of deadlines one frame apart and stores how late each wake came. The longest
   gap is tracked in the loop; the largest and median lateness are worked out after it, so sorting
   and printing delay no tick. */
#define FRAME_NS 16666667L
#define MAX_TICKS 4096

static int64_t ns_of(const struct timespec *t)
{
    return (int64_t)t->tv_sec * 1000000000 + t->tv_nsec;
}

static int by_value(const void *a, const void *b)
{
    int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    static int64_t late[MAX_TICKS];
    double seconds = argc > 1 ? atof(argv[1]) : 5.0;
    int ticks = (int)(seconds * 60.0);
    /* A gap needs two wakes, and late holds 4096: 68 seconds gives 4080 ticks, 69 gives 4140 and
       exits with 2. */
    if (ticks < 2 || ticks > MAX_TICKS)
        return 2;
    struct timespec next, now;
    clock_gettime(CLOCK_MONOTONIC, &next);
    int64_t prev = 0, longest = 0;
    for (int i = 0; i < ticks; i++) {
        /* Steps from the last deadline, not from the wake, so lateness does not add up. */
        next.tv_nsec += FRAME_NS;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            next.tv_sec++;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        late[i] = ns_of(&now) - ns_of(&next);
        /* prev is still 0 on the first tick, which would count the whole clock value as a gap. */
        if (i > 0 && ns_of(&now) - prev > longest)
            longest = ns_of(&now) - prev;
        prev = ns_of(&now);
    }
    int64_t max_late = 0;
    for (int i = 0; i < ticks; i++)
        if (late[i] > max_late)
            max_late = late[i];
    qsort(late, (size_t)ticks, sizeof late[0], by_value);
    printf("%d %lld %lld %lld\n", ticks, (long long)longest, (long long)max_late,
           (long long)late[ticks / 2]);
    return 0;
}
