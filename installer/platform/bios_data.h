// The BIOS data area (segment 0040h): the bytes the installer and the BIOS services share.
#pragma once

#include <cstdint>

namespace qv::platform {

constexpr std::uint32_t bda_linear = 0x400;
constexpr std::uint32_t bda_keyboard_head = 0x41A;   // word: offset in 0040h of the next key
constexpr std::uint32_t bda_keyboard_tail = 0x41C;   // word: offset where the next key goes
constexpr std::uint32_t bda_keyboard_buffer = 0x41E; // 16 key words (offsets 1Eh-3Dh)
constexpr std::uint16_t bda_keyboard_start = 0x1E;
constexpr std::uint16_t bda_keyboard_end = 0x3E;
constexpr std::uint32_t bda_video_mode = 0x449;        // byte
constexpr std::uint32_t bda_video_columns = 0x44A;     // word
constexpr std::uint32_t bda_video_page_bytes = 0x44C;  // word: buffer length
constexpr std::uint32_t bda_video_page_offset = 0x44E; // word
constexpr std::uint32_t bda_cursor_positions = 0x450;  // 8 words: column low, row high
constexpr std::uint32_t bda_cursor_shape = 0x460;      // word: end line low, start line high
constexpr std::uint32_t bda_active_page = 0x462;       // byte
constexpr std::uint32_t bda_crtc_port = 0x463;         // word: 3B4h or 3D4h
constexpr std::uint32_t bda_mode_control = 0x465;      // byte: last mode-control value
constexpr std::uint32_t bda_palette = 0x466;           // byte: last colour-select value
constexpr std::uint32_t bda_ticks = 0x46C;             // dword: ticks since midnight
constexpr std::uint32_t bda_midnight = 0x470;          // byte

} // namespace qv::platform
