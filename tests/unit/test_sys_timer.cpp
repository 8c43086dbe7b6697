// The timer: the frames' beat and the wake-ups.
//
// The beat: each tick is a whole number of frames after the
// first, a frame that overran waits for the first tick still ahead rather
// than running the ticks it missed, and the wait never returns before its
// tick. Deadlines are checked on a given clock; on the real one only lower
// bounds, which a loaded machine cannot break.
#include "sys_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <time.h>

namespace {

const long long FRAME = 16666667; // 1/60 s in ns, as the wait counts it
const long long START = 5LL * 1000000000 + 999999000; // a tick just before a second turns

struct timespec at(long long ns)
{
    struct timespec t;
    t.tv_sec = (time_t)(ns / 1000000000);
    t.tv_nsec = (long)(ns % 1000000000);
    return t;
}

long long ns_of(const struct timespec &t)
{
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

struct TickCase {
    const char *what;
    long long now;  // after START
    long long want; // the next tick, after START
};

TEST(Beat, NextTickIsTheFirstOfTheBeatAfterNow)
{
    const TickCase cases[] = {
        {"frame on time", 1000000, FRAME},
        {"woken at the tick itself", 0, FRAME},
        {"frame ended just before the next tick", FRAME - 1, FRAME},
        {"frame ended on the next tick: that one is gone", FRAME, 2 * FRAME},
        {"overran one tick", FRAME + 3000000, 2 * FRAME},
        {"overran many ticks: no run of late frames", 10 * FRAME + 5, 11 * FRAME},
    };
    for (const TickCase &k : cases) {
        struct timespec tick = at(START), now = at(START + k.now);
        sys_tick_after(&tick, &now);
        EXPECT_EQ(ns_of(tick) - START, k.want) << k.what;
        EXPECT_LT(tick.tv_nsec, 1000000000L) << k.what;
    }
}

TEST(Beat, BeatStaysOnWholeFramesFromTheFirstTick)
{
    // A minute of frames, each woken a little late: the ticks do not drift.
    struct timespec tick = at(START);
    for (int i = 1; i <= 3600; i++) {
        struct timespec now = at(ns_of(tick) + 2000000);
        sys_tick_after(&tick, &now);
        ASSERT_EQ(ns_of(tick) - START, i * FRAME) << "frame " << i;
    }
}

long long monotonic_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return ns_of(t);
}

TEST(Beat, WaitNeverReturnsBeforeItsTickNorRunsMissedOnes)
{
    // Every tick lies after the call that set it, and ticks lie whole frames
    // apart: the i-th wait after `first` ends at least i - 1 frames after the
    // tick that follows `first`, plus the ticks the overrun skipped. A wait
    // that ran the skipped ticks would return at once, up to two frames short.
    const int SKIPPED = 5;
    sys_wait_tick(); // starts the beat (or goes on with one an earlier test began)
    long long first = monotonic_ns();
    for (int i = 1; i <= 6; i++) {
        if (i == 3) { // a frame that overruns SKIPPED ticks
            struct timespec busy = at(SKIPPED * FRAME + 1000000);
            nanosleep(&busy, NULL);
        }
        sys_wait_tick();
        long long frames = i - 1 + (i < 3 ? 0 : SKIPPED);
        EXPECT_GE(monotonic_ns() - first, frames * FRAME) << "wait " << i;
    }
}

TEST(Beat, WokenWaitsNeverRunTwoFramesBetweenTwoTicks)
{
    // Each wait is woken before it starts: it may return at once, but only
    // from the tick before its own on, so ten of them still span nine frames
    // after the tick the first wait left; `first` is read up to a frame
    // after that tick on a loaded machine, so eight frames is the bound. Two
    // frames between two ticks would end them all at once.
    sys_wait_tick();
    long long first = monotonic_ns();
    for (int i = 0; i < 10; i++) {
        sys_wake();
        sys_wait_tick();
    }
    EXPECT_GE(monotonic_ns() - first, 8 * FRAME) << "a frame added to the beat";
}

// ---------------------------------------------------------------- wake-ups

// Wake-ups as the title screen relies on them: no wake is lost, whether it
// comes before the sleep or during it, and a wake is used up by one sleep.
// The bounds are far from the sleeps' lengths: they catch a lost wake (the
// sleep runs its whole 30 s), not slowness.
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Wake, NoWakeIsLostAndEachEndsOneSleep)
{
    sys_wake(); // before the sleep: it ends at once
    Clock::time_point start = Clock::now();
    sys_sleep_until_woken(30000);
    EXPECT_LT(seconds_since(start), 10.0) << "a wake before the sleep was lost";

    start = Clock::now(); // that wake is used up: this sleep runs its time
    sys_sleep_until_woken(50);
    EXPECT_GE(seconds_since(start), 0.05) << "one wake ended two sleeps";

    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sys_wake();
    });
    start = Clock::now();
    sys_sleep_until_woken(30000);
    EXPECT_LT(seconds_since(start), 10.0) << "a wake from another thread was lost";
    waker.join();
}

} // namespace
