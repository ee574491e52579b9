// Tones on the PC speaker through timer channel 2, timed by the clock tick, and the three
// signals built on them.
#pragma once

#include <cstdint>

void tone(std::uint16_t divisor, std::uint16_t ticks);
std::uint16_t wait_tick();
void delay_ticks(int n);
void sound_signal(int kind); // 1 refusal, 2 attention, 3 special step
void beep_times(int n);
