// Wake-ups as the title screen relies on them: no wake is lost, whether it
// comes before the sleep or during it, and a wake is used up by one sleep.
// The bounds are far from the sleeps' lengths: they catch a lost wake (the
// sleep runs its whole 30 s), not slowness.
#include "sys_wake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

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
