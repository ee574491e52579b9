#include "store/settings_records.h"

#include <cstring>
#include <utility>

namespace qv::installer::store {

settings_state settings;

namespace {

struct word_default {
    std::size_t offset;
    std::uint16_t value;
};

constexpr word_default local_defaults[] = {
    {local_reserved_2, 101},      {local_reserved_4, 500},   {local_reserved_6, 5},
    {local_window_width, 38},     {local_window_height, 10}, {local_check, local_check_word},
    {local_print_layout_1, 4},    {local_print_layout_2, 4}, {local_reserved_34, 5},
    {local_page_length, 66},      {local_reserved_42, 7},    {local_reserved_46, 25},
    {local_colour_word(4), 7},    // window text
    {local_colour_word(5), 7},    // window frame
    {local_colour_word(6), 15},   // current window text
    {local_colour_word(7), 15},   // current window frame
    {local_colour_word(8), 7},    // message text
    {local_colour_word(9), 7},    // message frame
    {local_colour_word(10), 7},   // work-area background
    {local_colour_word(11), 120}, // status line
    {local_colour_word(12), 11},  // escape U
    {local_colour_word(13), 120}, // escape S
    {local_colour_word(14), 112}, // escape D
    {local_reserved_90, 7},       {local_reserved_92, 8},    {local_reserved_94, 119},
    {local_reserved_96, 7},       {local_reserved_98, 15},   {local_reserved_102, 1},
    {local_reserved_104, 2},      {local_reserved_106, 3},   {local_reserved_108, 4},
    {local_reserved_110, 10},     {local_reserved_116, 1},   {local_reserved_118, 1},
    {local_reserved_120, 1},      {local_reserved_122, 100}, {local_reserved_124, 1},
    {local_reserved_126, 1},
};

constexpr word_default global_defaults[] = {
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
std::array<std::uint8_t, N> build(const word_default (&defaults)[M]) {
    std::array<std::uint8_t, N> rec{};
    for (const auto& d : defaults) set_record_word(rec, d.offset, d.value);
    return rec;
}

} // namespace

local_record builtin_local_record() {
    return build<local_record_bytes>(local_defaults);
}
global_record builtin_global_record() {
    return build<global_record_bytes>(global_defaults);
}

// Like a string copy: the bytes after the new NUL keep what the buffer held.
void set_settings_name(const char* name) {
    std::size_t length = strnlen(name, 8);
    std::memcpy(settings.settings_name.data(), name, length);
    settings.settings_name[length] = 0;
}

void settings_reset() {
    settings.local = builtin_local_record();
    settings.global = builtin_global_record();
    settings.local_is_new = false;
    settings.settings_name.fill(0);
    set_settings_name("TEMP");
}

} // namespace qv::installer::store
