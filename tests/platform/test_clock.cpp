/*
 * Checks that the tick count, the time of day and the count's copy in the BIOS data area agree,
 * and how they move. In virtual time the tests advance the clock by hand, but reading it moves it
 * too, so a loop waiting for a tick comes to an end and a test has to allow for its own reads. The
 * last test runs in real time and switches back itself.
 */
#include "platform_fixture.h"

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/memory.h"

#include <chrono>
#include <thread>

using namespace qv::platform;

namespace {

using VirtualClock = Machine;

TEST_F(VirtualClock, DayStartsAtNoon) {
    const time_of_day time = get_time_of_day();
    EXPECT_EQ(time.hours, 12);
    EXPECT_EQ(time.minutes, 0);
    EXPECT_EQ(time.seconds, 0);
    EXPECT_EQ(time.hundredths, 0);
    // The count is kept as two words, the low one first: 12 * 65536 + 88 = 786520, half a day of
    // ticks.
    EXPECT_EQ(mem_get_word(bda_ticks) | (mem_get_word(bda_ticks + 2) << 16), 786520);
}

TEST_F(VirtualClock, MinuteChangesAfterSixtySecondsOfTicks) {
    // 1092 ticks are 59.98 seconds, 1093 ticks 60.03.
    clock_advance(1092);
    time_of_day time = get_time_of_day();
    EXPECT_EQ(time.minutes, 0);
    EXPECT_EQ(time.seconds, 59);
    clock_advance(1);
    // This second read completes a pair and may add a tick of its own; 1094 ticks are 60.09
    // seconds, still 12:01:00.
    time = get_time_of_day();
    EXPECT_EQ(time.hours, 12);
    EXPECT_EQ(time.minutes, 1);
    EXPECT_EQ(time.seconds, 0);
}

TEST_F(VirtualClock, TimeOfDayFollowsTheTicks) {
    clock_advance(18 * 3600 * 2); // about two hours at 18.2 ticks a second: a little less
    const time_of_day time = get_time_of_day();
    // 129600 ticks at 18.2065 a second are 7118 seconds, or 1:58:38 after noon.
    EXPECT_EQ(time.hours, 13);
    EXPECT_EQ(time.minutes, 58);
}

TEST_F(VirtualClock, ReadsMoveTheClockOneTickPerPair) {
    const std::uint16_t first = bios_ticks();
    EXPECT_EQ(first, static_cast<std::uint16_t>(ticks_at_noon));
    EXPECT_EQ(bios_ticks(), static_cast<std::uint16_t>(first + 1));
    EXPECT_EQ(bios_ticks(), static_cast<std::uint16_t>(first + 1));
    EXPECT_EQ(bios_ticks(), static_cast<std::uint16_t>(first + 2));
    // Time-of-day reads move the same clock.
    get_time_of_day();
    get_time_of_day();
    EXPECT_EQ(machine_clock.ticks, ticks_at_noon + 3);
    EXPECT_EQ(mem_get_word(bda_ticks), static_cast<std::uint16_t>(ticks_at_noon + 3));
}

TEST_F(VirtualClock, WaitingForTheNextTickTakesOneTick) {
    auto wait_for_tick = [] {
        const std::uint16_t start = bios_ticks();
        std::uint16_t now = start;
        while (now == start) now = bios_ticks();
        return now;
    };
    // The first wait only lines the loop up with a tick; the five after it are measured.
    const std::uint16_t start = wait_for_tick();
    for (int i = 0; i < 5; ++i) wait_for_tick();
    // The cast keeps the difference right when the 16-bit count wraps.
    EXPECT_EQ(static_cast<std::uint16_t>(bios_ticks() - start), 5);
}

TEST_F(VirtualClock, MidnightWrapsTheCount) {
    // Stops at the last tick of the day, so the next two give 0 and then 1.
    clock_advance(ticks_per_day - ticks_at_noon - 1);
    EXPECT_EQ(mem_get(bda_midnight), 0);
    clock_advance(2);
    EXPECT_EQ(machine_clock.ticks, 1u);
    EXPECT_EQ(mem_get(bda_midnight), 1);
    EXPECT_EQ(get_time_of_day().hours, 0);
}

// Real time: the wait the terminal front end sleeps for a program that looks for a key again
// and again ends past the next tick, and is never longer than a tick.
TEST(RealClock, TimeToTheNextTickEndsJustPastIt) {
    clock_reset(false);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::uint16_t before = bios_ticks();
        const int wait_ms = clock_ms_to_next_tick();
        EXPECT_GE(wait_ms, 1);
        // A tick lasts 54.93 ms, 55 when rounded up.
        EXPECT_LE(wait_ms, 55);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        const std::uint16_t after = bios_ticks();
        EXPECT_GE(static_cast<std::uint16_t>(after - before), 1);
    }
    // No fixture resets the clock here, and virtual time leaves nothing to sleep for.
    clock_reset(true);
    EXPECT_EQ(clock_ms_to_next_tick(), 0);
}

} // namespace
