#include "screen/console.h"

#include "platform/bios_video.h"
#include "platform/memory.h"
#include "screen/screen_output.h"

#include <cstdarg>
#include <cstdio>

void console_putc(std::uint8_t byte) {
    switch (byte) {
    case 8:
        if (screen.cursor_column > 0) --screen.cursor_column;
        break;
    case 10:
        if (screen.cursor_row < screen_rows - 1) ++screen.cursor_row;
        break;
    case 13: screen.cursor_column = 0; break;
    default:
        *screen_cell(screen.cursor_row + 1, screen.cursor_column + 1) = byte;
        if (++screen.cursor_column > screen_columns - 1) {
            screen.cursor_column = 0;
            if (screen.cursor_row < screen_rows - 1) ++screen.cursor_row;
        }
        break;
    }
    bios_set_cursor(screen.display_page, screen.cursor_row, screen.cursor_column);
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
    std::size_t length =
        static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;
    console_write(std::string_view(text, length));
}
