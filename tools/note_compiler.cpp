/*
 * Turns a readable note source into the bytes of a window-data file in two passes.
 * parse_note_source walks the lines in order, hands a directive to its own parser and appends a
 * text line as screen bytes to the window opened last; build_note_file then lays the result out.
 * What must carry over between lines sits in the note_source and in a count of text lines since
 * the last window line. The first refusal ends the parse and can leave the note_source half
 * filled, so a caller must drop it then, as compile_note_file does.
 */
#include "tools/note_compiler.h"

#include "formats/message_file_format.h"
#include "formats/settings_records_format.h"
#include "formats/window_data_format.h"
#include "tools/source_text.h"

#include <algorithm>
#include <string>

namespace qv::tools {

namespace {

using namespace qv::formats;

// Shared by the parser, which refuses a longer name, and build_note_file, which cuts one, so a
// change here moves both.
constexpr std::size_t settings_name_max = 8;
// A window box, like a message box, must fit the work area with its frame; the installer would
// draw a larger one clamped.
constexpr int widest_window = message_box_max_width;
constexpr int tallest_window = message_box_max_height;
// The largest box's text, every line full, fits the installer's edit buffer, which would show
// a longer window cut short under its overflow banner.
static_assert(window_header_bytes + widest_window * tallest_window + (tallest_window - 1) <=
              record_word(builtin_global_record(), global_edit_size));

// Lower-case letters fail rather than being folded, and so does a blank inside a name.
bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '$';
}

// A nonzero settings_line marks the name as given, which works because source lines count from 1.
compile_result parse_settings_line(std::string_view line, int line_number, note_source& notes) {
    if (notes.settings_line != 0)
        return refuse_source(line_number, "the settings name is given twice (first at line " +
                                              std::to_string(notes.settings_line) + ")");
    std::size_t at = 0;
    skip_blanks(line, at);
    // No blank was skipped, so either nothing follows the directive or the name is glued to it.
    if (at == 0) return refuse_source(line_number, "a settings line reads @settings <name>");
    std::string_view name = line.substr(at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    bool valid = !name.empty() && name.size() <= settings_name_max;
    for (char c : name) valid = valid && is_name_character(c);
    if (!valid)
        return refuse_source(line_number,
                             "a settings name is 1-8 of A-Z, 0-9, _, - and $: it names the "
                             "settings file NAME.LA that goes with the notes");
    // The name is still a view into the source; the copy lets the notes outlive it.
    notes.settings_name = std::string(name);
    notes.settings_line = line_number;
    return accept_source();
}

// "@window <width>x<height>", optionally followed by " flags=<n>".
compile_result parse_window_line(std::string_view line, int line_number, note_window& window) {
    const std::string usage = "a window line reads @window <width>x<height> [flags=<n>]";
    // For " 40x10 flags=6" the blank moves `at` to 1, the width leaves it on the x at 3, the
    // height ends at 6 and the flags value is read from 13.
    std::size_t at = 0;
    int width = 0, height = 0, flags = 4;
    std::size_t before = at;
    skip_blanks(line, at);
    if (at == before || !read_decimal(line, at, width) || at >= line.size() || line[at] != 'x')
        return refuse_source(line_number, usage);
    ++at;
    if (!read_decimal(line, at, height)) return refuse_source(line_number, usage);
    before = at;
    skip_blanks(line, at);
    // Trailing blanks alone are accepted and leave flags at 4. Otherwise a blank must part the
    // height from the option, so 40x10flags=6 is refused.
    if (at < line.size()) {
        if (at == before || line.substr(at, 6) != "flags=")
            return refuse_source(line_number, usage);
        at += 6;
        if (!read_decimal(line, at, flags)) return refuse_source(line_number, usage);
        skip_blanks(line, at);
        if (at < line.size()) return refuse_source(line_number, usage);
    }
    if (width < 1 || height < 1)
        return refuse_source(line_number, "a window is at least 1 wide and 1 high: a window "
                                          "header holds no 0");
    if (width > widest_window || height > tallest_window)
        return refuse_source(
            line_number, "window " + std::to_string(width) + "x" + std::to_string(height) +
                             " is too large: with its frame a window fits the work area, "
                             "at most " +
                             std::to_string(widest_window) + "x" + std::to_string(tallest_window));
    // Ranges are tested as int, before the casts below: 300 narrowed first would become 44 and
    // pass.
    if (flags < 1 || flags > 255)
        return refuse_source(line_number, "flags are 1-255: a window header holds no 0");
    window.width = static_cast<std::uint8_t>(width);
    window.height = static_cast<std::uint8_t>(height);
    window.flags = static_cast<std::uint8_t>(flags);
    window.line = line_number;
    return accept_source();
}

// Appends the screen bytes of one text line; `cells` counts the characters.
compile_result encode_text_line(std::string_view text, int line_number, std::string& out,
                                int& cells) {
    // Counts characters, not source bytes: é takes two bytes in UTF-8 but one cell. `out` is only
    // appended to, and after a refusal it keeps the bytes added so far.
    cells = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        if (!decode_source_character(text, at, c))
            return refuse_source(line_number, "text is not valid UTF-8");
        if (c == 0)
            return refuse_source(line_number, "text holds a NUL byte, the separator of windows");
        if (c < 0x20 || c == 0x7F)
            return refuse_source(line_number, "control character " + code_point_name(c) +
                                                  " in text (a new source line is a line "
                                                  "break)");
        std::uint8_t byte = 0;
        if (!screen_byte_for(c, byte))
            return refuse_source(line_number, "character " + code_point_name(c) +
                                                  " has no code page 437 byte usable in text");
        out += static_cast<char>(byte);
        ++cells;
    }
    return accept_source();
}

} // namespace

compile_result parse_note_source(std::string_view source, note_source& notes) {
    // Clears what the caller passed in, so a reused note_source neither keeps old windows nor
    // trips the check for a second settings name.
    notes = note_source{};
    int lines_in_window = 0;
    for (const source_line& l : split_source_lines(source)) {
        std::string_view line = l.text;
        // Tested ahead of the dispatch, so a NUL is refused in comment and directive lines too.
        if (line.find('\0') != std::string_view::npos)
            return refuse_source(l.number, "text holds a NUL byte, the separator of windows");
        // The marker must stand in the first column; an indented # or @ falls through to the
        // refusal below.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#') continue;
        // A shorter line just compares unequal. What follows the word is left to the line parsers,
        // which demand a blank there.
        if (line.substr(0, 9) == "@settings") {
            compile_result r = parse_settings_line(line.substr(9), l.number, notes);
            if (!r.ok) return r;
            continue;
        }
        if (line.substr(0, 7) == "@window") {
            note_window window;
            compile_result r = parse_window_line(line.substr(7), l.number, window);
            if (!r.ok) return r;
            notes.windows.push_back(window);
            // Without this reset the next window would open with a line break and reach its height
            // too early.
            lines_in_window = 0;
            continue;
        }
        if (line[0] != '|')
            return refuse_source(l.number, "a line must begin with '@settings', '@window', '|' "
                                           "(text) or '#' (comment)");
        if (notes.windows.empty())
            return refuse_source(l.number, "text before the first window line");
        note_window& window = notes.windows.back();
        // The count decides, not whether the text is empty: the lines "|" and "|a" must give code
        // 1 and then a, though the first adds no bytes.
        if (lines_in_window > 0) window.text += static_cast<char>(text_line_break);
        ++lines_in_window;
        int cells = 0;
        compile_result r = encode_text_line(line.substr(1), l.number, window.text, cells);
        if (!r.ok) return r;
        if (cells > window.width)
            return refuse_source(l.number, "line of " + std::to_string(cells) +
                                               " characters is wider than its window (" +
                                               std::to_string(window.width) + ")");
        if (lines_in_window > window.height)
            return refuse_source(l.number, "more lines than the window is high (" +
                                               std::to_string(window.height) + ")");
    }
    // Tested after the last line, so @settings may also stand below the windows. A source without
    // windows passes and yields just the header and the final NUL.
    if (notes.settings_line == 0)
        return refuse_source(0, "the source gives no settings name (@settings NAME): it heads "
                                "the file");
    return accept_source();
}

std::string build_note_file(const note_source& notes) {
    std::string file(window_file_header_bytes, '\0');
    // Overwrites as many NULs as it writes characters, so the header keeps its length: NOTES
    // replaces 5 of the 32 and leaves 27.
    file.replace(0, std::min(notes.settings_name.size(), settings_name_max), notes.settings_name, 0,
                 settings_name_max);
    for (const note_window& w : notes.windows) {
        formats::append_window_record(file, w.width, w.height, w.flags, w.text);
    }
    file += static_cast<char>(text_end);
    return file;
}

compile_result compile_note_file(std::string_view source) {
    note_source notes;
    compile_result parsed = parse_note_source(source, notes);
    if (!parsed.ok) return parsed;
    return accept_source(build_note_file(notes));
}

} // namespace qv::tools
