/*
 * Turns notes into plain text and back. For import, import_text hands a text_importer to
 * import_lines, and the importer's state carries from one line to the next. Empty lines are only
 * counted until a later line with text shows whether they end the note or belong inside it.
 * Constructing the importer already replaces the caller's file, so a refused input does not bring
 * the earlier notes back.
 */
#include "notes/text_notes.h"

#include "formats/window_data_format.h"
#include "notes/note_input.h"

namespace qv::notes {

std::string export_text(const note_file& file) {
    std::string out;
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        // Texts "a" and "b" give "a\n\n\nb\n": the first newline ends the note, these two make the
        // empty lines.
        if (i != 0) out += "\n\n";
        out += plain_text(file.windows[i].text);
        out += '\n';
    }
    return out;
}

text_importer::text_importer(note_file& f, input_error& e, const import_options& o)
    : file(f), error(e), options(o) {
    file = note_file{};
    set_settings_name(file, default_settings_name);
}

bool text_importer::line(const std::u32string& line, std::size_t more_characters,
                         std::size_t number) {
    if (line.empty() && more_characters == 0) {
        if (in_note_) ++empty_lines_;
        return true;
    }
    std::string counted_only;
    if (!in_note_ || empty_lines_ >= 2) {
        data_bytes += formats::window_header_bytes;
        in_note_ = true;
        if (!over) file.windows.emplace_back();
    } else {
        // The line break before this line, and one for the empty line between.
        const std::size_t breaks = empty_lines_ + 1;
        data_bytes += breaks;
        if (!over)
            file.windows.back().text.append(breaks, static_cast<char>(formats::text_line_break));
    }
    empty_lines_ = 0;
    std::string& out = over ? counted_only : file.windows.back().text;
    // A continued note already holds text, so only the growth is counted: from 10 to 15 bytes adds
    // 5.
    const std::size_t before = out.size();
    std::size_t column = 0;
    if (!encode_text_line(line, out, column, options)) {
        error = {number, column, describe_refused(line[column - 1])};
        return false;
    }
    data_bytes += out.size() - before + more_characters;
    // Reaching the capacity exactly already counts as over. From here windows stays empty, so
    // back() must not be called.
    if (!over && data_bytes >= formats::store_capacity) {
        over = true;
        file.windows.clear();
        file.windows.shrink_to_fit();
    }
    return true;
}

bool import_text(std::string_view input, note_file& file, input_error& error,
                 const import_options& options) {
    text_importer importer(file, error, options);
    return import_lines(input, importer, error);
}

} // namespace qv::notes
