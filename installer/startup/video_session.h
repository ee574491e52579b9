// The display found at start and the session's video state.
#pragma once

#include <cstdint>

namespace qv::installer::startup {

struct video_session_state {
    std::uint8_t mode = 3; // 224 for a monochrome card in graphics mode
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
    std::uint16_t cursor_position = 0;
    std::uint16_t cursor_shape = 0;
};

extern video_session_state video;

void video_session_reset();
// Mode, columns, page, cursor of the active page; recognises a monochrome card in graphics.
void read_video_state();
// Colour unless the mode is 7, 15 or 224, or always when colour is forced by the settings.
bool display_is_colour(std::uint8_t mode);

} // namespace qv::installer::startup
