// The notes of one file as the tool holds them: the window-data header (the settings name and
// the bytes after it) and the windows, each with its header numbers and its text bytes.
#pragma once

#include "formats/window_data_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

// What a note gets when its source says nothing: the size and flags the installer gives a
// note read without numbers, and the settings name every converted file names.
inline constexpr std::uint8_t default_width = 38;
inline constexpr std::uint8_t default_height = 10;
inline constexpr std::uint8_t default_flags = 4;
inline constexpr std::string_view default_settings_name = formats::default_settings_name;

struct note_window {
    std::uint8_t width = default_width;
    std::uint8_t height = default_height;
    std::uint8_t flags = default_flags;
    std::string text; // window text bytes: 1 line break, 2 + letter an escape, no NUL
};

struct note_file {
    std::array<std::uint8_t, 32> header{}; // the settings name, its NUL, what follows it
    std::vector<note_window> windows;
};

// The settings name: the header's bytes before its first NUL (all 32 when there is none).
std::string_view settings_name_of(const note_file& file);
// A header holding `name` (at most 8 bytes), its NUL and zeros.
void set_settings_name(note_file& file, std::string_view name);

// The length of the window data the file makes: a separator and three header bytes per window,
// the texts, and the final NUL.
std::size_t window_data_length(const note_file& file);

// The refusal of notes whose window data take `data_bytes`, the store's capacity or more: by
// how much when the whole input was counted, else only that they take more.
std::string too_large_text(std::size_t data_bytes, bool counted_to_end);

} // namespace qv::notes
