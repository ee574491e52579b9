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
    qv::platform::cell_rendition pen{};
    bool cursor_on = true;
    int glyphs = 0;
    int attribute_sequences = 0;
    std::string error; // the first thing the model could not accept
};

void model_feed(screen_model& model, std::string_view bytes);
void model_clear_marks(screen_model& model);

// What the screen should show for the given cells.
std::array<model_cell, qv::platform::writer_rows * qv::platform::writer_columns>
expected_screen(std::span<const std::uint8_t, qv::platform::writer_screen_bytes> cells,
                bool monochrome, int colours);
