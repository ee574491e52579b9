// The settings records of GLOBAL.GA (398 bytes) and NAME.LA (138 bytes): sizes, check words,
// the byte offset of every field, and the built-in contents that the installer holds until a
// file is read and that the disk's GLOBAL.GA and NORM.LA are written from. Fields are 16-bit
// little-endian words unless noted; every byte the installer does not use stays as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/colour_sets_format.h"

namespace qv::formats {

inline constexpr std::size_t local_record_bytes = 138;
inline constexpr std::size_t global_record_bytes = 398;
inline constexpr std::uint16_t local_check_word = 26518;  // at local_check
inline constexpr std::uint16_t global_check_word = 30451; // at global_check

// Byte offsets of the local record's fields, 16-bit little-endian words.
inline constexpr std::size_t local_window_width = 10;  // new windows: width, low byte
inline constexpr std::size_t local_window_height = 12; // new windows: height, low byte
inline constexpr std::size_t local_check = 18;         // local_check_word in a valid record
// Print layout: the printer set-up stores the page length (66 or 60 lines) and, for a 60-line
// page, 1 in each of the three layout words.
inline constexpr std::size_t local_print_layout_1 = 30;
inline constexpr std::size_t local_print_layout_2 = 32;
inline constexpr std::size_t local_page_length = 38;
inline constexpr std::size_t local_print_layout_3 = 40;
inline constexpr std::size_t local_colour_set =
    58; // 16 words, 58-88: an attribute in each low byte
inline constexpr std::size_t local_loaded_set =
    100; // number of the colour set last read from SCREEN

// Kept as built in; not used by the installer.
inline constexpr std::size_t local_reserved_2 = 2;
inline constexpr std::size_t local_reserved_4 = 4;
inline constexpr std::size_t local_reserved_6 = 6;
inline constexpr std::size_t local_reserved_34 = 34;
inline constexpr std::size_t local_reserved_42 = 42;
inline constexpr std::size_t local_reserved_46 = 46;
inline constexpr std::size_t local_reserved_90 = 90;
inline constexpr std::size_t local_reserved_92 = 92;
inline constexpr std::size_t local_reserved_94 = 94;
inline constexpr std::size_t local_reserved_96 = 96;
inline constexpr std::size_t local_reserved_98 = 98;
inline constexpr std::size_t local_reserved_102 = 102;
inline constexpr std::size_t local_reserved_104 = 104;
inline constexpr std::size_t local_reserved_106 = 106;
inline constexpr std::size_t local_reserved_108 = 108;
inline constexpr std::size_t local_reserved_110 = 110;
inline constexpr std::size_t local_reserved_116 = 116;
inline constexpr std::size_t local_reserved_118 = 118;
inline constexpr std::size_t local_reserved_120 = 120;
inline constexpr std::size_t local_reserved_122 = 122;
inline constexpr std::size_t local_reserved_124 = 124;
inline constexpr std::size_t local_reserved_126 = 126;

// Colour set word i (0-15).
constexpr std::size_t local_colour_word(std::size_t i) {
    return local_colour_set + 2 * i;
}

// Byte offsets of the global record's fields, 16-bit little-endian words unless noted.
inline constexpr std::size_t global_title_refresh = 12; // non-zero: refresh the title in key waits
inline constexpr std::size_t global_edit_size = 28;     // edit buffer bytes
inline constexpr std::size_t global_message_size = 32;  // message buffer bytes, at least 1745
inline constexpr std::size_t global_use_ems = 34;       // non-zero: the text store may use EMS
// The product's text store in kilobytes; the note conversion sets it.
inline constexpr std::size_t global_store_size = 36;
// 0: session cursor shape at start, start shape back at the end; 2: session shape at start
// and end; 3: emulated cursor; others: shape left alone.
inline constexpr std::size_t global_cursor_mode = 44;
// Video session switches, each on when non-zero: never change the video mode; look for a
// monochrome card in graphics mode; set modes 4-7 through the display controller, not the
// BIOS; save the screen after the mode change at start and restore it before the change at
// the end; take the display as colour; set mode 3 through the controller too (with direct modes
// on).
inline constexpr std::size_t global_keep_video_mode = 50;
inline constexpr std::size_t global_look_for_mono_graphics = 52;
inline constexpr std::size_t global_direct_modes = 54;
inline constexpr std::size_t global_save_after_mode_change = 56;
inline constexpr std::size_t global_force_colour = 58;
inline constexpr std::size_t global_direct_mode_3 = 60;
inline constexpr std::size_t global_most_window_boxes = 64; // boxes on the desktop at most
inline constexpr std::size_t global_background_char = 76;   // character of the work area
inline constexpr std::size_t global_frame_kinds = 82;       // 3 words, box styles 0, 1, 2
inline constexpr std::size_t global_check = 114;            // global_check_word in a valid record
inline constexpr std::size_t global_signal_duration = 120;  // clock ticks per signal tone
inline constexpr std::size_t global_signal_pitch = 122;    // factor of every signal's timer divisor
inline constexpr std::size_t global_attention_sweep = 132; // non-zero: sweep while an error waits
inline constexpr std::size_t global_window_numbers = 228;  // non-zero: window numbers in frames
// Bytes, not words: thirteen NUL-terminated setting strings, all before the end offset.
// String k begins after the k-th NUL; the modem texts are strings 1-7, the printer's 8-10.
inline constexpr std::size_t global_setting_strings = 240;
inline constexpr std::size_t global_setting_strings_end = 396;
inline constexpr std::size_t global_setting_string_count = 13;

// Kept as built in; not used by the installer.
inline constexpr std::size_t global_reserved_6 = 6;
inline constexpr std::size_t global_reserved_8 = 8;
inline constexpr std::size_t global_reserved_10 = 10;
inline constexpr std::size_t global_reserved_14 = 14;
inline constexpr std::size_t global_reserved_16 = 16;
inline constexpr std::size_t global_reserved_18 = 18;
inline constexpr std::size_t global_reserved_20 = 20;
inline constexpr std::size_t global_reserved_30 = 30;
inline constexpr std::size_t global_reserved_48 = 48;
inline constexpr std::size_t global_reserved_66 = 66;
inline constexpr std::size_t global_reserved_68 = 68;
inline constexpr std::size_t global_reserved_70 = 70;
inline constexpr std::size_t global_reserved_72 = 72;
inline constexpr std::size_t global_reserved_74 = 74;
inline constexpr std::size_t global_reserved_78 = 78;
inline constexpr std::size_t global_reserved_80 = 80;
inline constexpr std::size_t global_reserved_88 = 88;
inline constexpr std::size_t global_reserved_100 = 100;
inline constexpr std::size_t global_reserved_102 = 102;
inline constexpr std::size_t global_reserved_104 = 104;
inline constexpr std::size_t global_reserved_106 = 106;
inline constexpr std::size_t global_reserved_108 = 108;
inline constexpr std::size_t global_reserved_110 = 110;
inline constexpr std::size_t global_reserved_116 = 116;
inline constexpr std::size_t global_reserved_118 = 118;
inline constexpr std::size_t global_reserved_124 = 124;
inline constexpr std::size_t global_reserved_128 = 128;
inline constexpr std::size_t global_reserved_130 = 130;
inline constexpr std::size_t global_reserved_134 = 134;
inline constexpr std::size_t global_reserved_136 = 136;
inline constexpr std::size_t global_reserved_138 = 138;
inline constexpr std::size_t global_reserved_142 = 142;
inline constexpr std::size_t global_reserved_144 = 144;
inline constexpr std::size_t global_reserved_152 = 152;
inline constexpr std::size_t global_reserved_154 = 154;
inline constexpr std::size_t global_reserved_156 = 156;
inline constexpr std::size_t global_reserved_158 = 158;
inline constexpr std::size_t global_reserved_160 = 160;
inline constexpr std::size_t global_reserved_164 = 164;
inline constexpr std::size_t global_reserved_168 = 168;
inline constexpr std::size_t global_reserved_170 = 170;
inline constexpr std::size_t global_reserved_174 = 174;
inline constexpr std::size_t global_reserved_176 = 176;
inline constexpr std::size_t global_reserved_178 = 178;
inline constexpr std::size_t global_reserved_180 = 180;
inline constexpr std::size_t global_reserved_182 = 182;
inline constexpr std::size_t global_reserved_202 = 202;
inline constexpr std::size_t global_reserved_204 = 204;
inline constexpr std::size_t global_reserved_206 = 206;
inline constexpr std::size_t global_reserved_208 = 208;
inline constexpr std::size_t global_reserved_210 = 210;
inline constexpr std::size_t global_reserved_212 = 212;
inline constexpr std::size_t global_reserved_214 = 214;
inline constexpr std::size_t global_reserved_216 = 216;
inline constexpr std::size_t global_reserved_218 = 218;
inline constexpr std::size_t global_reserved_230 = 230;
inline constexpr std::size_t global_reserved_232 = 232;
inline constexpr std::size_t global_reserved_234 = 234;
inline constexpr std::size_t global_reserved_236 = 236;

// Frame kind word of box style s (0-2).
constexpr std::size_t global_frame_kind(std::size_t s) {
    return global_frame_kinds + 2 * s;
}

using local_record = std::array<std::uint8_t, local_record_bytes>;
using global_record = std::array<std::uint8_t, global_record_bytes>;

template <std::size_t N>
constexpr std::uint16_t record_word(const std::array<std::uint8_t, N>& rec, std::size_t offset) {
    return static_cast<std::uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}
template <std::size_t N>
constexpr void set_record_word(std::array<std::uint8_t, N>& rec, std::size_t offset,
                               std::uint16_t value) {
    rec[offset] = static_cast<std::uint8_t>(value & 0xFF);
    rec[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Built-in contents: these words, every other byte 0.
struct word_default {
    std::size_t offset;
    std::uint16_t value;
};

inline constexpr word_default local_defaults[] = {
    {local_reserved_2, 101},
    {local_reserved_4, 500},
    {local_reserved_6, 5},
    {local_window_width, 38},
    {local_window_height, 10},
    {local_check, local_check_word},
    {local_print_layout_1, 4},
    {local_print_layout_2, 4},
    {local_reserved_34, 5},
    {local_page_length, 66},
    {local_reserved_42, 7},
    {local_reserved_46, 25},
    {local_colour_word(colour_word_window_text), 7},
    {local_colour_word(colour_word_window_frame), 7},
    {local_colour_word(colour_word_current_text), 15},
    {local_colour_word(colour_word_current_frame), 15},
    {local_colour_word(colour_word_message_text), 7},
    {local_colour_word(colour_word_message_frame), 7},
    {local_colour_word(colour_word_background), 7},
    {local_colour_word(colour_word_status_line), 120},
    {local_colour_word(colour_word_highlight_u), 11},
    {local_colour_word(colour_word_highlight_s), 120},
    {local_colour_word(colour_word_highlight_d), 112},
    {local_reserved_90, 7},
    {local_reserved_92, 8},
    {local_reserved_94, 119},
    {local_reserved_96, 7},
    {local_reserved_98, 15},
    {local_reserved_102, 1},
    {local_reserved_104, 2},
    {local_reserved_106, 3},
    {local_reserved_108, 4},
    {local_reserved_110, 10},
    {local_reserved_116, 1},
    {local_reserved_118, 1},
    {local_reserved_120, 1},
    {local_reserved_122, 100},
    {local_reserved_124, 1},
    {local_reserved_126, 1},
};

inline constexpr word_default global_defaults[] = {
    {global_reserved_6, 1},
    {global_reserved_8, 1},
    {global_reserved_10, 1},
    {global_title_refresh, 1},
    {global_reserved_14, 1},
    {global_reserved_16, 7181},
    {global_reserved_18, 226},
    {global_reserved_20, 30000},
    {global_edit_size, 3000},
    {global_reserved_30, 1000},
    {global_message_size, 1745},
    {global_use_ems, 1},
    {global_store_size, 20},
    {global_reserved_48, 1},
    {global_look_for_mono_graphics, 1},
    {global_direct_modes, 1},
    {global_save_after_mode_change, 1},
    {global_most_window_boxes, 32},
    {global_reserved_66, 78},
    {global_reserved_68, 19},
    {global_reserved_70, 1},
    {global_reserved_72, 1},
    {global_reserved_74, 1},
    {global_background_char, 176}, // light shade
    {global_reserved_78, 46},
    {global_reserved_80, 254},
    {global_frame_kind(0), 1}, // windows: single line
    {global_frame_kind(1), 3}, // current window: half blocks
    {global_frame_kind(2), 2}, // messages: double line
    {global_reserved_88, 1},
    {global_reserved_100, 1},
    {global_reserved_102, 1},
    {global_reserved_104, 1},
    {global_reserved_106, 1},
    {global_reserved_108, 10},
    {global_reserved_110, 13},
    {global_check, global_check_word},
    {global_reserved_116, 27},
    {global_reserved_118, 1},
    {global_signal_duration, 1},
    {global_signal_pitch, 20},
    {global_reserved_124, 131},
    {global_reserved_128, 1},
    {global_reserved_130, 1},
    {global_attention_sweep, 1},
    {global_reserved_134, 250},
    {global_reserved_136, 10},
    {global_reserved_138, 1},
    {global_reserved_142, 27},
    {global_reserved_144, 50},
    {global_reserved_152, 10},
    {global_reserved_154, 10},
    {global_reserved_156, 3},
    {global_reserved_158, 1},
    {global_reserved_160, 2},
    {global_reserved_164, 1},
    {global_reserved_168, 2},
    {global_reserved_170, 10},
    {global_reserved_174, 60},
    {global_reserved_176, 42},
    {global_reserved_178, 46},
    {global_reserved_180, 112},
    {global_reserved_182, 64},
    {global_reserved_202, 1},
    {global_reserved_204, 13},
    {global_reserved_206, 126},
    {global_reserved_208, 1},
    {global_reserved_210, 2},
    {global_reserved_212, 10},
    {global_reserved_214, 500},
    {global_reserved_216, 1},
    {global_reserved_218, 1},
    {global_window_numbers, 1},
    {global_reserved_230, 1},
    {global_reserved_232, 2},
    {global_reserved_234, 10},
    {global_reserved_236, 100},
};

// Each word once, in offset order, inside its record and clear of the setting strings.
template <std::size_t M>
constexpr bool defaults_in_order(const word_default (&defaults)[M], std::size_t record_bytes) {
    for (std::size_t i = 0; i < M; ++i) {
        if (defaults[i].offset % 2 != 0 || defaults[i].offset + 2 > record_bytes) return false;
        if (i > 0 && defaults[i].offset <= defaults[i - 1].offset) return false;
    }
    return true;
}
static_assert(defaults_in_order(local_defaults, local_record_bytes));
static_assert(defaults_in_order(global_defaults, global_setting_strings));

template <std::size_t N, std::size_t M>
constexpr std::array<std::uint8_t, N> build_record(const word_default (&defaults)[M]) {
    std::array<std::uint8_t, N> rec{};
    for (const auto& d : defaults) set_record_word(rec, d.offset, d.value);
    return rec;
}

constexpr local_record builtin_local_record() {
    return build_record<local_record_bytes>(local_defaults);
}
constexpr global_record builtin_global_record() {
    return build_record<global_record_bytes>(global_defaults);
}

// A record that fails its own check word would be used as read, but mark itself as foreign.
static_assert(record_word(builtin_local_record(), local_check) == local_check_word);
static_assert(record_word(builtin_global_record(), global_check) == global_check_word);

} // namespace qv::formats
