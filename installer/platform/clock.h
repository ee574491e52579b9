// The BIOS tick count (18.2 a second) and the DOS time of day. Headless runs use virtual time:
// the clock moves only when the program reads it; the day starts at 12:00:00.
#pragma once

#include <cstdint>

namespace qv::platform {

constexpr std::uint32_t ticks_at_noon = 786520; // 12:00:00 in BIOS ticks (1573040 a day)
constexpr std::uint32_t ticks_per_day = 1573040;

struct clock_state {
    bool virtual_time = true;
    std::uint32_t ticks = ticks_at_noon;
    // Virtual time: reads come in pairs; the second read of a pair finds the next tick.
    bool second_read = false;
    std::uint32_t real_base_ticks = 0; // real time: the tick count when the clock was reset
};

extern clock_state machine_clock;

void clock_reset(bool virtual_time);
// Virtual time: a program that waits for the next tick reads the count, then reads until it
// changes. The first read of a pair returns the count as it is, the second moves it on by one
// (and counts down a pending headless wait), so such a wait lasts exactly one tick. Every clock
// read (tick count or time of day) takes part.
std::uint16_t bios_ticks(); // low 16 bits of the tick count
struct time_of_day {
    std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
time_of_day get_time_of_day();
// Lets `n` ticks pass (headless `<wait:N>` and tests).
void clock_advance(std::uint32_t n);
// Real time: milliseconds, rounded up, until the tick count next changes (at most 55); 0 in
// virtual time, where ticks pass only as the program reads the clock.
int clock_ms_to_next_tick();
// Programming the timer or the speaker starts a new pair of reads, so a tone begins on a tick
// boundary whatever the program read before.
void clock_restart_pairs();

} // namespace qv::platform
