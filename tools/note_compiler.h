// A window-data file of notes compiled from its readable source (data/notes/note.txt, whose
// head documents the format): the settings name as the 32-byte header, each note a window, and
// the final NUL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compile_result.h"

namespace qv::tools {

struct note_window {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t flags = 4;
    std::string text; // screen bytes 3-255, lines joined by the line-break code 1
    int line = 0;     // source line of the window's header
};

struct note_source {
    std::string settings_name;
    int settings_line = 0;
    std::vector<note_window> windows;
};

// Reads the source; `bytes` stays empty.
compile_result parse_note_source(std::string_view source, note_source& notes);

// Lays parsed notes out as a window-data file: the settings name NUL-padded to 32 bytes, each
// window's separator, header and text, and the final NUL.
std::string build_note_file(const note_source& notes);

// parse_note_source, then build_note_file.
compile_result compile_note_file(std::string_view source);

} // namespace qv::tools
