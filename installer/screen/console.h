// The program's own console: standard output of the installer goes here, byte by byte, into
// video memory at the console cursor; cells keep their attributes and the screen never scrolls.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::installer::screen {

void console_putc(std::uint8_t byte);
// Any byte, control codes included, stored as the character of the cell at the console cursor,
// which moves on as after a character: how typed text is echoed.
void console_put_glyph(std::uint8_t byte);
void console_char(std::uint8_t byte); // byte 1 and line feed start a new line (CR LF)
void console_write(std::string_view text);
// Formatted printing to standard output.
[[gnu::format(printf, 1, 2)]] void console_printf(const char* format, ...);

} // namespace qv::installer::screen
