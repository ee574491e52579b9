/*
 * Formats a screen buffer as text in two passes over the same cells, first the glyphs, then the
 * attributes, so both blocks line up row for row. Numbers in the heading are printed as passed, so
 * the caller supplies the cursor already counted from 1.
 */
#include "platform/screen_dump.h"

#include "codepage/cp437.h"

namespace qv::platform {

std::string format_screen_dump(int number, int mode, int page, int cursor_row, int cursor_col,
                               std::span<const std::uint8_t, formats::screen_bytes> cells) {
    constexpr int rows = formats::screen_rows;
    constexpr int columns = formats::screen_columns;
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "--- screen " + std::to_string(number) + ": mode " + std::to_string(mode) +
                      ", page " + std::to_string(page) + ", cursor row " +
                      std::to_string(cursor_row) + " col " + std::to_string(cursor_col) + "\n";
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col)
            out += codepage::cp437_utf8(cells[(row * columns + col) * 2]);
        out += '\n';
    }
    out += "--- attributes\n";
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            // Each cell is a character byte followed by its attribute: row 1, column 2 has them at
            // 164 and 165.
            const std::uint8_t attribute = cells[(row * columns + col) * 2 + 1];
            out += hex[attribute >> 4];
            out += hex[attribute & 0x0F];
        }
        out += '\n';
    }
    return out;
}

} // namespace qv::platform
