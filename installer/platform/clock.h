// The BIOS tick count (18.2 a second) and the DOS time of day. Headless runs use virtual time:
// every clock read advances the tick count by one; the day starts at 12:00:00.
#pragma once

#include <cstdint>

constexpr std::uint32_t ticks_at_noon = 786520; // 12:00:00 in BIOS ticks (1573040 a day)

struct clock_state {
    bool virtual_time = true;
    std::uint32_t ticks = ticks_at_noon;
};

extern clock_state clock_now;

void clock_reset(bool virtual_time);
std::uint16_t bios_ticks(); // low 16 bits of the tick count
struct time_of_day {
    std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
time_of_day get_time_of_day();
// Lets `n` ticks pass (headless `<wait:N>` and tests).
void clock_advance(std::uint32_t n);
