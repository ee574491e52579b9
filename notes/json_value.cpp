#include "notes/json_value.h"

#include "codepage/utf8.h"

#include <array>
#include <cstdio>
#include <limits>

namespace qv::notes {

namespace {

struct json_reader {
    std::string_view input;
    std::size_t pos = 0;
    input_error error;
    bool failed = false;
    std::size_t values = 0;

    // Keeps the first error only, and returns false so that a caller can refuse and leave in one
    // statement.
    bool fail(std::size_t at, const char* message) {
        if (!failed) error = error_at(input, at, message);
        failed = true;
        return false;
    }

    void skip_blanks() {
        while (pos < input.size() && (input[pos] == ' ' || input[pos] == '\t' ||
                                      input[pos] == '\n' || input[pos] == '\r'))
            ++pos;
    }

    bool literal(std::string_view word) {
        // Near the end of the input substr gives fewer bytes, so "tru" is refused here. The x of
        // "truex" is left for the caller, which finds no comma, bracket or end there.
        if (input.substr(pos, word.size()) != word) return fail(pos, "not JSON");
        pos += word.size();
        return true;
    }

    bool hex4(std::uint32_t& value) {
        if (pos + 4 > input.size()) return fail(pos, "a \\u escape needs four hexadecimal digits");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = input[pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return fail(pos - 1, "a \\u escape needs four hexadecimal digits");
        }
        return true;
    }

    // `char_at` gets one offset per character and so stays as long as `text`; for an escape it is
    // the offset of the backslash. Member names pass nullptr, as their places are not kept.
    bool string(std::u32string& text, std::vector<std::size_t>* char_at) {
        ++pos; // the opening quote
        for (;;) {
            if (pos >= input.size()) return fail(pos, "a string is not closed");
            const std::size_t start = pos;
            const auto b = static_cast<unsigned char>(input[pos]);
            char32_t c = 0;
            if (b == '"') {
                ++pos;
                return true;
            }
            if (b < 0x20) return fail(pos, "a control character inside a string");
            if (b == '\\') {
                if (++pos >= input.size()) return fail(pos, "a string is not closed");
                const char e = input[pos++];
                switch (e) {
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case '/': c = '/'; break;
                case 'b': c = 0x08; break;
                case 'f': c = 0x0C; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u': {
                    std::uint32_t u = 0;
                    if (!hex4(u)) return false;
                    if (u >= 0xD800 && u < 0xDC00) {
                        std::uint32_t low = 0;
                        if (input.substr(pos, 2) != "\\u") return fail(start, "a lone surrogate");
                        pos += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low >= 0xE000) return fail(start, "a lone surrogate");
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else if (u >= 0xDC00 && u < 0xE000) {
                        return fail(start, "a lone surrogate");
                    }
                    c = u;
                    break;
                }
                default: return fail(start, "an unknown escape in a string");
                }
            } else if (b < 0x80) {
                c = b;
                ++pos;
            } else {
                const codepage::utf8_char u = codepage::decode_utf8(input.substr(pos));
                if (u.status != codepage::utf8_status::ok) return fail(pos, "not UTF-8");
                c = u.code_point;
                pos += u.length;
            }
            text += c;
            if (char_at != nullptr) char_at->push_back(start);
        }
    }

    // Also the end of the line for a byte that starts no JSON value: it is neither a minus nor a
    // digit and is refused as "not JSON". The caller has made sure that there is a byte at `pos`.
    bool number(json_value& v) {
        const std::size_t start = pos;
        bool negative = false;
        if (input[pos] == '-') {
            negative = true;
            ++pos;
        }
        if (pos >= input.size() || input[pos] < '0' || input[pos] > '9')
            return fail(start, "not JSON");
        std::int64_t value = 0;
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 is refused by the
        // caller.
        if (input[pos] == '0') {
            ++pos;
        } else {
            while (pos < input.size() && input[pos] >= '0' && input[pos] <= '9') {
                // Tested before the multiplication, so that value * 10 + 9 cannot overflow. The
                // bound is 922337203685477579, which makes 9223372036854775799 the largest number
                // taken and leaves the negation below in range too.
                if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
                    return fail(start, "a number out of range");
                value = value * 10 + (input[pos++] - '0');
            }
        }
        if (pos < input.size() && (input[pos] == '.' || input[pos] == 'e' || input[pos] == 'E'))
            return fail(start, "only whole numbers are taken");
        v.kind = json_kind::number;
        v.number = negative ? -value : value;
        return true;
    }

    bool value(json_value& v, std::size_t depth) {
        skip_blanks();
        if (pos >= input.size()) return fail(pos, "the input ends where a value was expected");
        if (depth > json_deepest) return fail(pos, "nested too deeply");
        if (++values > json_most_values)
            return fail(pos, "more values than the notes of a full store have");
        v.at = pos;
        switch (input[pos]) {
        case '{': return object(v, depth);
        case '[': return array(v, depth);
        case '"': v.kind = json_kind::string; return string(v.text, &v.char_at);
        case 't':
            v.kind = json_kind::boolean;
            v.boolean = true;
            return literal("true");
        case 'f': v.kind = json_kind::boolean; return literal("false");
        case 'n': v.kind = json_kind::null; return literal("null");
        default: return number(v);
        }
    }

    bool array(json_value& v, std::size_t depth) {
        v.kind = json_kind::array;
        ++pos;
        skip_blanks();
        if (pos < input.size() && input[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            v.items.emplace_back();
            // The reference to the new last item holds during the call, since deeper levels add to
            // that item's own vectors and not to this one. After a comma a value must follow, so
            // "[1,]" fails here at the bracket.
            if (!value(v.items.back(), depth + 1)) return false;
            skip_blanks();
            if (pos >= input.size()) return fail(pos, "an array is not closed");
            if (input[pos] == ']') {
                ++pos;
                return true;
            }
            if (input[pos] != ',') return fail(pos, "a comma or ] expected");
            ++pos;
        }
    }

    bool object(json_value& v, std::size_t depth) {
        v.kind = json_kind::object;
        ++pos;
        skip_blanks();
        if (pos < input.size() && input[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            skip_blanks();
            if (pos >= input.size() || input[pos] != '"')
                return fail(pos, "a member name expected");
            const std::size_t name_at = pos;
            std::u32string name32;
            if (!string(name32, nullptr)) return false;
            std::string name;
            for (char32_t c : name32) codepage::append_utf8(name, c);
            if (v.member(name) != nullptr) return fail(name_at, "a member named twice");
            skip_blanks();
            if (pos >= input.size() || input[pos] != ':') return fail(pos, "a colon expected");
            ++pos;
            v.names.push_back(std::move(name));
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
            skip_blanks();
            if (pos >= input.size()) return fail(pos, "an object is not closed");
            if (input[pos] == '}') {
                ++pos;
                return true;
            }
            if (input[pos] != ',') return fail(pos, "a comma or } expected");
            ++pos;
        }
    }
};

} // namespace

// Gives nullptr for anything that is not an object, so a caller need not test the kind first. The
// pointer leads into `items` and ends with any change to them.
const json_value* json_value::member(std::string_view name) const {
    if (kind != json_kind::object) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return &items[i];
    return nullptr;
}

bool parse_json(std::string_view input, json_value& value, input_error& error) {
    json_reader reader;
    reader.input = input;
    // The reader relies on fresh defaults. When parsing fails, `value` keeps whatever was read up
    // to then.
    value = json_value{};
    if (!reader.value(value, 0)) {
        error = reader.error;
        return false;
    }
    reader.skip_blanks();
    if (reader.pos != input.size()) {
        error = error_at(input, reader.pos, "more after the JSON value");
        return false;
    }
    return true;
}

input_error error_at(std::string_view input, std::size_t offset, std::string message) {
    input_error e{1, 1, std::move(message)};
    for (std::size_t i = 0; i < offset && i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b == '\n') {
            ++e.line;
            e.column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++e.column;
        }
    }
    return e;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default:
            if (b < 0x20) {
                std::array<char, 8> hex{};
                std::snprintf(hex.data(), hex.size(), "\\u%04X", b);
                out += hex.data();
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace qv::notes
