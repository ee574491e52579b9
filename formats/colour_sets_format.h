// The colour sets of the SCREEN file: 32-byte records numbered from 1, set n at (n - 1) x 32.
// Bytes 0-15 of a record are the low bytes of the sixteen colour words, bytes 16-31 are
// reserved and never read. Written by the disk's colour-set compiler and the colour set-up,
// read into the local settings record by the installer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::formats {

inline constexpr std::size_t colour_set_record_bytes = 32;
inline constexpr std::size_t colour_set_words = 16; // bytes 0-15 of a record
inline constexpr std::uint16_t highest_colour_set = 16;
// Sets 1-8 ship on the disk and are kept unless the user allows replacing them; 1-6 are made
// for colour screens, and a monochrome screen never loads them.
inline constexpr std::uint16_t factory_colour_sets = 8;
inline constexpr std::uint16_t first_mono_colour_set = 7;

// Word 0: the display a set was made on.
inline constexpr std::size_t colour_word_display_kind = 0;
inline constexpr std::uint8_t display_kind_colour = 2;
inline constexpr std::uint8_t display_kind_mono = 0;

// Words 4-14: the screen elements, each an attribute in its low byte (low nibble foreground,
// high nibble background, bit 7 blink). Words 1-3 and 15 are carried along unused.
inline constexpr std::size_t colour_word_window_text = 4;
inline constexpr std::size_t colour_word_window_frame = 5;
inline constexpr std::size_t colour_word_current_text = 6;
inline constexpr std::size_t colour_word_current_frame = 7;
inline constexpr std::size_t colour_word_message_text = 8;
inline constexpr std::size_t colour_word_message_frame = 9;
inline constexpr std::size_t colour_word_background = 10; // the work area's pattern
inline constexpr std::size_t colour_word_status_line = 11;
inline constexpr std::size_t colour_word_highlight_u = 12; // text after the escape U
inline constexpr std::size_t colour_word_highlight_s = 13;
inline constexpr std::size_t colour_word_highlight_d = 14;

inline constexpr std::size_t first_colour_element = colour_word_window_text;
inline constexpr std::size_t colour_element_count = 11;
// Element word w is named on the status line by message 240 + w (244-254).
inline constexpr int colour_element_first_message = 244;

} // namespace qv::formats
