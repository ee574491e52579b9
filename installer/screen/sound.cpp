/*
 * Every wait here polls the BIOS tick count, so a tone holds up the program until it ends. Signals
 * take pitch and length from the settings at each call and pass them to tone, which programs the
 * timer and gates the speaker.
 */
#include "screen/sound.h"

#include "platform/clock.h"
#include "platform/ports.h"
#include "store/settings_records.h"

namespace qv::installer::screen {

namespace {
constexpr std::uint16_t timer_command_port = 0x43;
constexpr std::uint16_t timer2_data_port = 0x42;
constexpr std::uint16_t speaker_port = 0x61;
constexpr std::uint8_t timer2_square_wave = 0xB6;
} // namespace

// Returns at the next change of the count, so a first wait may be shorter than a full tick.
// Testing for a difference also works when the count wraps to 0.
std::uint16_t wait_tick() {
    std::uint16_t start = platform::bios_ticks();
    std::uint16_t now = start;
    while (now == start) now = platform::bios_ticks();
    return now;
}

void delay_ticks(int n) {
    for (int i = 0; i < n; ++i) wait_tick();
}

// The timer takes the divisor low byte first, after the command byte.
void tone(std::uint16_t divisor, std::uint16_t ticks) {
    if (ticks == 0) return;
    platform::port_out(timer_command_port, timer2_square_wave);
    platform::port_out(timer2_data_port, static_cast<std::uint8_t>(divisor & 0xFF));
    platform::port_out(timer2_data_port, static_cast<std::uint8_t>(divisor >> 8));
    // Starting on a tick edge gives the tone its full number of ticks.
    wait_tick();
    // Divisor 0 leaves the speaker off but still waits, making a rest of the same length.
    if (divisor != 0) platform::port_out(speaker_port, platform::port_in(speaker_port) | 0x03);
    delay_ticks(ticks);
    platform::port_out(speaker_port, platform::port_in(speaker_port) & 0xFC);
}

void sound_signal(signal_kind kind) {
    auto pitch = store::global_word(store::global_signal_pitch);
    auto duration = store::global_word(store::global_signal_duration);
    // The product is cut to 16 bits, the width of the timer's divisor.
    auto divisor = [pitch](unsigned factor) { return static_cast<std::uint16_t>(factor * pitch); };
    switch (kind) {
    case signal_kind::refusal: tone(divisor(40), duration); break;
    case signal_kind::attention: tone(divisor(70), duration); break;
    case signal_kind::special_step:
        tone(divisor(35), duration);
        tone(divisor(30), duration);
        break;
    }
}

void beep_times(int n) {
    for (int i = 0; i < n; ++i) {
        sound_signal(signal_kind::refusal);
        delay_ticks(4);
    }
    delay_ticks(4);
}

} // namespace qv::installer::screen
