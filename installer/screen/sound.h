// Tones on the PC speaker through timer channel 2, timed by the clock tick, and the three
// signals built on them.
#pragma once

#include <cstdint>

namespace qv::installer::screen {

void tone(std::uint16_t divisor, std::uint16_t ticks);
std::uint16_t wait_tick();
void delay_ticks(int n);
enum class signal_kind { refusal = 1, attention = 2, special_step = 3 };

void sound_signal(signal_kind kind);
void beep_times(int n);

} // namespace qv::installer::screen
