#include "tools/source_text.h"

#include "codepage/cp437.h"

#include <cstdio>

namespace qv::tools {

std::vector<source_line> split_source_lines(std::string_view source) {
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    std::vector<source_line> lines;
    std::size_t at = 0;
    int number = 0;
    while (at < source.size()) {
        std::size_t end = source.find('\n', at);
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(at, end - at);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({++number, text});
        at = end + 1;
    }
    return lines;
}

bool decode_source_character(std::string_view text, std::size_t& at, char32_t& c) {
    auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t extra = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1Fu;
        extra = 1;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0Fu;
        extra = 2;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07u;
        extra = 3;
        least = 0x10000;
    } else {
        return false;
    }
    if (at + extra >= text.size()) return false;
    for (std::size_t i = 1; i <= extra; ++i) {
        auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3Fu);
    }
    if (extra > 0 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) return false;
    at += 1 + extra;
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
