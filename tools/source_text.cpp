/*
 * Splits a source into numbered lines that are views into it, so the source must outlive them, and
 * reads characters, numbers and blanks at a position the caller carries from call to call.
 */
#include "tools/source_text.h"

#include "codepage/cp437.h"
#include "codepage/utf8.h"

#include <cstdio>

namespace qv::tools {

std::vector<source_line> split_source_lines(std::string_view source) {
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    std::vector<source_line> lines;
    std::size_t at = 0;
    int number = 0;
    while (at < source.size()) {
        std::size_t end = source.find('\n', at);
        // A last line without a newline still counts, while a source ending in one gives no extra
        // empty line.
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(at, end - at);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({++number, text});
        at = end + 1;
    }
    return lines;
}

bool decode_source_character(std::string_view text, std::size_t& at, char32_t& c) {
    if (at >= text.size()) return false;
    const codepage::utf8_char decoded = codepage::decode_utf8(text.substr(at));
    // On failure `at` and `c` keep their old values.
    if (decoded.status != codepage::utf8_status::ok) return false;
    c = decoded.code_point;
    at += decoded.length;
    return true;
}

bool screen_byte_for(char32_t c, std::uint8_t& byte) {
    for (std::size_t b = 3; b < codepage::cp437_code_points.size(); ++b) {
        if (codepage::cp437_code_points[b] == c) {
            byte = static_cast<std::uint8_t>(b);
            return true;
        }
    }
    return false;
}

std::string code_point_name(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// Six digits keep the value within 999999; for 1234567 the loop stops before the 7 and the final
// test fails. After a failure `at` may have moved.
bool read_decimal(std::string_view s, std::size_t& at, int& value) {
    std::size_t start = at;
    value = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 6)
        value = value * 10 + (s[at++] - '0');
    return at > start && (at >= s.size() || s[at] < '0' || s[at] > '9');
}

void skip_blanks(std::string_view s, std::size_t& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
}

} // namespace qv::tools
