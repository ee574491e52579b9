// Notes as plain UTF-8 text: every window's text, attribute escapes left out, each followed by
// a newline; between two notes two empty lines. Reading it back, a run of two or more empty
// lines ends a note, empty lines before the first and after the last note are dropped, and
// every note gets the default size, flags and settings name.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::notes {

std::string export_text(const note_file& file);

// Text read line by line (a line_splitter's lines). Once the notes' window data reach the
// store's capacity their texts are no longer kept, only counted, so that the refusal can say
// by how much whatever the input's length.
struct text_importer {
    note_file& file;
    input_error& error;
    import_options options;
    std::size_t data_bytes = 1; // the window data so far, final NUL included
    bool over = false;          // the data reached the store's capacity: only counted

    text_importer(note_file& f, input_error& e, const import_options& o);
    bool line(const std::u32string& line, std::size_t more_characters, std::size_t number);
    void finish() {} // nothing waits: trailing empty lines are dropped

    std::size_t empty_lines_ = 0; // waiting: they end a note or stay in it
    bool in_note_ = false;
};

bool import_text(std::string_view input, note_file& file, input_error& error,
                 const import_options& options = {});

} // namespace qv::notes
