/*
 * Writes a note file as one JSON document or as JSON Lines, one window to a line, and reads both
 * forms back. Export takes the attribute escapes out of the text and lists them with their places;
 * import checks that list and weaves the escapes in again. Both importers parse into a json_value
 * tree and share json_importer, which turns places in the input into error positions.
 * json_lines_importer also keeps state between lines: the first line's header, which later lines
 * must match, and the running size of the data.
 */
#include "notes/json_notes.h"

#include "codepage/utf8.h"
#include "formats/window_data_format.h"
#include "notes/json_value.h"

#include <algorithm>

namespace qv::notes {

namespace {

void append_number(std::string& out, const char* name, unsigned value) {
    out += '"';
    out += name;
    out += "\": ";
    out += std::to_string(value);
}

// The members of a window, after the opening brace; `gap` goes before "text" and "escapes".
void append_window_members(std::string& out, const note_window& w, const char* gap) {
    append_number(out, "width", w.width);
    out += ", ";
    append_number(out, "height", w.height);
    out += ", ";
    append_number(out, "flags", w.flags);
    out += ",";
    out += gap;
    out += "\"text\": ";
    // The text and its escapes are split in one pass. The bytes a, escape, B, b, escape, N give
    // the text "ab" and the escapes B at 1 and N at 2.
    std::string text;
    std::string escapes;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < w.text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(w.text[i]);
        if (b != formats::text_attribute_escape) {
            append_text_byte(text, b);
            // Places count characters, not UTF-8 bytes, because import uses them as indexes into
            // the decoded text. Escapes side by side get the same place and keep their order in
            // the list.
            ++characters;
            continue;
        }
        escapes += escapes.empty() ? "{" : ", {";
        append_number(escapes, "at", static_cast<unsigned>(characters));
        // An escape byte that ends the text has no letter, so its entry holds "at" alone.
        if (i + 1 < w.text.size()) {
            const auto letter = static_cast<std::uint8_t>(w.text[++i]);
            std::string glyph;
            if (letter == formats::text_attribute_escape)
                glyph = "\x02";
            else
                append_text_byte(glyph, letter);
            escapes += ", \"letter\": ";
            append_json_string(escapes, glyph);
        }
        escapes += '}';
    }
    append_json_string(out, text);
    if (!escapes.empty()) {
        out += ",";
        out += gap;
        out += "\"escapes\": [" + escapes + "]";
    }
}

void append_window(std::string& out, const note_window& w) {
    out += "    {";
    // The gap puts "text" and "escapes" on new lines, under the first member after the brace.
    append_window_members(out, w, "\n     ");
    out += '}';
}

// The settings name's member and, when the header holds more, "header_after_name".
void append_header(std::string& out, const note_file& file, const char* gap) {
    out += "\"settings_name\": ";
    const std::string_view name = settings_name_of(file);
    std::string name_text;
    for (char c : name) append_name_byte(name_text, static_cast<std::uint8_t>(c));
    append_json_string(out, name_text);
    // Trailing zeros are dropped, and the byte right after the name is skipped. With the name AB
    // and the header bytes A, B, 0, 5, 0, 7, 0, 0 the list is [5, 0, 7]; with only zeros after the
    // name there is no list, and import fills in the zeros.
    std::size_t last = file.header.size();
    while (last > name.size() + 1 && file.header[last - 1] == 0) --last;
    if (last > name.size() + 1) {
        out += ",";
        out += gap;
        out += "\"header_after_name\": [";
        for (std::size_t i = name.size() + 1; i < last; ++i) {
            if (i != name.size() + 1) out += ", ";
            out += std::to_string(file.header[i]);
        }
        out += ']';
    }
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct json_importer {
    std::string_view input;
    input_error& error;
    const import_options& options;

    // Always returns false, so that a caller can report and leave in one statement. `at` is a
    // place in `input`, which must be the same bytes the value was parsed from.
    bool fail(std::size_t at, std::string message) {
        error = error_at(input, at, std::move(message));
        return false;
    }

    // The range is checked before the cast, which would otherwise wrap: 256 would become 0.
    // `lowest` is 1 for the members of a window and 0 for header bytes; `out` is untouched on
    // failure.
    bool byte_number(const json_value& v, const char* name, std::uint8_t& out, int lowest) {
        if (v.kind != json_kind::number || v.number < lowest || v.number > 255)
            return fail(v.at,
                        std::string(name) + " must be a number " + std::to_string(lowest) + "-255");
        out = static_cast<std::uint8_t>(v.number);
        return true;
    }

    // Points at the character inside the string, not at the string's start.
    bool refuse_char(const json_value& v, std::size_t index, std::string message) {
        return fail(v.char_at[index], std::move(message));
    }

    // Rebuilds the header as the name, one zero byte, then the listed bytes. The default name is
    // used when the member is missing, and `length` follows whichever name is in place because the
    // list's position depends on it.
    bool settings(const json_value& root, note_file& file) {
        set_settings_name(file, default_settings_name);
        const json_value* name = root.member("settings_name");
        std::size_t length = default_settings_name.size();
        if (name != nullptr) {
            if (name->kind != json_kind::string)
                return fail(name->at, "settings_name must be a string");
            // Must come before the loop below, which writes one header byte for each character.
            if (name->text.size() > formats::settings_name_longest)
                return fail(name->at, "settings_name has more than 8 characters");
            // Clears the default name, whose tail would otherwise remain behind a shorter one.
            file.header.fill(0);
            for (std::size_t i = 0; i < name->text.size(); ++i) {
                std::uint8_t b = 0;
                if (!name_byte_for(name->text[i], b))
                    return refuse_char(*name, i, "code page 437 has no such character");
                file.header[i] = b;
            }
            length = name->text.size();
        }
        const json_value* rest = root.member("header_after_name");
        if (rest == nullptr) return true;
        if (rest->kind != json_kind::array)
            return fail(rest->at, "header_after_name must be a list");
        // The list starts at length + 1, so this bound keeps the last write inside the header.
        if (rest->items.size() > file.header.size() - length - 1)
            return fail(rest->at, "header_after_name is longer than the header's room");
        for (std::size_t i = 0; i < rest->items.size(); ++i)
            if (!byte_number(rest->items[i], "a header byte", file.header[length + 1 + i], 0))
                return false;
        return true;
    }

    // The line break and the escape byte are handled before text_byte_for. These are the two
    // letters that edit_form refuses to show, so JSON can carry escapes that the editor form
    // cannot.
    bool letter_byte(const json_value& letter, std::uint8_t& b) {
        if (letter.kind != json_kind::string || letter.text.size() != 1)
            return fail(letter.at, "an escape's letter must be one character");
        const char32_t c = letter.text[0];
        if (c == '\n')
            b = formats::text_line_break;
        else if (c == formats::text_attribute_escape)
            b = formats::text_attribute_escape;
        else if (!text_byte_for(c, b))
            return refuse_char(letter, 0, describe_refused(c));
        return true;
    }

    // A missing "format" is accepted; one that is present must match exactly.
    bool format_member(const json_value& root, std::string_view expected) {
        const json_value* format = root.member("format");
        if (format == nullptr) return true;
        // The expected name is widened character by character, which suits plain ASCII, because
        // parsed strings hold char32_t.
        std::u32string wanted(expected.begin(), expected.end());
        if (format->kind != json_kind::string || format->text != wanted)
            return fail(format->at, "format must be \"" + std::string(expected) + "\"");
        return true;
    }

    // A window object; `line_members`: also the members a JSON Lines line adds.
    bool window(const json_value& v, note_window& w, bool line_members = false) {
        if (v.kind != json_kind::object) return fail(v.at, "a window must be an object");
        // Unknown members are refused rather than ignored, so a misspelt "widht" is reported and
        // not silently lost. A missing width, height or flags keeps the value that `w` came with.
        for (std::size_t m = 0; m < v.names.size(); ++m) {
            const std::string& key = v.names[m];
            const json_value& member = v.items[m];
            bool ok = true;
            if (key == "width")
                ok = byte_number(member, "width", w.width, 1);
            else if (key == "height")
                ok = byte_number(member, "height", w.height, 1);
            else if (key == "flags")
                ok = byte_number(member, "flags", w.flags, 1);
            else if (key != "text" && key != "escapes" &&
                     !(line_members && (key == "format" || key == "file" || key == "window" ||
                                        key == "settings_name" || key == "header_after_name")))
                return fail(member.at, "a window has no member \"" + key + "\"");
            if (!ok) return false;
        }
        const json_value* text = v.member("text");
        const json_value* escapes = v.member("escapes");
        // A missing text counts as an empty one, so that the checks and the loop below need no
        // case of their own; escapes may then stand only at place 0.
        json_value empty_text;
        empty_text.kind = json_kind::string;
        if (text == nullptr) text = &empty_text;
        if (text->kind != json_kind::string) return fail(text->at, "text must be a string");

        // The pointers lead into the tree of `v`, which outlives this call.
        std::vector<std::pair<std::size_t, const json_value*>> marks;
        if (escapes != nullptr) {
            if (escapes->kind != json_kind::array)
                return fail(escapes->at, "escapes must be a list");
            for (const json_value& e : escapes->items) {
                const json_value* at = e.kind == json_kind::object ? e.member("at") : nullptr;
                // The sign is tested before the cast, which would turn a negative number into a
                // huge one. A place equal to the text's length is allowed and means after the last
                // character.
                if (at == nullptr || at->kind != json_kind::number || at->number < 0 ||
                    static_cast<std::uint64_t>(at->number) > text->text.size())
                    return fail(e.at, "an escape needs \"at\", a place in its window's text");
                for (std::size_t m = 0; m < e.names.size(); ++m)
                    if (e.names[m] != "at" && e.names[m] != "letter")
                        return fail(e.items[m].at,
                                    "an escape has no member \"" + e.names[m] + "\"");
                const auto place = static_cast<std::size_t>(at->number);
                // put_escapes_at goes through the marks once and never back, so an earlier place
                // after a later one would be passed over.
                if (!marks.empty() && place < marks.back().first)
                    return fail(e.at, "escapes must come in the order of their places");
                // This refuses an entry that follows one without a letter, and the next check
                // refuses one without a letter before the end of the text. In stored text an
                // escape byte takes the following byte as its letter, so the text "ab" with a bare
                // escape at 1 would read back as an escape with the letter b.
                if (!marks.empty() && marks.back().second->member("letter") == nullptr)
                    return fail(e.at, "only the escape that ends the text may lack its letter");
                if (e.member("letter") == nullptr && place != text->text.size())
                    return fail(e.at, "only the escape that ends the text may lack its letter");
                marks.emplace_back(place, &e);
            }
        }

        // `next` is kept between the calls below. Each call writes the marks that stand at its
        // place, in list order, and returns false when a letter cannot be stored.
        std::size_t next = 0;
        const auto put_escapes_at = [&](std::size_t place) {
            for (; next < marks.size() && marks[next].first == place; ++next) {
                w.text += static_cast<char>(formats::text_attribute_escape);
                const json_value* letter = marks[next].second->member("letter");
                if (letter == nullptr) continue;
                std::uint8_t b = 0;
                if (!letter_byte(*letter, b)) return false;
                w.text += static_cast<char>(b);
            }
            return true;
        };
        for (std::size_t i = 0; i < text->text.size(); ++i) {
            if (!put_escapes_at(i)) return false;
            const char32_t c = text->text[i];
            if (c == '\n')
                w.text += static_cast<char>(formats::text_line_break);
            else if (!append_text_char(c, options, w.text))
                return refuse_char(*text, i, describe_refused(c));
        }
        // The loop stops before the place after the last character, so escapes there, including
        // one without a letter, are written here. With an empty text this is the only call.
        return put_escapes_at(text->text.size());
    }
};

} // namespace

std::string export_json(const note_file& file) {
    std::string out = "{\n  \"format\": \"";
    out += json_notes_format;
    out += "\",\n  ";
    append_header(out, file, "\n  ");
    out += ",\n  \"windows\": [";
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        append_window(out, file.windows[i]);
    }
    // An empty list closes on its own line as [], without the indented bracket.
    out += file.windows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// `numbers` count windows from 1 and must lie within file.windows; they are not checked here. The
// header is repeated on each line because the importer compares it with the first line's.
std::string export_json_lines(const note_file& file, std::string_view name,
                              const std::vector<std::size_t>& numbers) {
    std::string out;
    for (const std::size_t n : numbers) {
        out += "{\"format\": \"";
        out += json_lines_format;
        out += "\", \"file\": ";
        append_json_string(out, name);
        out += ", \"window\": " + std::to_string(n) + ", ";
        append_header(out, file, " ");
        out += ", ";
        // The gap is a blank and not a line break, since each window has to stay on one line.
        append_window_members(out, file.windows[n - 1], " ");
        out += "}\n";
    }
    return out;
}

bool import_json(std::string_view input, note_file& file, input_error& error,
                 const import_options& options) {
    // A byte-order mark that some editors put first is no part of the JSON.
    if (input.substr(0, byte_order_mark.size()) == byte_order_mark)
        input.remove_prefix(byte_order_mark.size());
    json_value root;
    if (!parse_json(input, root, error)) return false;
    json_importer importer{input, error, options};
    if (root.kind != json_kind::object) return importer.fail(root.at, "not a JSON object");
    // Names are checked before anything is stored, so an unknown member or a wrong format leaves
    // `file` as it was. From the reset below on, a failure leaves it partly filled.
    for (std::size_t m = 0; m < root.names.size(); ++m) {
        const std::string& key = root.names[m];
        if (key != "format" && key != "settings_name" && key != "header_after_name" &&
            key != "windows")
            return importer.fail(root.items[m].at, "no member \"" + key + "\" is known");
    }
    if (!importer.format_member(root, json_notes_format)) return false;
    file = note_file{};
    if (!importer.settings(root, file)) return false;
    const json_value* windows = root.member("windows");
    // A document without "windows" is a valid file with no windows.
    if (windows == nullptr) return true;
    if (windows->kind != json_kind::array)
        return importer.fail(windows->at, "windows must be a list");
    for (const json_value& v : windows->items) {
        // The window is built in place, so a refused one is still in the list when this returns
        // false.
        file.windows.emplace_back();
        if (!importer.window(v, file.windows.back())) return false;
    }
    return true;
}

// Keeps references to all three arguments, so they must outlive the importer. The file is reset at
// once and given the default name, which stands if no line with a window ever comes.
json_lines_importer::json_lines_importer(note_file& f, input_error& e, const import_options& o)
    : file(f), error(e), options(o) {
    file = note_file{};
    set_settings_name(file, default_settings_name);
}

// Takes one line of the input; blank lines are passed over and do not count as the first. After a
// failure `error` holds the line's number in the whole input.
bool json_lines_importer::line(const std::u32string& line, std::size_t more_characters,
                               std::size_t number) {
    // A line with characters beyond those handed over is never blank, even if the part at hand is.
    bool blank = more_characters == 0;
    for (char32_t c : line)
        if (c != ' ' && c != '\t' && c != '\r') blank = false;
    if (blank) return true;
    if (more_characters > 0) {
        error = {number, 1, "a line longer than any window the store holds"};
        return false;
    }
    std::string bytes;
    // The parser takes bytes, so the line is encoded as UTF-8 again; `bytes` is also the input in
    // which json_importer finds its error columns.
    for (char32_t c : line) bytes += codepage::encode_utf8(c).view();
    json_value v;
    json_importer importer{bytes, error, options};
    // The parser sees a single line and knows nothing of its number, so that is put in afterwards
    // while the column stays.
    const auto at_line = [&]() {
        error.line = number;
        return false;
    };
    if (!parse_json(bytes, v, error)) return at_line();
    // fail returns false, so the right side of || always runs and sets the line number.
    if (v.kind != json_kind::object) return importer.fail(v.at, "not a JSON object") || at_line();
    if (!importer.format_member(v, json_lines_format)) return at_line();
    // Read into a file of its own, so that a line with another header does not change the one
    // already kept.
    note_file header;
    if (!importer.settings(v, header)) return at_line();
    if (first_) {
        file.header = header.header;
        first_ = false;
    } else if (header.header != file.header) {
        const json_value* name = v.member("settings_name");
        // A line may differ just by lacking a name, since it then gets the default one; the error
        // points at the whole object in that case.
        importer.fail(name != nullptr ? name->at : v.at,
                      "the settings name or header differs from the first line's");
        return at_line();
    }
    note_window w;
    if (!importer.window(v, w, true)) return at_line();
    // Counted for each window, even once `over` is set, so the total covers all the lines read.
    data_bytes += formats::window_header_bytes + w.text.size();
    if (!over) file.windows.push_back(std::move(w));
    // Reaching the capacity exactly already counts as over. The windows are then dropped to free
    // their memory, and later lines are still checked and counted but not kept, so the caller must
    // look at `over` before using the file.
    if (!over && data_bytes >= formats::store_capacity) {
        over = true;
        file.windows.clear();
        file.windows.shrink_to_fit();
    }
    return true;
}

} // namespace qv::notes
