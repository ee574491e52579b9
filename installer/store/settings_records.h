// The local and global settings records as the installer holds them, and the settings name.
// Their layout and built-in contents are the disk's too (formats/settings_records_format.h);
// the names the installer uses are brought in here.
#pragma once

#include <array>
#include <cstdint>

#include "formats/settings_records_format.h"

namespace qv::installer::store {

using formats::builtin_global_record;
using formats::builtin_local_record;
using formats::global_attention_sweep;
using formats::global_background_char;
using formats::global_check;
using formats::global_check_word;
using formats::global_cursor_mode;
using formats::global_direct_mode_3;
using formats::global_direct_modes;
using formats::global_edit_size;
using formats::global_force_colour;
using formats::global_frame_kind;
using formats::global_frame_kinds;
using formats::global_keep_video_mode;
using formats::global_look_for_mono_graphics;
using formats::global_message_size;
using formats::global_most_window_boxes;
using formats::global_record;
using formats::global_record_bytes;
using formats::global_save_after_mode_change;
using formats::global_setting_string_count;
using formats::global_setting_strings;
using formats::global_setting_strings_end;
using formats::global_signal_duration;
using formats::global_signal_pitch;
using formats::global_store_size;
using formats::global_title_refresh;
using formats::global_use_ems;
using formats::global_window_numbers;
using formats::local_check;
using formats::local_check_word;
using formats::local_colour_set;
using formats::local_colour_word;
using formats::local_loaded_set;
using formats::local_page_length;
using formats::local_print_layout_1;
using formats::local_print_layout_2;
using formats::local_print_layout_3;
using formats::local_record;
using formats::local_record_bytes;
using formats::local_window_height;
using formats::local_window_width;
using formats::record_word;
using formats::set_record_word;

struct settings_state {
    local_record local{};
    global_record global{};
    bool local_is_new = false;
    std::array<char, 32> settings_name{}; // NUL-terminated, at most 8 characters
};

extern settings_state settings;

// Built-in contents of both records, settings name "TEMP".
void settings_reset();
// Names the local settings file and heads window-data files written from now on.
void set_settings_name(const char* name);

inline std::uint16_t global_word(std::size_t offset) {
    return record_word(settings.global, offset);
}
// A yes/no setting of the global record: any value but 0 is yes.
inline bool global_on(std::size_t offset) {
    return global_word(offset) != 0;
}
inline std::uint16_t local_word(std::size_t offset) {
    return record_word(settings.local, offset);
}
// Low byte of colour set word i (0-15): an attribute.
inline std::uint8_t colour_attribute(int i) {
    return settings.local[local_colour_word(static_cast<std::size_t>(i))];
}

} // namespace qv::installer::store
