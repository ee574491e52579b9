// Notes as plain UTF-8 text: every window's text, attribute escapes left out, each followed by
// a newline; between two notes two empty lines. Reading it back, a run of two or more empty
// lines ends a note, empty lines before the first and after the last note are dropped, and
// every note gets the default size, flags and settings name.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <string>
#include <string_view>

namespace qv::notes {

std::string export_text(const note_file& file);
bool import_text(std::string_view input, note_file& file, input_error& error);

} // namespace qv::notes
