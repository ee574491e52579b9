/*
 * Turns a note file into JSON text and back. On the way out a window's attribute escapes are
 * lifted from its text into a separate list of places and letters, so that the text reads plainly;
 * on the way in they are woven back. Import parses the whole input into a tree first, then checks
 * and converts it member by member, stopping at the first error, which is left in the caller's
 * `error` while false is passed up. Places count characters of the JSON text, not bytes of the
 * window's text, and both directions must keep to that.
 */
#include "notes/json_notes.h"

#include "formats/window_data_format.h"
#include "notes/json_value.h"

#include <algorithm>

namespace qv::notes {

namespace {

// `name` goes out without escaping, so it must hold nothing that JSON would need escaped.
void append_number(std::string& out, const char* name, unsigned value) {
    out += '"';
    out += name;
    out += "\": ";
    out += std::to_string(value);
}

// The bytes a, b, escape, B, c, d become the text "abcd" and one escape with "at" 2 and "letter"
// "B". Escapes that follow each other directly share a place and are told apart by their order
// alone.
void append_window(std::string& out, const note_window& w) {
    out += "    {";
    append_number(out, "width", w.width);
    out += ", ";
    append_number(out, "height", w.height);
    out += ", ";
    append_number(out, "flags", w.flags);
    out += ",\n     \"text\": ";
    std::string text;
    std::string escapes;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < w.text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(w.text[i]);
        if (b != formats::text_attribute_escape) {
            append_text_byte(text, b);
            // Counts one per byte, however many bytes append_text_byte added to `text`; the size
            // of `text` would not do as a place.
            ++characters;
            continue;
        }
        escapes += escapes.empty() ? "{" : ", {";
        append_number(escapes, "at", static_cast<unsigned>(characters));
        // The letter is taken together with its escape, so it neither enters the text nor moves
        // later places. An escape as the very last byte has no letter, and its entry then has only
        // "at".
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
    if (!escapes.empty()) out += ",\n     \"escapes\": [" + escapes + "]";
    out += '}';
}

// Checks tree values and writes them into the note file. `input` is kept only to report where an
// error lies.
struct json_importer {
    std::string_view input;
    input_error& error;

    // The result is always false, so that a check can report and give up in one return statement.
    bool fail(std::size_t at, std::string message) {
        error = error_at(input, at, std::move(message));
        return false;
    }

    // The range is tested before the cast: 300 is refused, where the cast alone would make it 44.
    bool byte_number(const json_value& v, const char* name, std::uint8_t& out, int lowest) {
        if (v.kind != json_kind::number || v.number < lowest || v.number > 255)
            return fail(v.at,
                        std::string(name) + " must be a number " + std::to_string(lowest) + "-255");
        out = static_cast<std::uint8_t>(v.number);
        return true;
    }

    // Reports the place of the one character in the input, not the start of its string.
    bool refuse_char(const json_value& v, std::size_t index, std::string message) {
        return fail(v.char_at[index], std::move(message));
    }

    bool settings(const json_value& root, note_file& file) {
        set_settings_name(file, default_settings_name);
        const json_value* name = root.member("settings_name");
        std::size_t length = default_settings_name.size();
        if (name != nullptr) {
            if (name->kind != json_kind::string)
                return fail(name->at, "settings_name must be a string");
            if (name->text.size() > formats::settings_name_longest)
                return fail(name->at, "settings_name has more than 8 characters");
            // Clears the default name as well, so that a shorter name leaves none of it behind and
            // is followed by a NUL.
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
        // The room is what follows the name and its NUL. After the name "NORM" (length 4) the
        // list's first byte goes to header index 5.
        if (rest->items.size() > file.header.size() - length - 1)
            return fail(rest->at, "header_after_name is longer than the header's room");
        for (std::size_t i = 0; i < rest->items.size(); ++i)
            if (!byte_number(rest->items[i], "a header byte", file.header[length + 1 + i], 0))
                return false;
        return true;
    }

    // Line break and the escape byte itself are settled before text_byte_for is asked; the latter
    // is how a doubled escape, exported as character 2, comes back.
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

    // Appends to w.text, so `w` must come in with an empty text. Numbers that are not given keep
    // the values `w` came with.
    bool window(const json_value& v, note_window& w) {
        if (v.kind != json_kind::object) return fail(v.at, "a window must be an object");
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
            else if (key != "text" && key != "escapes")
                return fail(member.at, "a window has no member \"" + key + "\"");
            if (!ok) return false;
        }
        // Looked up only after the loop, since the escapes are checked against the text's length
        // whichever member comes first.
        const json_value* text = v.member("text");
        const json_value* escapes = v.member("escapes");
        json_value empty_text;
        empty_text.kind = json_kind::string;
        // A missing text counts as empty; escapes may then still stand at place 0.
        if (text == nullptr) text = &empty_text;
        if (text->kind != json_kind::string) return fail(text->at, "text must be a string");

        // The pointers lead into the parsed tree, which must stay unchanged until the escapes are
        // written below.
        std::vector<std::pair<std::size_t, const json_value*>> marks;
        if (escapes != nullptr) {
            if (escapes->kind != json_kind::array)
                return fail(escapes->at, "escapes must be a list");
            for (const json_value& e : escapes->items) {
                const json_value* at = e.kind == json_kind::object ? e.member("at") : nullptr;
                // The sign is tested before the cast to unsigned. A place equal to the text's
                // length is allowed: it stands behind the last character.
                if (at == nullptr || at->kind != json_kind::number || at->number < 0 ||
                    static_cast<std::uint64_t>(at->number) > text->text.size())
                    return fail(e.at, "an escape needs \"at\", a place in its window's text");
                for (std::size_t m = 0; m < e.names.size(); ++m)
                    if (e.names[m] != "at" && e.names[m] != "letter")
                        return fail(e.items[m].at,
                                    "an escape has no member \"" + e.names[m] + "\"");
                const auto place = static_cast<std::size_t>(at->number);
                // Equal places pass and keep their order: 2, 2, 5 is accepted, 2, 5, 4 is not. The
                // single pass over `marks` below relies on it.
                if (!marks.empty() && place < marks.back().first)
                    return fail(e.at, "escapes must come in the order of their places");
                // An escape without a letter must be the last thing written, or the byte after it
                // would be read as its letter. This test refuses a further escape behind it, the
                // next one any text behind it.
                if (!marks.empty() && marks.back().second->member("letter") == nullptr)
                    return fail(e.at, "only the escape that ends the text may lack its letter");
                if (e.member("letter") == nullptr && place != text->text.size())
                    return fail(e.at, "only the escape that ends the text may lack its letter");
                marks.emplace_back(place, &e);
            }
        }

        std::size_t next = 0;
        // `next` carries on from call to call, so the places must be asked for in rising order.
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
            std::uint8_t b = 0;
            if (c == '\n')
                b = formats::text_line_break;
            else if (!text_byte_for(c, b))
                return refuse_char(*text, i, describe_refused(c));
            w.text += static_cast<char>(b);
        }
        // The loop ends before the place behind the last character, so escapes there, or in an
        // empty text, are written here.
        return put_escapes_at(text->text.size());
    }
};

} // namespace

std::string export_json(const note_file& file) {
    std::string out = "{\n  \"settings_name\": ";
    const std::string_view name = settings_name_of(file);
    std::string name_text;
    for (char c : name) append_name_byte(name_text, static_cast<std::uint8_t>(c));
    append_json_string(out, name_text);
    // Trailing zeros are dropped, as import clears the header whenever a name is given, and a name
    // is always exported. With "NORM" and 7, 0, 9 from index 5 on and zeros after them, `last`
    // stops at 8 and the list is 7, 0, 9.
    std::size_t last = file.header.size();
    while (last > name.size() + 1 && file.header[last - 1] == 0) --last;
    if (last > name.size() + 1) {
        out += ",\n  \"header_after_name\": [";
        for (std::size_t i = name.size() + 1; i < last; ++i) {
            if (i != name.size() + 1) out += ", ";
            out += std::to_string(file.header[i]);
        }
        out += ']';
    }
    out += ",\n  \"windows\": [";
    for (std::size_t i = 0; i < file.windows.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        append_window(out, file.windows[i]);
    }
    out += file.windows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// Until the root's member names have passed, `file` keeps its old contents; a later failure leaves
// it partly filled, so it is to be used only after true.
bool import_json(std::string_view input, note_file& file, input_error& error) {
    json_value root;
    if (!parse_json(input, root, error)) return false;
    json_importer importer{input, error};
    if (root.kind != json_kind::object) return importer.fail(root.at, "not a JSON object");
    // An unknown member is an error, so that a misspelt name does not silently lose its data.
    for (std::size_t m = 0; m < root.names.size(); ++m) {
        const std::string& key = root.names[m];
        if (key != "settings_name" && key != "header_after_name" && key != "windows")
            return importer.fail(root.items[m].at, "no member \"" + key + "\" is known");
    }
    file = note_file{};
    if (!importer.settings(root, file)) return false;
    const json_value* windows = root.member("windows");
    if (windows == nullptr) return true;
    if (windows->kind != json_kind::array)
        return importer.fail(windows->at, "windows must be a list");
    for (const json_value& v : windows->items) {
        // The window is added first and filled in place; one that fails stays at the end of the
        // list.
        file.windows.emplace_back();
        if (!importer.window(v, file.windows.back())) return false;
    }
    return true;
}

} // namespace qv::notes
