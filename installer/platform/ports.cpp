/*
 * Models the display cards' registers, timer channel 2 and the speaker in one shared state, and
 * derives from the program's writes what the hardware would show or sound. port_out keeps the
 * values and hands mode-control, divisor and speaker writes to helpers that work out a video mode
 * or a tone's length. A tone needs its writes in order: both divisor bytes, speaker on, speaker
 * off. Only the off write reports it, through notify_tone, with a length in machine_clock ticks.
 */
#include "platform/ports.h"

#include <cstdio>
#include <string>

#include "formats/text_screen.h"
#include "platform/clock.h"
#include "platform/machine_events.h"
#include "platform/trace.h"

namespace qv::platform {

ports_state ports;

namespace {

constexpr std::uint16_t timer2_data = 0x42;
constexpr std::uint16_t timer_command = 0x43;
constexpr std::uint16_t speaker = 0x61;
constexpr std::uint16_t mono_index = mono_crtc_index_port;
constexpr std::uint16_t mono_data = mono_index + crtc_data_port_offset;
constexpr std::uint16_t mono_mode_control = mono_index + mode_control_port_offset;
// The monochrome card has no colour select; a program that treats both cards alike writes here.
constexpr std::uint16_t mono_colour_select = mono_index + colour_select_port_offset;
constexpr std::uint16_t mono_config = mono_config_port;
constexpr std::uint16_t colour_index = colour_crtc_index_port;
constexpr std::uint16_t colour_data = colour_index + crtc_data_port_offset;
constexpr std::uint16_t colour_mode_control = colour_index + mode_control_port_offset;
constexpr std::uint16_t colour_select = colour_index + colour_select_port_offset;

constexpr std::uint8_t mode_control_enable = 0x08;
constexpr std::uint8_t speaker_bits = 0x03;
constexpr int mono_graphics_mode = formats::video_mode_mono_graphics;

// Timer ports are left out of the trace, while the monochrome colour select is in it although
// port_out stores nothing for it.
bool traced_port(std::uint16_t port) {
    switch (port) {
    case mono_index:
    case mono_data:
    case mono_mode_control:
    case mono_colour_select:
    case mono_config:
    case colour_index:
    case colour_data:
    case colour_mode_control:
    case colour_select:
    case speaker: return true;
    default: return false;
    }
}

void trace_direct_mode(int mode) {
    ports.direct_mode = mode;
    trace_line("video-mode " + std::to_string(mode) + " direct");
}

// The colour card's mode-control bits: 0 80-column text, 1 graphics, 2 black and white,
// 3 video enabled, 4 640-dot graphics. A mode takes effect when the video is enabled again.
void colour_mode_control_written(std::uint8_t value) {
    ports.mode_control_colour = value;
    // With the video off the value is only stored; the mode last derived stays in direct_mode.
    if ((value & mode_control_enable) == 0) return;
    const bool graphics = (value & 0x02) != 0;
    const bool black_white = (value & 0x04) != 0;
    // For example, 29h has bits 0, 3 and 5 set and gives mode 3; 1Eh has bits 1 to 4 set and gives
    // mode 6.
    int mode = 0;
    if (graphics)
        mode = (value & 0x10) != 0 ? 6 : (black_white ? 5 : 4);
    else if ((value & 0x01) != 0)
        mode = black_white ? 2 : 3;
    else
        mode = black_white ? 0 : 1;
    ports.mono_graphics = false;
    trace_direct_mode(mode);
}

// The monochrome card: bit 1 selects graphics (only when the configuration port allows it),
// bit 3 enables the video.
void mono_mode_control_written(std::uint8_t value) {
    ports.mode_control_mono = value;
    if ((value & mode_control_enable) == 0) return;
    // The configuration port must be written first: 0Ah gives graphics if its bit 0 is already
    // set, otherwise mode 7. A later configuration write does not re-evaluate the mode.
    const bool graphics = (value & 0x02) != 0 && (ports.mono_config & 0x01) != 0;
    ports.mono_graphics = graphics;
    trace_direct_mode(graphics ? mono_graphics_mode : 7);
}

void timer2_data_written(std::uint8_t value) {
    // The divisor arrives low byte first: 34h then 12h gives 1234h. Until the second byte comes,
    // no new tone is pending.
    if (!ports.timer2_high_next) {
        ports.timer2_divisor = static_cast<std::uint16_t>((ports.timer2_divisor & 0xFF00) | value);
        ports.timer2_high_next = true;
        return;
    }
    ports.timer2_divisor =
        static_cast<std::uint16_t>((ports.timer2_divisor & 0x00FF) | (value << 8));
    ports.timer2_high_next = false;
    ports.tone_pending = true;
    // Clearing this makes the next write with both speaker bits set record a fresh start tick,
    // even if the speaker was already on.
    ports.speaker_on = false;
    ports.divisor_tick = machine_clock.ticks;
}

// A tone is: divisor programmed, one tick to reach a tick boundary, speaker on (unless the
// divisor is 0), the tone's ticks, speaker off. Its length is measured back from the off switch.
void speaker_written(std::uint8_t value) {
    ports.port_61 = value;
    const std::uint8_t bits = value & speaker_bits;
    // Repeated on writes fall through, so the start tick stays that of the first.
    if (bits == speaker_bits && !ports.speaker_on) {
        ports.speaker_on = true;
        ports.speaker_on_tick = machine_clock.ticks;
        return;
    }
    // A write with just one of the two bits set does not end the tone, and an off write with no
    // new divisor reports nothing.
    if (bits != 0 || !ports.tone_pending) return;
    // Divisor at tick 100, speaker on at 101 and off at 106 gives 5. If the speaker never went on,
    // 106 - 100 - 1 also gives 5, the one being the tick spent reaching the boundary. Off within
    // the divisor's own tick stays 0, as the subtraction would wrap.
    std::uint32_t ticks = 0;
    if (ports.speaker_on)
        ticks = machine_clock.ticks - ports.speaker_on_tick;
    else if (machine_clock.ticks > ports.divisor_tick)
        ticks = machine_clock.ticks - ports.divisor_tick - 1;
    ports.speaker_on = false;
    ports.tone_pending = false;
    notify_tone(ports.timer2_divisor, ticks);
}

} // namespace

void ports_reset() {
    ports = ports_state{};
}

void port_out(std::uint16_t port, std::uint8_t value) {
    // Traced before the write acts, so the port line comes ahead of any video-mode line it causes.
    if (traced_port(port)) {
        char line[32];
        std::snprintf(line, sizeof line, "port %03X %02X", port, value);
        trace_line(line);
    }
    switch (port) {
    case timer_command:
        ports.timer_command = value;
        // A command write makes the next data byte the low one, even if a divisor was left half
        // written.
        ports.timer2_high_next = false;
        clock_restart_pairs();
        break;
    case timer2_data:
        timer2_data_written(value);
        clock_restart_pairs();
        break;
    case speaker:
        speaker_written(value);
        clock_restart_pairs();
        break;
    case mono_index: ports.crtc_index_mono = value; break;
    // The mask keeps the index inside the 32 registers: index 33 reaches register 1.
    case mono_data: ports.crtc_mono[ports.crtc_index_mono & 31] = value; break;
    case mono_mode_control: mono_mode_control_written(value); break;
    case mono_config: ports.mono_config = value; break;
    case colour_index: ports.crtc_index_colour = value; break;
    case colour_data: ports.crtc_colour[ports.crtc_index_colour & 31] = value; break;
    case colour_mode_control: colour_mode_control_written(value); break;
    case colour_select: ports.colour_select = value; break;
    default: break;
    }
}

std::uint8_t port_in(std::uint16_t port) {
    switch (port) {
    case speaker: return ports.port_61;
    case mono_index: return ports.crtc_index_mono;
    case mono_data: return ports.crtc_mono[ports.crtc_index_mono & 31];
    case colour_index: return ports.crtc_index_colour;
    case colour_data: return ports.crtc_colour[ports.crtc_index_colour & 31];
    // Mode control, colour select and configuration read as FFh too, although their last values
    // are kept.
    default: return 0xFF;
    }
}

} // namespace qv::platform
