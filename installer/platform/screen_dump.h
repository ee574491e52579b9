// The headless screen dump: 25 lines of code page 437 glyphs as UTF-8, then the attributes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/text_screen.h"

namespace qv::platform {

// "--- screen N: mode M, page P, cursor row R col C" (1-based cursor), the 25 text lines, then
// "--- attributes" and 25 lines of 80 two-digit upper-case hexadecimal attribute bytes.
std::string format_screen_dump(int number, int mode, int page, int cursor_row, int cursor_col,
                               std::span<const std::uint8_t, formats::screen_bytes> cells);

} // namespace qv::platform
