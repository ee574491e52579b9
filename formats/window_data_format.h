// The window-data file (.WD): a 32-byte header holding the settings name, the windows back to
// back, and a final NUL. A window is a separator NUL, the bytes width, height and flags (none of
// them 0), then its text, which holds no NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::formats {

inline constexpr std::size_t window_file_header_bytes = 32; // the settings name, NUL-padded
inline constexpr std::size_t window_header_bytes = 4;       // separator, width, height, flags
// The header's settings name: at most 8 characters, then its NUL.
inline constexpr std::size_t settings_name_longest = 8;
// The header and the final NUL: a file without windows.
inline constexpr std::size_t window_file_smallest = window_file_header_bytes + 1;

// Bytes of a window record after its separator; the text follows them.
inline constexpr std::size_t window_width_at = 1;
inline constexpr std::size_t window_height_at = 2;
inline constexpr std::size_t window_flags_at = 3;
inline constexpr std::size_t window_text_at = window_header_bytes;

// Text codes of windows and messages; 3-255 are characters of code page 437.
inline constexpr std::uint8_t text_end = 0;
inline constexpr std::uint8_t text_line_break = 1;
inline constexpr std::uint8_t text_attribute_escape = 2; // followed by a letter

} // namespace qv::formats
