// Notes as Markdown, for reading: a heading per window with its size and flags, the text with
// Markdown's special characters escaped and a hard break ("\" at the line's end) between the
// lines of a paragraph. An attribute escape shows where an emphasis fits: "B" (intensity) as
// **strong**, "H" (reverse) and "U" (underline) as *emphasis*, up to the next escape; other
// letters are dropped. Read back, ** becomes escape B, * escape H, and their closing marks
// escape N (the text's own attribute); stars with blanks on both sides are stars, and an
// underscore is always itself. Lines before the first window may hold only the title ("# ..."),
// the settings name and empty lines; any other text outside a window, another heading in a
// window, and numbers out of range are refused with their line.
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

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

// `numbers`: the window numbers the headings give (else 1, 2, ...).
std::string export_markdown(const note_file& file, std::string_view title,
                            const std::vector<std::size_t>& numbers = {});

enum class emphasis { none, strong, em };

// Window text for a run of `stars` stars read as emphasis, from the left: "**" opens strong
// (escape B) or closes it (escape N), a lone "*" the same for emphasis (escape H); `current` is
// the emphasis open.
void append_emphasis_run(std::string& text, std::size_t stars, emphasis& current);

// Markdown read line by line (a line_splitter's lines); past the store's capacity the texts are
// only counted, as text_importer does.
struct markdown_importer {
    note_file& file;
    input_error& error;
    import_options options;
    std::size_t data_bytes = 1;
    bool over = false;

    markdown_importer(note_file& f, input_error& e, const import_options& o);
    bool line(const std::u32string& line, std::size_t more_characters, std::size_t number);
    bool finish();

    bool refuse(std::size_t number, std::size_t column, std::string message);
    void put_line(std::string_view bytes);
    void end_window();
    void end_window_pending_lines();
    void check_capacity();
    bool in_window_ = false;
    bool first_line_ = false;
    bool title_seen_ = false;
    bool name_seen_ = false;
    std::size_t empty_lines_ = 0;
    std::size_t lines_in_window_ = 0;
    emphasis reader_ = emphasis::none;
};

bool import_markdown(std::string_view input, note_file& file, input_error& error,
                     const import_options& options = {});

} // namespace qv::notes
