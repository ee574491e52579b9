// The session's video state: the session mode, page and cursor shape set for the menu, the
// screen saved into the text store, and all of it put back at the end. Also the one routine that
// sets a video mode, through the BIOS or the display controller.
#pragma once

#include "screen/video_state.h"

#include <cstdint>

namespace qv::installer::startup {

constexpr std::uint16_t colour_cursor_shape = 0x0607;
constexpr std::uint16_t mono_cursor_shape = 0x0C0D;

struct video_session_state {
    // The display as the session found it, kept apart from `video`: the colour set-up reads
    // the video state again during the session, and the end must still put back what the
    // session found.
    screen::video_state found{};
    bool found_mono_graphics = false;
    bool screen_save = false; // the found mode's screen can be saved and restored
    std::uint8_t mode = 3;    // session video mode
    std::uint8_t page = 0;
    std::uint16_t cursor_shape = colour_cursor_shape;
    std::uint16_t start_shape = 0;   // put back at the end in cursor mode 0
    std::uint8_t palette = 0;        // colour-select value the BIOS last recorded
    std::uint16_t saved_segment = 0; // the screen was saved from here; 0: not saved
};

extern video_session_state video_session;

void video_session_reset();
// Mouse quiet, session mode and page 0, session cursor shape, screen saved; the cursor at
// row 25, column 80. Called once, before the first menu.
void start_video_session();
// The found screen, mode, page, cursor and shape back, the mouse working again. Called once,
// after the last menu.
void end_video_session();
// Mode 224 switches the monochrome graphics card to graphics; modes 3-7 may be set by
// programming the display controller (settings 54 and 60); the BIOS keeps the screen memory.
void set_video_mode(std::uint8_t mode);

} // namespace qv::installer::startup
