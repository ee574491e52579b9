// Notes as Markdown, for reading: a heading per window with its size and flags, the text with
// Markdown's special characters escaped and a hard break ("\" at the line's end) between the
// lines of a paragraph. An attribute escape shows where an emphasis fits: "B" (intensity) as
// **strong**, "H" (reverse) and "U" (underline) as *emphasis*, up to the next escape; other
// letters are dropped. Read back, ** and __ become escape B, * and _ escape H, and their
// closing marks escape N (the text's own attribute).
//
//   # NOTE.WD
//
//   Settings name: NORM
//
//   ## Window 1: 38 x 10, flags 4
//
//   First line\ (here the line ends: a backslash at the end of a line is a hard break)
//   second line
//
// Each window's section ends with an empty line.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <string>
#include <string_view>

namespace qv::notes {

std::string export_markdown(const note_file& file, std::string_view title);
bool import_markdown(std::string_view input, note_file& file, input_error& error);

} // namespace qv::notes
