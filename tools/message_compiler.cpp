/*
 * Turns UTF-8 message source into one binary file with an index, in two passes. The first makes a
 * record of each '@' header and encodes the '|' lines after it at once into code page 437 bytes
 * and text codes. The second sorts the records by number, checks them against the memory and file
 * limits, works out where each will begin, and only then writes the header, the index and the
 * records. The offsets are right only as long as record_bytes agrees with what is written for a
 * record.
 */
#include "tools/message_compiler.h"

#include "codepage/cp437.h"
#include "codepage/utf8.h"
#include "formats/message_file_format.h"
#include "formats/window_data_format.h"
#include "tools/source_text.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qv::tools {

namespace {

using namespace qv::formats;

constexpr std::uint8_t line_break_code = text_line_break;
constexpr std::uint8_t escape_code = text_attribute_escape;
constexpr std::string_view escape_letters = "1234567BDFHNSU";

compile_result refuse(int line, std::string error) {
    compile_result r;
    r.line = line;
    r.error = std::move(error);
    return r;
}

// The text byte that shows this character. Bytes 1 and 2 are text codes, not characters, so
// their glyphs cannot be written; a blank is byte 32, not the NUL that also shows as a blank.
bool text_byte_for(char32_t c, std::uint8_t& byte) {
    for (unsigned b = 3; b < codepage::cp437_code_points.size(); ++b) {
        if (codepage::cp437_code_points[b] == c) {
            byte = static_cast<std::uint8_t>(b);
            return true;
        }
    }
    return false;
}

// Appends the text codes of one source text line (after its "|") to `text`; `cells` counts
// the screen cells the line takes.
compile_result encode_text_line(std::string_view line, int line_number, std::string& text,
                                int& cells) {
    // Counts characters, not bytes, and escapes take no cell: "{B}Hi{N}" adds six bytes to the
    // text and two cells.
    cells = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '{') {
            // Tested before the search for '}', or "{{" would be read as the start of an escape. A
            // lone '}' needs no doubling and is encoded like other characters.
            if (at + 1 < line.size() && line[at + 1] == '{') {
                text += '{';
                ++cells;
                at += 2;
                continue;
            }
            std::size_t close = line.find('}', at + 1);
            if (close == std::string_view::npos)
                return refuse(line_number, "attribute escape opened with '{' is not closed "
                                           "(write '{{' for the character '{')");
            std::string_view letter = line.substr(at + 1, close - at - 1);
            // "{}" gives an empty letter and fails on the size.
            if (letter.size() != 1 || escape_letters.find(letter[0]) == std::string_view::npos)
                return refuse(line_number, "unknown attribute escape {" + std::string(letter) +
                                               "} (known: {1} to {7}, {B}, {D}, {F}, {H}, {N}, "
                                               "{S}, {U})");
            text += static_cast<char>(escape_code);
            text += letter[0];
            at = close + 1;
            continue;
        }
        const codepage::utf8_char decoded = codepage::decode_utf8(line.substr(at));
        if (decoded.status != codepage::utf8_status::ok)
            return refuse(line_number, "text is not valid UTF-8");
        const char32_t c = decoded.code_point;
        at += decoded.length;
        if (c == 0) return refuse(line_number, "text holds a NUL byte");
        if (c < 0x20 || c == 0x7F)
            return refuse(line_number,
                          "control character " + code_point_name(c) +
                              " in text (a new source line is a line break, {X} an escape)");
        std::uint8_t byte = 0;
        if (!text_byte_for(c, byte))
            return refuse(line_number, "character " + code_point_name(c) +
                                           " has no code page 437 byte usable in text");
        text += static_cast<char>(byte);
        ++cells;
    }
    compile_result ok;
    ok.ok = true;
    return ok;
}

// "@<number> <width>x<height>", optionally followed by " flags=<n>".
compile_result parse_header(std::string_view line, int line_number, message_record& record) {
    const std::string usage = "record header must read @<number> <width>x<height> [flags=<n>]";
    std::size_t at = 1;
    // Flags stay at 4 when the header gives none.
    int number = 0, width = 0, height = 0, flags = 4;
    if (!read_decimal(line, at, number)) return refuse(line_number, usage);
    std::size_t before = at;
    skip_blanks(line, at);
    // `before` shows whether a blank was passed: "@5 40x3" is read as 5, 40 and 3, while a number
    // not followed by a blank is refused.
    if (at == before || !read_decimal(line, at, width) || at >= line.size() || line[at] != 'x')
        return refuse(line_number, usage);
    ++at;
    if (!read_decimal(line, at, height)) return refuse(line_number, usage);
    before = at;
    skip_blanks(line, at);
    if (at < line.size()) {
        if (at == before || line.substr(at, 6) != "flags=") return refuse(line_number, usage);
        at += 6;
        if (!read_decimal(line, at, flags)) return refuse(line_number, usage);
        skip_blanks(line, at);
        if (at < line.size()) return refuse(line_number, usage);
    }
    // The ranges are tested on the ints, before the casts below cut them to a byte.
    if (number > message_number_max)
        return refuse(line_number, "message number " + std::to_string(number) + " is above " +
                                       std::to_string(message_number_max));
    if (width < 1 || height < 1)
        return refuse(line_number, "box width and height must be at least 1");
    if (width > message_box_max_width || height > message_box_max_height)
        return refuse(line_number,
                      "box " + std::to_string(width) + "x" + std::to_string(height) +
                          " is too large: at most " + std::to_string(message_box_max_width) + "x" +
                          std::to_string(message_box_max_height) + " fits the work area");
    // A flags byte of 0 would look like the separator that ends a record, as would a width or
    // height of 0.
    if (flags < 1 || flags > 255) return refuse(line_number, "flags must be 1-255");
    record.number = number;
    record.width = static_cast<std::uint8_t>(width);
    record.height = static_cast<std::uint8_t>(height);
    record.flags = static_cast<std::uint8_t>(flags);
    record.line = line_number;
    return compile_result{true, {}, 0, {}};
}

std::size_t record_bytes(const message_record& r) {
    // Text of ten bytes makes a record of fourteen. build_message_file adds these sizes up to get
    // the index offsets, so a change to the record's layout has to be made here as well.
    return 4 + r.text.size(); // separator, width, height, flags, text; the next NUL ends it
}

} // namespace

compile_result parse_message_source(std::string_view source, std::vector<message_record>& records) {
    records.clear();
    // With the byte order mark left in, the first line would not begin with '@', '|' or '#'.
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    std::map<int, int> defined_at;
    int lines_in_record = 0;
    int line_number = 0;
    std::size_t at = 0;
    while (at < source.size()) {
        std::size_t end = source.find('\n', at);
        // The last line may lack its newline; `at` then lands past the end and the loop stops.
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Checked ahead of the comment test, so a NUL is refused in a comment too.
        if (line.find('\0') != std::string_view::npos)
            return refuse(line_number, "text holds a NUL byte");
        // Only a '#' in the first column starts a comment. A blank source line adds nothing; an
        // empty line in a message is written as a bare '|'.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#') continue;
        if (line[0] == '@') {
            message_record record;
            compile_result r = parse_header(line, line_number, record);
            if (!r.ok) return r;
            // emplace leaves an existing entry alone, so it->second is still the first
            // definition's line.
            auto [it, fresh] = defined_at.emplace(record.number, line_number);
            if (!fresh)
                return refuse(line_number, "message " + std::to_string(record.number) +
                                               " is defined twice (first at line " +
                                               std::to_string(it->second) + ")");
            records.push_back(record);
            lines_in_record = 0;
            continue;
        }
        if (line[0] != '|')
            return refuse(line_number, "a line must begin with '@' (record), '|' (text) or "
                                       "'#' (comment)");
        if (records.empty()) return refuse(line_number, "text before the first record header");
        message_record& record = records.back();
        // The break goes before each line but the first, so none trails: "|a", "|", "|b" give a,
        // two breaks and b.
        if (lines_in_record > 0) record.text += static_cast<char>(line_break_code);
        ++lines_in_record;
        int cells = 0;
        compile_result r = encode_text_line(line.substr(1), line_number, record.text, cells);
        if (!r.ok) return r;
        if (cells > record.width)
            return refuse(line_number, "line of " + std::to_string(cells) +
                                           " characters is wider than the box (" +
                                           std::to_string(record.width) + ")");
        // Counted with the current line, so a box of height 2 refuses its third text line there.
        if (lines_in_record > record.height)
            return refuse(line_number, "message " + std::to_string(record.number) +
                                           " has more "
                                           "lines than its box is high (" +
                                           std::to_string(record.height) + ")");
    }
    if (records.empty()) return refuse(0, "the source holds no messages");
    compile_result ok;
    ok.ok = true;
    return ok;
}

compile_result build_message_file(std::vector<message_record> records) {
    if (records.empty()) return refuse(0, "the source holds no messages");
    // Ascending order makes records.back() the highest number, and lets the offsets and the
    // running total below follow the order of writing. Numbers have to be unique, which
    // parse_message_source sees to.
    std::sort(records.begin(), records.end(),
              [](const message_record& a, const message_record& b) { return a.number < b.number; });

    // The resident messages are found by counting separators from message 0 on, so a gap
    // below 16 would hand every later one the text of its neighbour.
    for (std::size_t i = 0; i < records.size() && records[i].number <= resident_message_count;
         ++i) {
        if (records[i].number != static_cast<int>(i))
            return refuse(records[i].line, "message " + std::to_string(i) +
                                               " is missing: messages 0-15 are found by "
                                               "counting separators and must all be present "
                                               "before message " +
                                               std::to_string(records[i].number));
    }
    std::size_t resident_bytes = 1; // message 15's separator closes the block
    for (const message_record& r : records) {
        // record_bytes counts only the leading separator; the 1 is the one that follows.
        if (record_bytes(r) + 1 > message_buffer_minimum)
            return refuse(r.line, "message " + std::to_string(r.number) + " takes " +
                                      std::to_string(record_bytes(r) + 1) +
                                      " bytes with both separators; the message buffer holds " +
                                      std::to_string(message_buffer_minimum));
        if (r.number < resident_message_count) {
            // Runs in number order, so the refusal names the message that first passes the limit.
            resident_bytes += record_bytes(r);
            if (resident_bytes > resident_messages_limit)
                return refuse(r.line, "messages 0-" + std::to_string(r.number) + " take " +
                                          std::to_string(resident_bytes) + " bytes; at most " +
                                          std::to_string(resident_messages_limit) +
                                          " are held in memory");
        }
    }

    int highest = records.back().number;
    std::size_t index_end =
        message_index_entries + message_index_entry_bytes * static_cast<std::size_t>(highest + 1);
    // The index has a place for each number from 0 to the highest; a number without a message
    // keeps offset 0.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(highest + 1), 0);
    std::size_t offset = index_end;
    for (const message_record& r : records) {
        // Only the start is limited: a record that begins below the limit may run past it.
        if (offset >= message_file_addressable_bytes)
            return refuse(r.line, "message " + std::to_string(r.number) + " would begin at byte " +
                                      std::to_string(offset) +
                                      "; the index names records in the first 64 KB only");
        offsets[static_cast<std::size_t>(r.number)] = offset;
        offset += record_bytes(r);
    }

    // From here to the first index entry the bytes have to add up to message_index_entries, since
    // the offsets were counted from there.
    std::string file(window_file_header_bytes, '\0');
    file.replace(0, 4, "MENU");
    file += '\0';
    file += static_cast<char>(75); // the index as a window: fifteen entries a line
    file += static_cast<char>(message_box_max_height);
    file += static_cast<char>(4);
    file += "MESSAGES";
    for (std::size_t at : offsets) {
        char entry[8];
        // Offset 300 is written as "012C ". Four digits are enough because of the limit tested
        // above, and the five characters have to equal message_index_entry_bytes.
        std::snprintf(entry, sizeof entry, "%04X ", static_cast<unsigned>(at));
        file += entry;
    }
    for (const message_record& r : records) {
        // Has to go in the same order as the offset loop, or the index would name the wrong
        // records.
        formats::append_window_record(file, r.width, r.height, r.flags, r.text);
    }
    // Ends the last record, as the following record's separator ends the others.
    file += '\0';

    compile_result ok;
    ok.ok = true;
    ok.bytes = std::move(file);
    return ok;
}

compile_result compile_message_file(std::string_view source) {
    std::vector<message_record> records;
    compile_result parsed = parse_message_source(source, records);
    if (!parsed.ok) return parsed;
    // The records are handed over, not copied, since build_message_file takes its own vector to
    // sort.
    return build_message_file(std::move(records));
}

} // namespace qv::tools
