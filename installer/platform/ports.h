// The I/O ports the installer touches: display controller, mode control, colour select,
// monochrome graphics configuration, timer channel 2 and the speaker port.
#pragma once

#include <cstdint>

namespace qv::platform {

// The display cards' ports. A card's controller is reached through an index port and the data
// port above it; its mode-control port lies 4 above the index port and its colour-select port 5.
constexpr std::uint16_t mono_crtc_index_port = 0x3B4;
constexpr std::uint16_t colour_crtc_index_port = 0x3D4;
constexpr std::uint16_t crtc_data_port_offset = 1;
constexpr std::uint16_t mode_control_port_offset = 4;
constexpr std::uint16_t colour_select_port_offset = 5;
// A monochrome graphics card's configuration port: bit 0 allows graphics.
constexpr std::uint16_t mono_config_port = 0x3BF;

struct ports_state {
    std::uint8_t crtc_index_mono = 0;
    std::uint8_t crtc_index_colour = 0;
    std::uint8_t crtc_mono[32]{};
    std::uint8_t crtc_colour[32]{};
    std::uint8_t mode_control_mono = 0;
    std::uint8_t mode_control_colour = 0;
    std::uint8_t colour_select = 0;
    std::uint8_t mono_config = 0;
    bool mono_graphics = false; // the monochrome card shows graphics
    std::uint8_t timer_command = 0;
    std::uint16_t timer2_divisor = 0;
    bool timer2_high_next = false;
    std::uint8_t port_61 = 0;
    // Tone timing: when the divisor was programmed and when the speaker was switched on.
    bool tone_pending = false;
    bool speaker_on = false;
    std::uint32_t divisor_tick = 0;
    std::uint32_t speaker_on_tick = 0;
    int direct_mode = -1; // mode last set by programming the display controller, or -1
};

extern ports_state ports;

void ports_reset();
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);

} // namespace qv::platform
