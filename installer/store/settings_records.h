// The local and global settings records, with their built-in contents, and the settings name.
// Records are read and written whole; every byte the installer does not use stays as read.
#pragma once

#include <array>
#include <cstdint>

namespace qv::installer::store {

constexpr std::size_t local_record_bytes = 138;
constexpr std::size_t global_record_bytes = 398;
constexpr std::uint16_t local_check_word = 26518;  // at offset 18
constexpr std::uint16_t global_check_word = 30451; // at offset 114

// Offsets used across the installer.
constexpr std::size_t local_window_width = 10;
constexpr std::size_t local_window_height = 12;
constexpr std::size_t local_colour_set = 58; // 16 words
constexpr std::size_t local_loaded_set = 100;
constexpr std::size_t global_title_refresh = 12;
constexpr std::size_t global_edit_size = 28;
constexpr std::size_t global_message_size = 32;
constexpr std::size_t global_use_ems = 34;
constexpr std::size_t global_cursor_mode = 44;
constexpr std::size_t global_background_char = 76;
constexpr std::size_t global_frame_kinds = 82; // box styles 0, 1, 2
constexpr std::size_t global_signal_duration = 120;
constexpr std::size_t global_signal_pitch = 122;
constexpr std::size_t global_attention_sweep = 132;
constexpr std::size_t global_window_numbers = 228;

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
    return settings.local[local_colour_set + 2 * static_cast<std::size_t>(i)];
}

} // namespace qv::installer::store
