/*
 * Turns a note file into plain text and back; import decodes the input into lines, trims the empty
 * ones at both ends and collects the rest into windows, so `file` stays untouched only when the
 * decoding itself fails.
 */
#include "notes/text_notes.h"

#include "formats/window_data_format.h"

#include <vector>

namespace qv::notes {

std::string export_text(const note_file& file) {
    std::string out;
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        if (i != 0) out += "\n\n";
        out += plain_text(file.windows[i].text);
        out += '\n';
    }
    return out;
}

bool import_text(std::string_view input, note_file& file, input_error& error) {
    std::vector<std::u32string> lines;
    if (!split_utf8_lines(input, lines, error)) return false;
    file = note_file{};
    set_settings_name(file, default_settings_name);

    std::size_t first = 0;
    std::size_t end = lines.size();
    while (first < end && lines[first].empty()) ++first;
    while (end > first && lines[end - 1].empty()) --end;
    bool in_note = false;
    for (std::size_t i = first; i < end; ++i) {
        // One empty line stays in its note: a, empty, b is one window; a, empty, empty, b is two.
        if (lines[i].empty() && i + 1 < end && lines[i + 1].empty()) {
            while (i + 1 < end && lines[i + 1].empty()) ++i;
            in_note = false;
            continue;
        }
        if (!in_note) {
            file.windows.emplace_back();
            in_note = true;
        } else {
            file.windows.back().text += static_cast<char>(formats::text_line_break);
        }
        std::size_t column = 0;
        if (!encode_text_line(lines[i], file.windows.back().text, column)) {
            // The line number counts from the start of the input, dropped empty lines included;
            // the windows read so far stay in `file`.
            error = {i + 1, column, describe_refused(lines[i][column - 1])};
            return false;
        }
    }
    return true;
}

} // namespace qv::notes
