#include "notes/markdown_notes.h"

#include "codepage/utf8.h"
#include "formats/window_data_format.h"
#include "notes/note_input.h"

#include <cstdio>
#include <vector>

namespace qv::notes {

namespace {

// The same mark opens and closes an emphasis, and none gives an empty string, so callers can
// append the result without a test.
const char* mark_of(emphasis e) {
    return e == emphasis::strong ? "**" : e == emphasis::em ? "*" : "";
}

bool escaped_anywhere(char c) {
    return c == '\\' || c == '`' || c == '*' || c == '_' || c == '[' || c == ']' || c == '<' ||
           c == '>';
}

// Escaping # also keeps text apart from structure: a text line "## Window 1: 38 x 10, flags 4" is
// written with a backslash in front, and parse_heading then does not take it.
bool escaped_at_line_start(char c) {
    return c == '#' || c == '-' || c == '+' || c == '=' || c == '~' || c == '|';
}

bool is_ascii_punctuation(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// One line of window text (UTF-8, escapes already turned into marks) made safe for Markdown.
void append_line(std::string& out, const std::string& line) {
    // A number followed by . or ) would start a list, so "12. May" becomes "12\. May". Start here
    // means the start of the run passed in, which may follow an emphasis mark within a line; an
    // escape too many there reads back as the same character.
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool list_number = digits > 0 && i == digits && (c == '.' || c == ')');
        if (escaped_anywhere(c) || (i == 0 && escaped_at_line_start(c)) || list_number) out += '\\';
        out += c;
    }
}

// The window's text split into lines of Markdown, emphasis marks put in place of the escapes.
std::vector<std::string> markdown_lines(const std::string& text) {
    // Starts with one line, so that lines.back() is there from the beginning and an empty text
    // gives one empty line.
    std::vector<std::string> lines{std::string{}};
    // Plain text waits here until a line break, an escape or the end, so that append_line sees
    // whole runs and never the emphasis marks.
    std::string plain;
    emphasis current = emphasis::none;
    const auto flush_plain = [&] {
        append_line(lines.back(), plain);
        plain.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == formats::text_line_break) {
            flush_plain();
            lines.emplace_back();
            continue;
        }
        if (b != formats::text_attribute_escape) {
            append_text_byte(plain, b);
            continue;
        }
        // An escape without a letter at the end of the text counts as N. Otherwise the letter is
        // consumed here and does not reach the plain text.
        const char letter = i + 1 < text.size() ? text[++i] : 'N';
        emphasis next = emphasis::none;
        // A second B while strong is on ends it, as a second ** does on reading. Letters not named
        // here leave `next` at none and so close whatever is open.
        if (letter == 'B') next = current == emphasis::strong ? emphasis::none : emphasis::strong;
        if (letter == 'H' || letter == 'U')
            next = current == emphasis::em ? emphasis::none : emphasis::em;
        flush_plain();
        // The open emphasis is closed before the next one starts, so the two are never nested:
        // escape B, "x", escape N gives **x**.
        lines.back() += mark_of(current);
        lines.back() += mark_of(next);
        current = next;
    }
    flush_plain();
    lines.back() += mark_of(current);
    return lines;
}

// A line that Markdown reads as a heading: one to six "#", then a blank or the line's end.
bool is_heading(std::u32string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    return hashes >= 1 && hashes <= 6 && (hashes == line.size() || line[hashes] == ' ');
}

bool starts_with(std::u32string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (line[i] != static_cast<unsigned char>(prefix[i])) return false;
    return true;
}

constexpr std::string_view window_heading = "## Window ";

// "## Window N: W x H, flags F", each number 1-255 (N any number); false with the refusal.
bool parse_heading(std::u32string_view line, note_window& w, std::string& refusal) {
    std::string ascii;
    for (char32_t c : line) {
        if (c >= 0x80) {
            ascii += '?';
            continue;
        }
        ascii += static_cast<char>(c);
    }
    unsigned long number = 0, width = 0, height = 0, flags = 0;
    int used = 0;
    refusal = "a window's heading is \"## Window N: W x H, flags F\"";
    if (std::sscanf(ascii.c_str(), "## Window %lu: %lu x %lu, flags %lu%n", &number, &width,
                    &height, &flags, &used) != 4 ||
        static_cast<std::size_t>(used) != ascii.size() || ascii.find('-') != std::string::npos)
        return false;
    const auto byte = [&refusal](unsigned long value, const char* name, std::uint8_t& out) {
        if (value >= 1 && value <= 255) {
            out = static_cast<std::uint8_t>(value);
            return true;
        }
        refusal =
            std::string("the window's ") + name + " must be 1-255, not " + std::to_string(value);
        return false;
    };
    return byte(width, "width", w.width) && byte(height, "height", w.height) &&
           byte(flags, "flags", w.flags);
}

} // namespace

void append_emphasis_run(std::string& text, std::size_t stars, emphasis& current) {
    const auto escape = [&text](char letter) {
        text += static_cast<char>(formats::text_attribute_escape);
        text += letter;
    };
    for (std::size_t left = stars; left > 0;) {
        const emphasis e = left >= 2 ? emphasis::strong : emphasis::em;
        if (current == e) {
            escape('N');
            current = emphasis::none;
        } else {
            escape(e == emphasis::strong ? 'B' : 'H');
            current = e;
        }
        left -= e == emphasis::strong ? 2 : 1;
    }
}

namespace {

bool is_blank(char32_t c) {
    return c == ' ' || c == '\t';
}

struct markdown_reader {
    input_error& error;
    const import_options& options;
    emphasis current = emphasis::none;

    // One Markdown line into window text; a hard break at its end is dropped. A run of stars is
    // emphasis unless blanks (or the line's ends) stand on both sides of it, where Markdown
    // reads it as stars; an underscore is always itself.
    bool line(std::u32string_view in, std::size_t line_number, std::string& text) {
        std::size_t end = in.size();
        // An odd run of backslashes at the end: the last is the hard break.
        std::size_t run = 0;
        while (run < end && in[end - 1 - run] == '\\') ++run;
        if (run % 2 == 1) --end;
        for (std::size_t i = 0; i < end; ++i) {
            char32_t c = in[i];
            if (c == '\\' && i + 1 < end && is_ascii_punctuation(in[i + 1])) {
                c = in[++i];
            } else if (c == '*') {
                std::size_t stars = 1;
                while (i + stars < end && in[i + stars] == '*') ++stars;
                const bool blank_before = i == 0 || is_blank(in[i - 1]);
                const bool blank_after = i + stars >= end || is_blank(in[i + stars]);
                if (blank_before && blank_after)
                    text.append(stars, '*');
                else
                    append_emphasis_run(text, stars, current);
                i += stars - 1;
                continue;
            }
            if (!append_text_char(c, options, text)) {
                error = {line_number, i + 1, describe_refused(c)};
                return false;
            }
        }
        return true;
    }
};

} // namespace

std::string export_markdown(const note_file& file, std::string_view title,
                            const std::vector<std::size_t>& numbers) {
    std::string out = "# ";
    append_line(out, std::string(title));
    out += "\n\nSettings name: ";
    std::string name;
    for (char c : settings_name_of(file)) append_name_byte(name, static_cast<std::uint8_t>(c));
    append_line(out, name);
    out += "\n\n";
    // Every window's section ends with an empty line, so that a text ending in a line break
    // reads back whole.
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        const note_window& w = file.windows[i];
        const std::size_t number = i < numbers.size() ? numbers[i] : i + 1;
        out += "## Window " + std::to_string(number) + ": " + std::to_string(w.width) + " x " +
               std::to_string(w.height) + ", flags " + std::to_string(w.flags) + "\n\n";
        const std::vector<std::string> lines = markdown_lines(w.text);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            out += lines[l];
            if (!lines[l].empty() && l + 1 < lines.size() && !lines[l + 1].empty()) out += '\\';
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

markdown_importer::markdown_importer(note_file& f, input_error& e, const import_options& o)
    : file(f), error(e), options(o) {
    file = note_file{};
    set_settings_name(file, default_settings_name);
}

bool markdown_importer::refuse(std::size_t number, std::size_t column, std::string message) {
    error = {number, column, std::move(message)};
    return false;
}

void markdown_importer::put_line(std::string_view bytes) {
    if (lines_in_window_ > 0) {
        ++data_bytes;
        if (!over) file.windows.back().text += static_cast<char>(formats::text_line_break);
    }
    ++lines_in_window_;
    data_bytes += bytes.size();
    if (!over) file.windows.back().text += bytes;
}

void markdown_importer::end_window() {
    // The empty line that ends a window's section is no line of its text.
    for (; empty_lines_ > 1; --empty_lines_) put_line({});
    empty_lines_ = 0;
}

void markdown_importer::check_capacity() {
    if (!over && data_bytes >= formats::store_capacity) {
        over = true;
        file.windows.clear();
        file.windows.shrink_to_fit();
    }
}

bool markdown_importer::line(const std::u32string& line, std::size_t more_characters,
                             std::size_t number) {
    if (more_characters > 0) {
        // Longer than the store holds: counted, not read.
        if (!in_window_) return refuse(number, 1, "text outside a window");
        end_window_pending_lines();
        data_bytes += line.size() + more_characters + 1;
        check_capacity();
        return true;
    }
    if (starts_with(line, window_heading) || (in_window_ && is_heading(line))) {
        note_window w;
        std::string refusal;
        if (!starts_with(line, window_heading) || !parse_heading(line, w, refusal))
            return refuse(number, 1,
                          starts_with(line, window_heading)
                              ? refusal
                              : "a heading in a window's text (a window's heading is \"## Window "
                                "N: W x H, flags F\"; write \\# for a # of the text)");
        if (in_window_) end_window();
        in_window_ = true;
        first_line_ = true;
        lines_in_window_ = 0;
        reader_ = emphasis::none;
        data_bytes += formats::window_header_bytes;
        if (!over) file.windows.push_back(w);
        check_capacity();
        return true;
    }
    if (!in_window_) {
        if (line.empty()) return true;
        if (is_heading(line) && line.size() > 1 && line[1] == ' ' && !title_seen_) {
            title_seen_ = true;
            return true;
        }
        constexpr std::string_view name_label = "Settings name: ";
        if (starts_with(line, name_label) && !name_seen_) {
            name_seen_ = true;
            markdown_reader reader{error, options};
            std::string name;
            if (!reader.line(std::u32string_view(line).substr(name_label.size()), number, name)) {
                error.column += name_label.size();
                return false;
            }
            if (name.size() > formats::settings_name_longest)
                return refuse(number, name_label.size() + 1,
                              "the settings name has more than 8 characters");
            set_settings_name(file, name);
            return true;
        }
        return refuse(number, 1,
                      "text outside a window (a window begins with its heading \"## Window N: W x "
                      "H, flags F\")");
    }
    if (line.empty()) {
        if (first_line_)
            first_line_ = false; // the empty line after the heading
        else
            ++empty_lines_;
        return true;
    }
    first_line_ = false;
    end_window_pending_lines();
    markdown_reader reader{error, options, reader_};
    std::string bytes;
    if (!reader.line(line, number, bytes)) return false;
    reader_ = reader.current;
    put_line(bytes);
    check_capacity();
    return true;
}

void markdown_importer::end_window_pending_lines() {
    for (; empty_lines_ > 0; --empty_lines_) put_line({});
}

bool markdown_importer::finish() {
    if (in_window_) end_window();
    return true;
}

bool import_markdown(std::string_view input, note_file& file, input_error& error,
                     const import_options& options) {
    markdown_importer importer(file, error, options);
    return import_lines(input, importer, error);
}

} // namespace qv::notes
