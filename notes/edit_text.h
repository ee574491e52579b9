// One window's text as a file for a text editor, and back. Lines as they stand; the attribute
// escapes as the Markdown markers where they give the escape back, ** for B and * for H (a
// closing marker gives N), every other escape as {X} for its letter X and {} for an escape
// that ends the text without one. A backslash makes \, * and { themselves. Stars with blanks on
// both sides are stars, as in Markdown.
#pragma once

#include "notes/note_text.h"

#include <string>
#include <string_view>

namespace qv::notes {

// The editor's text of a window's text, each line ended by a newline; false when the text holds
// what the form cannot show (an escape whose letter is a line break or an escape byte).
bool edit_form(std::string_view text, std::string& out);

// The window text of an editor's text (UTF-8, its lines read as line_splitter reads them);
// false with the line and column of what cannot be stored.
bool read_edit_form(std::string_view input, std::string& text, input_error& error,
                    const import_options& options = {});

} // namespace qv::notes
