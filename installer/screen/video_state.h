// The video state as the BIOS reports it: mode, columns, page and cursor, with a monochrome
// card left in graphics recognised. Read at start-up, by the video session and again by the
// colour set-up, which decides from it whether the screen shows colour.
#pragma once

#include <cstdint>

namespace qv::installer::screen {

// What read_video_state finds.
struct video_state {
    std::uint8_t mode = 3; // 224 for a monochrome card in graphics mode
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
    std::uint16_t cursor_position = 0; // row high, column low, 0-based
    std::uint16_t cursor_shape = 0;    // start scan line high, end line low
};

extern video_state video;

struct video_reading_state {
    // The monochrome card was found in graphics mode and has not been switched to text since.
    // Start-up paints its screen into the card's memory, after which the memory looks like
    // text; a later reading must still know the card shows graphics.
    bool mono_card_in_graphics = false;
};

extern video_reading_state video_reading;

void video_state_reset();
// Mode, columns, page, cursor of the active page; recognises a monochrome card in graphics,
// by a sample of its memory or because it was found so before and not switched since.
void read_video_state();
// Colour unless the mode is 7, 15 or 224, or always when colour is forced by the settings.
bool display_is_colour(std::uint8_t mode);
// The same rule without the force-colour setting.
bool mode_is_colour(std::uint8_t mode);

} // namespace qv::installer::screen
