#include "codepage/utf8.h"

namespace qv::codepage {

namespace {

// The range the second byte must lie in after a lead byte. Narrower ranges than 80-BF after
// E0, ED, F0 and F4 are what exclude overlong forms, surrogates and code points past U+10FFFF;
// a lead that starts nothing has length 0.
struct lead_rule {
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
};

constexpr lead_rule rule_for(std::uint8_t lead) {
    if (lead < 0x80) return {1};
    if (lead < 0xC2) return {}; // a continuation byte, or C0/C1 whose forms are all overlong
    if (lead < 0xE0) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead < 0xF4) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

constexpr std::uint8_t lead_bits(std::uint8_t lead, std::size_t length) {
    return static_cast<std::uint8_t>(lead & (0x7F >> length));
}

} // namespace

utf8_char decode_utf8(std::string_view bytes) {
    utf8_char result;
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    const lead_rule rule = rule_for(lead);
    if (rule.length == 0) {
        result.length = 1;
        return result;
    }
    if (rule.length == 1) return {utf8_status::ok, lead, 1};
    char32_t code_point = lead_bits(lead, rule.length);
    for (std::size_t i = 1; i < rule.length; ++i) {
        if (i >= bytes.size()) return {utf8_status::truncated, 0, bytes.size()};
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        const std::uint8_t low = i == 1 ? rule.second_low : 0x80;
        const std::uint8_t high = i == 1 ? rule.second_high : 0xBF;
        if (next < low || next > high) {
            result.length = i;
            return result;
        }
        code_point = code_point << 6 | (next & 0x3F);
    }
    return {utf8_status::ok, code_point, rule.length};
}

void append_utf8(std::string& out, char32_t code_point) {
    out += encode_utf8(code_point).view();
}

} // namespace qv::codepage
