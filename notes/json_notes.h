// Notes as JSON, the form that loses nothing: the settings name and any header bytes after it,
// and per window its width, height, flags, its text in UTF-8 ("\n" for a line break) and its
// attribute escapes as data: where each stands in the text and its letter.
//
//   {"settings_name": "NORM", "header_after_name": [7, 0, 9],
//    "windows": [{"width": 38, "height": 10, "flags": 4, "text": "Hello world",
//                 "escapes": [{"at": 6, "letter": "B"}]}]}
//
// "header_after_name" (the bytes after the name's NUL, up to the last that is not 0) and
// "escapes" are left out when empty. "at" counts the characters of "text" before the escape;
// an escape that ends the window's text may have no letter. On reading, a missing width,
// height or flags is 38, 10 or 4 and a missing settings name NORM.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <string>
#include <string_view>

namespace qv::notes {

std::string export_json(const note_file& file);
bool import_json(std::string_view input, note_file& file, input_error& error);

} // namespace qv::notes
