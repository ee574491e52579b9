// A small model of a terminal for the tests: it interprets the bytes the writer sends
// (cursor placement, renditions, erase, UTF-8 text) and records what ends up on screen.
#pragma once

#include "platform/terminal_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct model_cell {
    char32_t glyph = U' ';
    qv::platform::cell_rendition rendition{};
    bool operator==(const model_cell&) const = default;
};

struct screen_model {
    std::array<model_cell, qv::platform::writer_rows * qv::platform::writer_columns> cells{};
    std::array<bool, qv::platform::writer_rows * qv::platform::writer_columns>
        written{}; // drawn since the last clear_marks
    // The terminal's row and column of the screen's top-left cell: the model holds the
    // screen's 80 x 25 cells of a larger terminal, and text outside them is a fault.
    int origin_row = 0;
    int origin_col = 0;
    int row = 0; // in the screen's cells
    int col = 0;
    bool wrap_pending = false;
    // A terminal with automatic margins but without the deferred wrap (am without xenl):
    // printing the last column moves the cursor on at once, and at the terminal's bottom-right
    // cell scrolls it, which the model takes for a fault.
    bool wraps_at_once = false;
    int terminal_rows = qv::platform::writer_rows;
    int terminal_columns = qv::platform::writer_columns;
    bool insert_mode = false; // characters printed push the rest of the row right
    qv::platform::cell_rendition pen{};
    bool cursor_on = true;
    // Character sets: G0 and G1 each text or the line-drawing set, G1 in use after SO.
    bool g0_line_drawing = false;
    bool g1_line_drawing = false;
    bool shifted_out = false;
    int glyphs = 0;
    int attribute_sequences = 0;
    std::string error; // the first thing the model could not accept
};

void model_feed(screen_model& model, std::string_view bytes);
void model_clear_marks(screen_model& model);

// What the screen should show for the given cells. For a terminal without UTF-8 (`text_caps`),
// frames and shades as its line-drawing set shows them, every other glyph in ASCII.
std::array<model_cell, qv::platform::writer_rows * qv::platform::writer_columns>
expected_screen(std::span<const std::uint8_t, qv::platform::writer_screen_bytes> cells,
                bool monochrome, int colours,
                const qv::platform::terminal_caps* text_caps = nullptr);

// How a terminal's line-drawing set shows a VT100 line-drawing character.
char32_t line_drawing_glyph(char c);
