/*
 * Turns the script text into a flat list of key, wait and dump tokens in one pass from left to
 * right. parse_key_script cuts the text at blanks or at a closing quote and hands each piece to
 * the parser for its form, which appends to the shared list. A quoted text adds one key per
 * character, the other forms one token each. The first bad piece stops the pass and is handed
 * back, so that describe_bad_key_token can tell the trouble from its spelling alone.
 */
#include "platform/key_script.h"

#include "codepage/cp437.h"
#include "codepage/utf8.h"
#include "platform/terminal_input.h"

namespace qv::platform {

namespace {

constexpr std::uint32_t max_wait_ticks = 100000000; // as the refusal message says

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One character of the script: ASCII as itself, anything else as UTF-8 of a code page 437
// glyph. False for a byte sequence that is neither.
bool next_character(std::string_view text, std::size_t& pos, unsigned char& byte) {
    const codepage::utf8_char c = codepage::decode_utf8(text.substr(pos));
    if (c.status != codepage::utf8_status::ok) return false;
    if (c.code_point < 0x80) {
        byte = static_cast<unsigned char>(c.code_point);
    } else {
        std::uint8_t cp437 = 0;
        if (!codepage::cp437_byte_for_code_point(c.code_point, cp437)) return false;
        byte = cp437;
    }
    // Moves on by the UTF-8 length, so a glyph of several bytes still makes one key; on failure
    // pos stays put.
    pos += c.length;
    return true;
}

void add_key(std::vector<key_token>& tokens, std::uint16_t word) {
    key_token token;
    token.kind = key_token_kind::key;
    token.key_word = word;
    tokens.push_back(token);
}

bool parse_wait(std::string_view digits, std::uint32_t& ticks) {
    // Nine digits stay below 2^32, so the sum cannot overflow before the range test.
    if (digits.empty() || digits.size() > 9) return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Zero is refused: the front end takes zero ticks left to mean that no wait is pending.
    if (value == 0 || value > max_wait_ticks) return false;
    ticks = value;
    return true;
}

// A token in angle brackets: a named key, <wait:N> or <dump>.
bool parse_bracketed(std::string_view token, std::vector<key_token>& tokens) {
    const std::string_view name = token.substr(1, token.size() - 2);
    if (name == "dump") {
        key_token dump;
        dump.kind = key_token_kind::dump;
        tokens.push_back(dump);
        return true;
    }
    if (name.starts_with("wait:")) {
        key_token wait;
        wait.kind = key_token_kind::wait;
        if (!parse_wait(name.substr(5), wait.ticks)) return false;
        tokens.push_back(wait);
        return true;
    }
    std::uint16_t word = 0;
    if (!key_word_for_name(name, word)) return false;
    add_key(tokens, word);
    return true;
}

// The text between the quotes, one key per character; a blank inside is the space bar.
bool parse_quoted(std::string_view text, std::vector<key_token>& tokens) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            add_key(tokens, key_word_for_char(' '));
            ++pos;
            continue;
        }
        // The space was handled above, so this refuses tab, line feed and carriage return inside
        // quotes.
        if (is_blank(text[pos])) return false;
        unsigned char byte = 0;
        if (!next_character(text, pos, byte)) return false;
        add_key(tokens, key_word_for_char(byte));
    }
    return true;
}

// The whole token must be one character: ab leaves pos at 1 of 2 and is refused, while a lone < is
// an ordinary key.
bool parse_single(std::string_view token, std::vector<key_token>& tokens) {
    std::size_t pos = 0;
    unsigned char byte = 0;
    if (!next_character(token, pos, byte) || pos != token.size()) return false;
    add_key(tokens, key_word_for_char(byte));
    return true;
}

} // namespace

bool parse_key_script(std::string_view script, std::vector<key_token>& tokens,
                      std::string& bad_token) {
    // A false result leaves the tokens parsed before the bad one in the list.
    tokens.clear();
    std::size_t pos = 0;
    while (pos < script.size()) {
        if (is_blank(script[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        bool good = true;
        if (script[pos] == '"') {
            // A quoted text runs to the closing quote, blanks included, and must end there.
            const std::size_t close = script.find('"', pos + 1);
            if (close == std::string_view::npos) {
                end = script.size();
                good = false;
            } else {
                end = close + 1;
                // Anything stuck to the closing quote spoils the token; the scan still runs to the
                // next blank so that bad_token holds all of it, as in "ab"c.
                while (end < script.size() && !is_blank(script[end])) {
                    ++end;
                    good = false;
                }
                if (good) good = parse_quoted(script.substr(pos + 1, close - pos - 1), tokens);
            }
        } else {
            while (end < script.size() && !is_blank(script[end])) ++end;
            const std::string_view token = script.substr(pos, end - pos);
            // An empty <> has no name inside and goes to parse_single, which refuses it as two
            // characters.
            if (token.size() > 2 && token.front() == '<' && token.back() == '>')
                good = parse_bracketed(token, tokens);
            else
                good = parse_single(token, tokens);
        }
        if (!good) {
            bad_token = std::string(script.substr(pos, end - pos));
            return false;
        }
        pos = end;
    }
    return true;
}

std::string_view describe_bad_key_token(std::string_view token) {
    if (token.starts_with('"'))
        return token.find('"', 1) == std::string_view::npos ? "unclosed quote" : "bad quoted text";
    // Tested before the plain bracket, which would otherwise answer for a bad wait too.
    if (token.starts_with("<wait:")) return "bad wait (1 to 100000000 ticks)";
    if (token.starts_with('<')) return "unknown key";
    return "not a single key";
}

} // namespace qv::platform
