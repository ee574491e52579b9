/*
 * Writes note windows as Markdown and reads them back. On export each window's text is cut at its
 * line break bytes, runs of plain text are escaped, and the emphasis marks are put between the
 * runs unescaped. On import the lines that parse as window headings are found first; the settings
 * name is looked for before them, and the lines from one heading to the next become one window's
 * text. Both directions track a single current emphasis, which lasts across the lines of a window
 * and starts anew with the next.
 */
#include "notes/markdown_notes.h"

#include "codepage/utf8.h"
#include "formats/window_data_format.h"

#include <cstdio>
#include <vector>

namespace qv::notes {

namespace {

enum class emphasis { none, strong, em };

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

// `w` is changed only when the whole line fits. The window's number is read but not used, as
// windows are numbered by their order.
bool parse_heading(std::u32string_view line, note_window& w) {
    std::string ascii;
    for (char32_t c : line) {
        if (c >= 0x80) return false;
        ascii += static_cast<char>(c);
    }
    unsigned number = 0, width = 0, height = 0, flags = 0;
    int used = 0;
    // %n stores how many characters were matched and is not counted in the 4. Comparing it with
    // the line's length refuses anything after the flags. A minus sign, which %u takes, ends as a
    // huge number and fails the range test below.
    if (std::sscanf(ascii.c_str(), "## Window %u: %u x %u, flags %u%n", &number, &width, &height,
                    &flags, &used) != 4 ||
        static_cast<std::size_t>(used) != ascii.size())
        return false;
    if (width < 1 || width > 255 || height < 1 || height > 255 || flags < 1 || flags > 255)
        return false;
    w.width = static_cast<std::uint8_t>(width);
    w.height = static_cast<std::uint8_t>(height);
    w.flags = static_cast<std::uint8_t>(flags);
    return true;
}

bool starts_with(std::u32string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (line[i] != static_cast<unsigned char>(prefix[i])) return false;
    return true;
}

// `current` carries over from one line to the next, so each window needs a reader of its own;
// otherwise an emphasis left open would reach into the following text.
struct markdown_reader {
    input_error& error;
    emphasis current = emphasis::none;

    void escape(std::string& text, char letter) {
        text += static_cast<char>(formats::text_attribute_escape);
        text += letter;
    }

    void toggle(std::string& text, emphasis e) {
        if (current == e) {
            escape(text, 'N');
            current = emphasis::none;
        } else {
            // Opening one emphasis while the other is on writes just the new letter, with no N
            // between.
            escape(text, e == emphasis::strong ? 'B' : 'H');
            current = e;
        }
    }

    // One Markdown line into window text; a hard break at its end is dropped.
    bool line(std::u32string_view in, std::size_t line_number, std::string& text) {
        std::size_t end = in.size();
        // An odd run of backslashes at the end: the last is the hard break.
        std::size_t run = 0;
        while (run < end && in[end - 1 - run] == '\\') ++run;
        // With three backslashes at the end the last is the break and the first two read as one
        // backslash; with two there is no break.
        if (run % 2 == 1) --end;
        for (std::size_t i = 0; i < end; ++i) {
            char32_t c = in[i];
            // Before anything but ASCII punctuation a backslash stands for itself, as Markdown has
            // it.
            if (c == '\\' && i + 1 < end && is_ascii_punctuation(in[i + 1])) {
                c = in[++i];
            } else if (c == '*' || c == '_') {
                const bool twice = i + 1 < end && in[i + 1] == c;
                if (twice) ++i;
                toggle(text, twice ? emphasis::strong : emphasis::em);
                continue;
            }
            std::uint8_t b = 0;
            if (!text_byte_for(c, b)) {
                // After a backslash `i` is already on the escaped character, so the column names
                // that one.
                error = {line_number, i + 1, describe_refused(c)};
                return false;
            }
            text += static_cast<char>(b);
        }
        return true;
    }
};

} // namespace

std::string export_markdown(const note_file& file, std::string_view title) {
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
        out += "## Window " + std::to_string(i + 1) + ": " + std::to_string(w.width) + " x " +
               std::to_string(w.height) + ", flags " + std::to_string(w.flags) + "\n\n";
        const std::vector<std::string> lines = markdown_lines(w.text);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            out += lines[l];
            // The hard break is needed only between two lines with text, as an empty line
            // separates paragraphs by itself. The lines "a", "b", "", "c" get a backslash after
            // "a" alone.
            if (!lines[l].empty() && l + 1 < lines.size() && !lines[l + 1].empty()) out += '\\';
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

bool import_markdown(std::string_view input, note_file& file, input_error& error) {
    std::vector<std::u32string> lines;
    if (!split_utf8_lines(input, lines, error)) return false;
    file = note_file{};
    set_settings_name(file, default_settings_name);

    // All headings are found before any text is read, because a section ends where the next
    // heading stands.
    std::vector<std::size_t> headings;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        note_window w;
        if (parse_heading(lines[i], w)) headings.push_back(i);
    }
    // Without a heading the whole input is searched and no window results. If several lines name
    // the settings, the last one counts.
    for (std::size_t i = 0; i < (headings.empty() ? lines.size() : headings.front()); ++i) {
        if (!starts_with(lines[i], "Settings name: ")) continue;
        markdown_reader reader{error};
        std::string name;
        if (!reader.line(std::u32string_view(lines[i]).substr(15), i + 1, name)) {
            // The reader counted from the character after the 15 of "Settings name: ", so a
            // refused third character of the name is reported in column 18.
            error.column += 15;
            return false;
        }
        if (name.size() > formats::settings_name_longest) {
            error = {i + 1, 16, "the settings name has more than 8 characters"};
            return false;
        }
        set_settings_name(file, name);
    }
    for (std::size_t h = 0; h < headings.size(); ++h) {
        note_window& w = file.windows.emplace_back();
        parse_heading(lines[headings[h]], w);
        std::size_t first = headings[h] + 1;
        std::size_t end = h + 1 < headings.size() ? headings[h + 1] : lines.size();
        // Just one empty line is dropped at each end, the ones the export adds; further ones
        // belong to the text. The comparisons of `first` and `end` keep a lone empty line from
        // being dropped twice.
        if (first < end && lines[first].empty()) ++first;
        if (end > first && lines[end - 1].empty()) --end;
        markdown_reader reader{error};
        for (std::size_t l = first; l < end; ++l) {
            if (l != first) w.text += static_cast<char>(formats::text_line_break);
            // On failure `file` stays partly filled, so it is of use only after a true.
            if (!reader.line(lines[l], l + 1, w.text)) return false;
        }
    }
    return true;
}

} // namespace qv::notes
