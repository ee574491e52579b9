// The message file MENU.WD: a window-data file whose first window is the index, four
// hexadecimal digits and a blank for every message number 0 ... highest, giving the file offset
// of that message's window. Written by the disk's message compiler, read by the installer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/window_data_format.h"

namespace qv::formats {

// The index window's separator; a corrupt index entry falls back to it.
inline constexpr std::uint16_t message_index_window = window_file_header_bytes;
// Its text begins with the title "MESSAGES"; entry n lies at 44 + 5 n.
inline constexpr std::uint16_t message_index_entries = 44;
inline constexpr std::uint16_t message_index_entry_bytes = 5;
inline constexpr std::uint16_t message_index_digits = 4;

// Messages 0 ... 14 are copied into memory at start-up; their bytes, with the separator of
// message 15, must fit the staging area.
inline constexpr int resident_message_count = 15;
inline constexpr std::uint16_t resident_messages_limit = 10000;
// The smallest message buffer: every message, with its separator and the next one, fits it.
inline constexpr std::uint16_t message_buffer_minimum = 1745;
// A message box with its frame fits the work area.
inline constexpr int message_box_max_width = 78;
inline constexpr int message_box_max_height = 21;
inline constexpr int message_number_max = 32767;
// A message file of the current generation: the text of message 350 begins with "^".
inline constexpr int format_marker_message = 350;
inline constexpr std::uint8_t format_marker = '^';
// The index names offsets in the first 64 KB of the file only.
inline constexpr std::size_t message_file_addressable_bytes = 65536;

} // namespace qv::formats
