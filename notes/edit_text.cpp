/*
 * Turns a window's stored text into lines for a text editor and back again. edit_form walks the
 * bytes once and writes an escape as stars only where the reader would turn those stars into the
 * same escape, and as {X} otherwise. read_edit_form splits the input into lines and hands them in
 * order to one edit_reader, which carries the emphasis from line to line. The two directions must
 * keep the same rules for blanks, stars and braces, so a change to one needs its match in the
 * other.
 */
#include "notes/edit_text.h"

#include "formats/window_data_format.h"
#include "notes/markdown_notes.h"
#include "notes/note_input.h"

#include <vector>

namespace qv::notes {

namespace {

bool is_blank_byte(std::uint8_t b) {
    return b == ' ';
}

struct edit_reader {
    input_error& error;
    const import_options& options;
    // Lives across lines, since edit_form does not reset its own `current` at a line break either.
    emphasis current = emphasis::none;
    bool first_line = true;

    // Leaves `current` alone, as edit_form does for a braced escape, so a {B} does not count as an
    // opened ** for the stars after it.
    void escape(std::string& text, std::uint8_t letter) {
        text += static_cast<char>(formats::text_attribute_escape);
        text += static_cast<char>(letter);
    }

    bool line(const std::u32string& in, std::size_t number, bool last, std::string& text) {
        // The break goes before each line but the first, so three lines give two breaks and none
        // at the end.
        if (!first_line) text += static_cast<char>(formats::text_line_break);
        first_line = false;
        const std::size_t end = in.size();
        for (std::size_t i = 0; i < end; ++i) {
            const char32_t c = in[i];
            // Before any other character, or at the end of the line, a backslash is an ordinary
            // character and is stored as it stands.
            if (c == '\\' && i + 1 < end &&
                (in[i + 1] == '\\' || in[i + 1] == '*' || in[i + 1] == '{')) {
                text += static_cast<char>(in[++i]);
                continue;
            }
            // A bare {} counts only as the very end of the last line. Anywhere else an escape byte
            // without a letter would take the next byte as its letter.
            if (c == '{' && last && i + 2 == end && in[i + 1] == '}') {
                text += static_cast<char>(formats::text_attribute_escape);
                return true;
            }
            if (c == '{' && i + 2 < end && in[i + 2] == '}') {
                std::uint8_t letter = 0;
                if (!text_byte_for(in[i + 1], letter)) {
                    // Columns count from 1, so the letter at index i + 1 is in column i + 2.
                    error = {number, i + 2, describe_refused(in[i + 1])};
                    return false;
                }
                escape(text, letter);
                i += 2;
                continue;
            }
            if (c == '*') {
                std::size_t stars = 1;
                while (i + stars < end && in[i + stars] == '*') ++stars;
                const bool blank_before = i == 0 || in[i - 1] == ' ';
                const bool blank_after = i + stars >= end || in[i + stars] == ' ';
                if (blank_before && blank_after) {
                    text.append(stars, '*');
                } else {
                    append_emphasis_run(text, stars, current);
                }
                i += stars - 1;
                continue;
            }
            if (!append_text_char(c, options, text)) {
                error = {number, i + 1, describe_refused(c)};
                return false;
            }
        }
        return true;
    }
};

} // namespace

bool edit_form(std::string_view text, std::string& out) {
    out.clear();
    emphasis current = emphasis::none;
    bool marker_last = false; // the last thing written was a marker's star
    bool blank_last = true;   // the last thing written was a blank or the start of a line
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == formats::text_line_break) {
            out += '\n';
            marker_last = false;
            blank_last = true;
            continue;
        }
        if (b != formats::text_attribute_escape) {
            if (b == '\\' || b == '*' || b == '{') out += '\\';
            append_text_byte(out, b);
            marker_last = false;
            blank_last = is_blank_byte(b);
            continue;
        }
        // The escape that ends the text has no letter; the reader accepts {} only in this place.
        if (i + 1 >= text.size()) {
            out += "{}";
            break;
        }
        const auto letter = static_cast<std::uint8_t>(text[++i]);
        if (letter == formats::text_line_break || letter == formats::text_attribute_escape)
            return false;
        // What a marker here would read back as, and whether it reads as a marker at all.
        const bool next_blank =
            i + 1 >= text.size() ||
            static_cast<std::uint8_t>(text[i + 1]) == formats::text_line_break ||
            is_blank_byte(static_cast<std::uint8_t>(text[i + 1]));
        const char* marker = nullptr;
        emphasis next = current;
        // Each marker is written only when it changes the emphasis: a second B while strong would
        // read back as the closing **, so it becomes {B}.
        if (letter == 'B' && current != emphasis::strong) {
            marker = "**";
            next = emphasis::strong;
        } else if (letter == 'H' && current != emphasis::em) {
            marker = "*";
            next = emphasis::em;
        } else if (letter == 'N' && current != emphasis::none) {
            marker = current == emphasis::strong ? "**" : "*";
            next = emphasis::none;
        }
        // Stars right after a marker would join it into one run, and stars between blanks would be
        // read as plain stars; both cases use braces. So "a", B, "b", N, " c" gives a**b** c,
        // while "a ", B, " b" gives a {B} b.
        if (marker != nullptr && !marker_last && !(blank_last && next_blank)) {
            out += marker;
            current = next;
            marker_last = true;
            blank_last = false;
            continue;
        }
        out += '{';
        append_text_byte(out, letter);
        out += '}';
        marker_last = false;
        blank_last = false;
    }
    out += '\n';
    return true;
}

bool read_edit_form(std::string_view input, std::string& text, input_error& error,
                    const import_options& options) {
    // The lines are gathered first because the reader must know which one is the last.
    std::vector<std::pair<std::u32string, std::size_t>> lines;
    line_splitter splitter;
    const auto sink = [&lines](const std::u32string& l, std::size_t, std::size_t n) {
        lines.emplace_back(l, n);
        return true;
    };
    if (!splitter.feed(input, sink) || !splitter.finish(sink)) {
        error = splitter.error;
        return false;
    }
    text.clear();
    edit_reader reader{error, options};
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!reader.line(lines[i].first, lines[i].second, i + 1 == lines.size(), text))
            return false;
    return true;
}

} // namespace qv::notes
