// Notes as JSON, the form that loses nothing: the settings name and any header bytes after it,
// and per window its width, height, flags, its text in UTF-8 ("\n" for a line break) and its
// attribute escapes as data: where each stands in the text and its letter.
//
//   {"format": "quorvel-notes/1", "settings_name": "NORM", "header_after_name": [7, 0, 9],
//    "windows": [{"width": 38, "height": 10, "flags": 4, "text": "Hello world",
//                 "escapes": [{"at": 6, "letter": "B"}]}]}
//
// "header_after_name" (the bytes after the name's NUL, up to the last that is not 0) and
// "escapes" are left out when empty. "at" counts the characters of "text" before the escape;
// an escape that ends the window's text may have no letter. On reading, a missing width,
// height or flags is 38, 10 or 4 and a missing settings name NORM; a missing "format" is taken
// as this one, any other is refused.
//
// JSON Lines (for jq -c and streams) give one window a line, with its file's header and where
// it came from:
//
//   {"format": "quorvel-notes-window/1", "file": "NOTE.WD", "window": 1,
//    "settings_name": "NORM", "width": 38, "height": 10, "flags": 4, "text": "Hello"}
//
// Read back, "file" and "window" are left aside and every line must hold the first's header.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

inline constexpr const char* json_notes_format = "quorvel-notes/1";
inline constexpr const char* json_lines_format = "quorvel-notes-window/1";

std::string export_json(const note_file& file);
// The lines of the windows numbered `numbers` (from 1) of the file named `name`.
std::string export_json_lines(const note_file& file, std::string_view name,
                              const std::vector<std::size_t>& numbers);

bool import_json(std::string_view input, note_file& file, input_error& error,
                 const import_options& options = {});

// JSON Lines read line by line (a line_splitter's lines); past the store's capacity the windows
// are only counted, as text_importer does.
struct json_lines_importer {
    note_file& file;
    input_error& error;
    import_options options;
    std::size_t data_bytes = 1;
    bool over = false;

    json_lines_importer(note_file& f, input_error& e, const import_options& o);
    bool line(const std::u32string& line, std::size_t more_characters, std::size_t number);

    bool first_ = true;
};

} // namespace qv::notes
