// The window-data file (.WD): a 32-byte header holding the settings name, the windows back to
// back, and a final NUL. A window is a separator NUL, the bytes width, height and flags (none of
// them 0), then its text, which holds no NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::formats {

inline constexpr std::size_t window_file_header_bytes = 32; // the settings name, NUL-padded
inline constexpr std::size_t window_header_bytes = 4;       // separator, width, height, flags

// Text codes of windows and messages; 3-255 are characters of code page 437.
inline constexpr std::uint8_t text_end = 0;
inline constexpr std::uint8_t text_line_break = 1;
inline constexpr std::uint8_t text_attribute_escape = 2; // followed by a letter

} // namespace qv::formats
