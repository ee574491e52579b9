// Drawing into the 80 x 25 text screen: rectangles, frames, rows, the work area and the status
// line, stored straight into video memory; the console cursor and the BIOS cursor.
#pragma once

#include <cstdint>

#include "formats/text_screen.h"

namespace qv::installer::screen {

using formats::screen_columns;
using formats::screen_rows;
constexpr int work_area_height = 23;
constexpr int status_row = work_area_height + 2;
constexpr std::uint8_t background_attribute_word = 10;
constexpr std::uint8_t status_attribute_word = 11;
// Attributes used before a colour set is in force: grey and bright white on black.
constexpr std::uint8_t attribute_normal = 0x07;
constexpr std::uint8_t attribute_bright = 0x0F;

struct screen_state {
    std::uint16_t video_segment = 0xB800;
    std::uint8_t display_page = 0;
    std::uint8_t cursor_column = 0; // console cursor, 0-based
    std::uint8_t cursor_row = 0;
};

extern screen_state display;

void screen_reset();

// Video segment for a BIOS video mode: B000h for 7 and 224, B800h for 0-6, A000h otherwise.
std::uint16_t video_segment_for_mode(std::uint8_t mode);

std::uint8_t* screen_cell(int row, int column); // 1-based; character byte, attribute after it

void fill_rect(int left, int top, int width, int height, std::uint8_t character,
               std::uint8_t attribute);
void save_rect(int left, int top, int width, int height, std::uint8_t* destination);
void restore_rect(int left, int top, int width, int height, const std::uint8_t* source);
void draw_frame(int left, int top, int width, int height, int frame_kind, std::uint8_t attribute,
                int number);
void fill_cells(int row, int column, int count, std::uint8_t character, std::uint8_t attribute);
void fill_screen_row(std::uint8_t attribute, int row);
void clear_status_line(std::uint8_t attribute);
void clear_status_line(); // in the colour set's status attribute
void clear_screen();
void paint_work_area();
std::uint8_t reverse_attribute(std::uint8_t attribute); // on the display in use
// Foreground and background colours exchanged; on a colour display intensity inverted too.
std::uint8_t reverse_attribute(std::uint8_t attribute, bool colour_display);

void set_cursor(int row, int column); // 1-based
std::uint16_t get_cursor();           // row high, column low, 0-based
void put_cursor(std::uint16_t position);
void toggle_cursor_cell();

} // namespace qv::installer::screen
