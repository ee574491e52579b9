// BIOS video services (interrupt 10h) over the BIOS data area and video memory.
#pragma once

#include <cstdint>

namespace qv::platform {

struct video_mode_info {
    std::uint8_t mode = 3; // bit 7 masked off
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
};

video_mode_info bios_get_video_mode();
// Position: row in the high byte, column in the low byte (0-based). Shape: start line high.
void bios_get_cursor(std::uint8_t page, std::uint16_t& position, std::uint16_t& shape);
void bios_set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
void bios_set_cursor_shape(std::uint16_t shape);
// Bit 7 of `mode` asks to keep the screen memory.
void bios_set_video_mode(std::uint8_t mode);
void bios_select_page(std::uint8_t page);

// Puts the display in the state found at start: mode (with its BIOS data), page 0, cursor at
// the top left, default shape; with `mono_graphics` a monochrome card showing graphics.
void video_reset(std::uint8_t mode, bool mono_graphics);

// The 4000 bytes of the page the display shows (mode 7 at B000h, others at B800h + page
// offset), for the front ends.
const std::uint8_t* video_shown_cells();
bool video_is_monochrome(); // mode 7 or the monochrome graphics card

} // namespace qv::platform
