// The rules of a message box as pure functions: the fixed kind of every message number and what
// the kind does, where a box goes in each placement mode, its clamps, the attribute escapes and
// the word-wrapped layout of a text. No screen and no state, so each is tested by a table.
#pragma once

#include <array>
#include <cstdint>

#include "formats/message_file_format.h"

namespace qv::installer::screen {

using formats::message_box_max_height;
using formats::message_box_max_width;

// The kind (0-19) of a message number; every number outside the table, negative ones and those
// above 346 included, is kind 0.
int message_kind(int number);

enum class box_wait {
    none,
    escape_prompt,    // attention, a fresh status-line prompt, wait for Esc
    escape_at_cursor, // attention, wait for Esc after what the caller put on the status line
    yes_no,
};

struct kind_rule {
    int placement_mode = 0;
    box_wait wait = box_wait::none;
    bool removed_after = false; // the box goes when the wait ends; else it stands
    int result = 1;             // the answer when there is no question
};

kind_rule rule_for_kind(int kind);

// Top-left frame corner of a box: screen column and work-area row (1-based), before clamping.
struct box_corner {
    int left = 0;
    int row = 0;
};

// Modes 0 and 5 centre the box on the work area, mode 1 puts it into the bottom-right corner;
// any other mode centres. Halves are floors, also of negative values.
box_corner message_box_corner(int mode, int width, int height);

struct box_geometry {
    int left = 1;   // screen column of the frame's left edge
    int row = 1;    // work-area row of the frame's top edge
    int width = 1;  // interior columns
    int height = 1; // interior lines
};

std::uint8_t clamp_box_width(std::uint8_t width);
std::uint8_t clamp_box_height(std::uint8_t height);
// The clamped box: width 1-78, height 1-21, and the corner (taken as unsigned 16-bit) kept so
// that the frame lies inside the 80 x 23 cells of the work area.
box_geometry clamp_box(std::uint8_t width, std::uint8_t height, int left, int row);

// What the attribute escapes of a text start from.
struct escape_context {
    std::uint8_t base = 0x70;    // the box's text attribute
    std::uint8_t current = 0x70; // the attribute in force
    bool colour_display = true;
    std::uint8_t highlight_u = 0x70; // colour set words 12, 13 and 14
    std::uint8_t highlight_s = 0x70;
    std::uint8_t highlight_d = 0x70;
};

// The attribute the escape letter selects; letters other than 1-7, B, F, H, U, S and D give the
// base.
std::uint8_t escape_attribute(std::uint8_t letter, const escape_context& context);

struct text_cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0;
};

// The interior of a box laid out: every cell of its width x height, and whether text was left
// over when the lines ran out.
struct text_layout {
    std::array<std::array<text_cell, message_box_max_width>, message_box_max_height> cells{};
    bool more_text = false;
};

// Lays out the text (bytes up to a NUL: 1 line break, 2 and a letter an escape, 3-255 the
// characters) into width x height cells (clamped as a box is): a word that runs over the line
// moves to the next after its last blank or hyphen, one with neither is cut hard.
text_layout lay_out_text(const std::uint8_t* text, int width, int height,
                         const escape_context& context);

} // namespace qv::installer::screen
