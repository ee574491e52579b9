// The local and global settings records, with their built-in contents, and the settings name.
// Records are read and written whole; every byte the installer does not use stays as read.
#pragma once

#include <array>
#include <cstdint>

namespace qv::installer::store {

constexpr std::size_t local_record_bytes = 138;
constexpr std::size_t global_record_bytes = 398;
constexpr std::uint16_t local_check_word = 26518;  // at local_check
constexpr std::uint16_t global_check_word = 30451; // at global_check

// Byte offsets of the local record's fields, 16-bit little-endian words.
constexpr std::size_t local_window_width = 10;  // new windows: width, low byte
constexpr std::size_t local_window_height = 12; // new windows: height, low byte
constexpr std::size_t local_check = 18;         // local_check_word in a valid record
// Print layout: the printer set-up stores the page length (66 or 60 lines) and, for a 60-line
// page, 1 in each of the three layout words.
constexpr std::size_t local_print_layout_1 = 30;
constexpr std::size_t local_print_layout_2 = 32;
constexpr std::size_t local_page_length = 38;
constexpr std::size_t local_print_layout_3 = 40;
constexpr std::size_t local_colour_set = 58;  // 16 words, 58-88: an attribute in each low byte
constexpr std::size_t local_loaded_set = 100; // number of the colour set last read from SCREEN

// Kept as built in; not used by the installer.
constexpr std::size_t local_reserved_2 = 2;
constexpr std::size_t local_reserved_4 = 4;
constexpr std::size_t local_reserved_6 = 6;
constexpr std::size_t local_reserved_34 = 34;
constexpr std::size_t local_reserved_42 = 42;
constexpr std::size_t local_reserved_46 = 46;
constexpr std::size_t local_reserved_90 = 90;
constexpr std::size_t local_reserved_92 = 92;
constexpr std::size_t local_reserved_94 = 94;
constexpr std::size_t local_reserved_96 = 96;
constexpr std::size_t local_reserved_98 = 98;
constexpr std::size_t local_reserved_102 = 102;
constexpr std::size_t local_reserved_104 = 104;
constexpr std::size_t local_reserved_106 = 106;
constexpr std::size_t local_reserved_108 = 108;
constexpr std::size_t local_reserved_110 = 110;
constexpr std::size_t local_reserved_116 = 116;
constexpr std::size_t local_reserved_118 = 118;
constexpr std::size_t local_reserved_120 = 120;
constexpr std::size_t local_reserved_122 = 122;
constexpr std::size_t local_reserved_124 = 124;
constexpr std::size_t local_reserved_126 = 126;

// Colour set word i (0-15).
constexpr std::size_t local_colour_word(std::size_t i) {
    return local_colour_set + 2 * i;
}

// Byte offsets of the global record's fields, 16-bit little-endian words unless noted.
constexpr std::size_t global_title_refresh = 12; // non-zero: refresh the title in key waits
constexpr std::size_t global_edit_size = 28;     // edit buffer bytes
constexpr std::size_t global_message_size = 32;  // message buffer bytes, at least 1745
constexpr std::size_t global_use_ems = 34;       // non-zero: the text store may use EMS
// The product's text store in kilobytes; the note conversion sets it.
constexpr std::size_t global_store_size = 36;
// 0: session cursor shape at start, start shape back at the end; 2: session shape at start
// and end; 3: emulated cursor; others: shape left alone.
constexpr std::size_t global_cursor_mode = 44;
// Video session switches, each on when non-zero: never change the video mode; look for a
// monochrome card in graphics mode; set modes 4-7 through the display controller, not the
// BIOS; save the screen after the mode change at start and restore it before the change at
// the end; take the display as colour; set mode 3 through the controller too (with direct modes
// on).
constexpr std::size_t global_keep_video_mode = 50;
constexpr std::size_t global_look_for_mono_graphics = 52;
constexpr std::size_t global_direct_modes = 54;
constexpr std::size_t global_save_after_mode_change = 56;
constexpr std::size_t global_force_colour = 58;
constexpr std::size_t global_direct_mode_3 = 60;
constexpr std::size_t global_most_window_boxes = 64; // boxes on the desktop at most
constexpr std::size_t global_background_char = 76;   // character of the work area
constexpr std::size_t global_frame_kinds = 82;       // 3 words, box styles 0, 1, 2
constexpr std::size_t global_check = 114;            // global_check_word in a valid record
constexpr std::size_t global_signal_duration = 120;  // clock ticks per signal tone
constexpr std::size_t global_signal_pitch = 122;     // factor of every signal's timer divisor
constexpr std::size_t global_attention_sweep = 132;  // non-zero: sweep while an error waits
constexpr std::size_t global_window_numbers = 228;   // non-zero: window numbers in frames
// Bytes, not words: thirteen NUL-terminated setting strings, all before the end offset.
constexpr std::size_t global_setting_strings = 240;
constexpr std::size_t global_setting_strings_end = 396;

// Kept as built in; not used by the installer.
constexpr std::size_t global_reserved_6 = 6;
constexpr std::size_t global_reserved_8 = 8;
constexpr std::size_t global_reserved_10 = 10;
constexpr std::size_t global_reserved_14 = 14;
constexpr std::size_t global_reserved_16 = 16;
constexpr std::size_t global_reserved_18 = 18;
constexpr std::size_t global_reserved_20 = 20;
constexpr std::size_t global_reserved_30 = 30;
constexpr std::size_t global_reserved_48 = 48;
constexpr std::size_t global_reserved_66 = 66;
constexpr std::size_t global_reserved_68 = 68;
constexpr std::size_t global_reserved_70 = 70;
constexpr std::size_t global_reserved_72 = 72;
constexpr std::size_t global_reserved_74 = 74;
constexpr std::size_t global_reserved_78 = 78;
constexpr std::size_t global_reserved_80 = 80;
constexpr std::size_t global_reserved_88 = 88;
constexpr std::size_t global_reserved_100 = 100;
constexpr std::size_t global_reserved_102 = 102;
constexpr std::size_t global_reserved_104 = 104;
constexpr std::size_t global_reserved_106 = 106;
constexpr std::size_t global_reserved_108 = 108;
constexpr std::size_t global_reserved_110 = 110;
constexpr std::size_t global_reserved_116 = 116;
constexpr std::size_t global_reserved_118 = 118;
constexpr std::size_t global_reserved_124 = 124;
constexpr std::size_t global_reserved_128 = 128;
constexpr std::size_t global_reserved_130 = 130;
constexpr std::size_t global_reserved_134 = 134;
constexpr std::size_t global_reserved_136 = 136;
constexpr std::size_t global_reserved_138 = 138;
constexpr std::size_t global_reserved_142 = 142;
constexpr std::size_t global_reserved_144 = 144;
constexpr std::size_t global_reserved_152 = 152;
constexpr std::size_t global_reserved_154 = 154;
constexpr std::size_t global_reserved_156 = 156;
constexpr std::size_t global_reserved_158 = 158;
constexpr std::size_t global_reserved_160 = 160;
constexpr std::size_t global_reserved_164 = 164;
constexpr std::size_t global_reserved_168 = 168;
constexpr std::size_t global_reserved_170 = 170;
constexpr std::size_t global_reserved_174 = 174;
constexpr std::size_t global_reserved_176 = 176;
constexpr std::size_t global_reserved_178 = 178;
constexpr std::size_t global_reserved_180 = 180;
constexpr std::size_t global_reserved_182 = 182;
constexpr std::size_t global_reserved_202 = 202;
constexpr std::size_t global_reserved_204 = 204;
constexpr std::size_t global_reserved_206 = 206;
constexpr std::size_t global_reserved_208 = 208;
constexpr std::size_t global_reserved_210 = 210;
constexpr std::size_t global_reserved_212 = 212;
constexpr std::size_t global_reserved_214 = 214;
constexpr std::size_t global_reserved_216 = 216;
constexpr std::size_t global_reserved_218 = 218;
constexpr std::size_t global_reserved_230 = 230;
constexpr std::size_t global_reserved_232 = 232;
constexpr std::size_t global_reserved_234 = 234;
constexpr std::size_t global_reserved_236 = 236;

// Frame kind word of box style s (0-2).
constexpr std::size_t global_frame_kind(std::size_t s) {
    return global_frame_kinds + 2 * s;
}

using local_record = std::array<std::uint8_t, local_record_bytes>;
using global_record = std::array<std::uint8_t, global_record_bytes>;

struct settings_state {
    local_record local{};
    global_record global{};
    bool local_is_new = false;
    std::array<char, 32> settings_name{}; // NUL-terminated, at most 8 characters
};

extern settings_state settings;

// Built-in contents of both records, settings name "TEMP".
void settings_reset();
local_record builtin_local_record();
// Names the local settings file and heads window-data files written from now on.
void set_settings_name(const char* name);
global_record builtin_global_record();

template <std::size_t N>
std::uint16_t record_word(const std::array<std::uint8_t, N>& rec, std::size_t offset) {
    return static_cast<std::uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}
template <std::size_t N>
void set_record_word(std::array<std::uint8_t, N>& rec, std::size_t offset, std::uint16_t value) {
    rec[offset] = static_cast<std::uint8_t>(value & 0xFF);
    rec[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint16_t global_word(std::size_t offset) {
    return record_word(settings.global, offset);
}
inline std::uint16_t local_word(std::size_t offset) {
    return record_word(settings.local, offset);
}
// Low byte of colour set word i (0-15): an attribute.
inline std::uint8_t colour_attribute(int i) {
    return settings.local[local_colour_word(static_cast<std::size_t>(i))];
}

} // namespace qv::installer::store
