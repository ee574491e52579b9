/*
 * Text passes from the formatted and string forms through console_char, which makes new lines, to
 * console_putc, which acts on control codes and stores the rest in video memory. Glyph output
 * bypasses both steps. The position lives in the shared display state, and the BIOS cursor is
 * moved after each byte to match it.
 */
#include "screen/console.h"

#include "platform/bios_video.h"
#include "platform/memory.h"
#include "screen/screen_output.h"

#include <cstdarg>
#include <cstdio>

namespace qv::installer::screen {

namespace {

void store_at_cursor(std::uint8_t byte) {
    *screen_cell(display.cursor_row + 1, display.cursor_column + 1) = byte;
    // After column 79 the next row begins; on the last row the cursor returns to column 0 and
    // later text overwrites that row.
    if (++display.cursor_column > screen_columns - 1) {
        display.cursor_column = 0;
        if (display.cursor_row < screen_rows - 1) ++display.cursor_row;
    }
}

void move_bios_cursor() {
    platform::bios_set_cursor(display.display_page, display.cursor_row, display.cursor_column);
}

} // namespace

void console_putc(std::uint8_t byte) {
    switch (byte) {
    case 8:
        // Backspace only moves the cursor, leaving the character in place, and stops at column 0.
        if (display.cursor_column > 0) --display.cursor_column;
        break;
    case 10:
        if (display.cursor_row < screen_rows - 1) ++display.cursor_row;
        break;
    case 13: display.cursor_column = 0; break;
    default: store_at_cursor(byte); break;
    }
    move_bios_cursor();
}

void console_put_glyph(std::uint8_t byte) {
    store_at_cursor(byte);
    move_bios_cursor();
}

void console_char(std::uint8_t byte) {
    if (byte == 1 || byte == 10) {
        console_putc(13);
        console_putc(10);
        return;
    }
    console_putc(byte);
}

void console_write(std::string_view text) {
    for (char c : text) console_char(static_cast<std::uint8_t>(c));
}

void console_printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf reports the full length even when it cuts the text, so a text of 600 bytes is
    // written as its first 511.
    std::size_t length =
        static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;
    console_write(std::string_view(text, length));
}

} // namespace qv::installer::screen
