#include "platform/terminal_input.h"

#include "codepage/cp437.h"
#include "codepage/utf8.h"

#include <array>

namespace qv::platform {

namespace {

constexpr char esc = 0x1B;

// US keyboard scan codes of the printable ASCII characters, row by row as on the keyboard.
constexpr std::array<std::uint8_t, 128> make_scan_codes() {
    struct key_row {
        std::string_view plain;
        std::string_view shifted;
        std::uint8_t first_scan;
    };
    constexpr std::array<key_row, 4> rows = {{
        {"1234567890-=", "!@#$%^&*()_+", 0x02},
        {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
    }};
    std::array<std::uint8_t, 128> scans{};
    for (const key_row& row : rows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i) {
            const auto scan = static_cast<std::uint8_t>(row.first_scan + i);
            scans[static_cast<unsigned char>(row.plain[i])] = scan;
            scans[static_cast<unsigned char>(row.shifted[i])] = scan;
        }
    }
    scans[' '] = 0x39;
    return scans;
}

constexpr std::array<std::uint8_t, 128> scan_codes = make_scan_codes();

constexpr std::uint16_t word_of(std::uint8_t scan, std::uint8_t character) {
    return static_cast<std::uint16_t>(scan << 8 | character);
}

constexpr std::uint16_t extended(std::uint8_t scan) {
    return word_of(scan, 0);
}

constexpr bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::uint16_t enter_word = 0x1C0D;
constexpr std::uint16_t backspace_word = 0x0E08;
constexpr std::uint16_t tab_word = 0x0F09;
constexpr std::uint16_t esc_word = 0x011B;

// A key that terminals send as an escape sequence, with the PC key word it gives alone and
// with Shift, Alt or Ctrl held (the PC has no Shift form of the cursor keys).
struct modified_key {
    std::uint16_t plain = 0;
    std::uint16_t shift = 0;
    std::uint16_t alt = 0;
    std::uint16_t ctrl = 0;
};

constexpr modified_key up{0x4800, 0x4800, 0x9800, 0x8D00};
constexpr modified_key down{0x5000, 0x5000, 0xA000, 0x9100};
constexpr modified_key left{0x4B00, 0x4B00, 0x9B00, 0x7300};
constexpr modified_key right{0x4D00, 0x4D00, 0x9D00, 0x7400};
constexpr modified_key home{0x4700, 0x4700, 0x9700, 0x7700};
constexpr modified_key end{0x4F00, 0x4F00, 0x9F00, 0x7500};
constexpr modified_key page_up{0x4900, 0x4900, 0x9900, 0x8400};
constexpr modified_key page_down{0x5100, 0x5100, 0xA100, 0x7600};
constexpr modified_key insert{0x5200, 0x5200, 0xA200, 0x9200};
constexpr modified_key del{0x5300, 0x5300, 0xA300, 0x9300};
constexpr modified_key keypad_5{0x4C00, 0x4C00, 0x4C00, 0x8F00};
constexpr modified_key back_tab{0x0F00, 0x0F00, 0x0F00, 0x0F00};

constexpr modified_key function_key(int n) {
    if (n == 11) return {0x8500, 0x8700, 0x8B00, 0x8900};
    if (n == 12) return {0x8600, 0x8800, 0x8C00, 0x8A00};
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {extended(0x3B + i), extended(0x54 + i), extended(0x68 + i), extended(0x5E + i)};
}

// Fixed modifiers: rxvt's SS3 a-d are the Ctrl forms of the arrows.
constexpr modified_key always(std::uint16_t word) {
    return {word, word, word, word};
}

struct final_entry {
    char final_byte;
    modified_key key;
};

// CSI sequences ending in a letter: ESC [ <final> or ESC [ 1 ; <modifier> <final>.
constexpr std::array<final_entry, 12> csi_finals = {{
    {'A', up},
    {'B', down},
    {'C', right},
    {'D', left},
    {'H', home},
    {'F', end},
    {'E', keypad_5},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'Z', back_tab},
}};

// SS3 sequences: ESC O <final>, sent in application cursor mode and for F1-F4.
constexpr std::array<final_entry, 15> ss3_finals = {{
    {'A', up},
    {'B', down},
    {'C', right},
    {'D', left},
    {'H', home},
    {'F', end},
    {'E', keypad_5},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'a', always(up.ctrl)},
    {'b', always(down.ctrl)},
    {'c', always(right.ctrl)},
    {'d', always(left.ctrl)},
}};

struct tilde_entry {
    int number;
    modified_key key;
};

// CSI <number> ~ (with an optional ; <modifier>), the editing and function keys.
constexpr std::array<tilde_entry, 20> csi_numbers = {{
    {1, home},
    {2, insert},
    {3, del},
    {4, end},
    {5, page_up},
    {6, page_down},
    {7, home},
    {8, end},
    {11, function_key(1)},
    {12, function_key(2)},
    {13, function_key(3)},
    {14, function_key(4)},
    {15, function_key(5)},
    {17, function_key(6)},
    {18, function_key(7)},
    {19, function_key(8)},
    {20, function_key(9)},
    {21, function_key(10)},
    {23, function_key(11)},
    {24, function_key(12)},
}};

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
std::uint16_t apply_modifier(const modified_key& key, int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    if (bits & 4) return key.ctrl;
    if (bits & (2 | 8)) return key.alt;
    if (bits & 1) return key.shift;
    return key.plain;
}

const modified_key* find_final(const final_entry* first, const final_entry* last, char c) {
    for (; first != last; ++first) {
        if (first->final_byte == c) return &first->key;
    }
    return nullptr;
}

const modified_key* find_number(int number) {
    for (const tilde_entry& e : csi_numbers) {
        if (e.number == number) return &e.key;
    }
    return nullptr;
}

constexpr std::size_t longest_sequence = 32;

key_decode make_key(std::size_t length, std::uint16_t word) {
    return {key_decode_kind::key, length, word};
}
key_decode make_skip(std::size_t length) {
    return {key_decode_kind::skipped, length, 0};
}
key_decode make_incomplete() {
    return {key_decode_kind::incomplete, 0, 0};
}
// The start of a CSI sequence cut off by the escape delay: dropped, and the rest too when it
// still comes, so that no part of an arrow key becomes Esc or a letter.
key_decode make_cut(std::size_t length) {
    return {key_decode_kind::skipped, length, 0, key_tail::csi};
}

// ESC that nothing followed within the escape delay is the Esc key.
key_decode lone_esc() {
    return make_key(1, esc_word);
}

// ESC [ ... : parameters 0-9 ; (and private markers), then one final byte.
key_decode decode_csi(std::string_view bytes, bool idle) {
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] == '[') {
        // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
        if (i + 1 >= bytes.size()) return idle ? make_cut(bytes.size()) : make_incomplete();
        const char c = bytes[i + 1];
        if (c >= 'A' && c <= 'E') return make_key(4, function_key(c - 'A' + 1).plain);
        return make_skip(4);
    }
    std::array<int, 4> params{};
    std::size_t param_count = 0;
    bool private_marker = false;
    bool any_digit = false;
    for (; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
            if (param_count == 0) param_count = 1;
            int& p = params[param_count - 1];
            if (p < 10000) p = p * 10 + (c - '0');
            any_digit = true;
        } else if (c == ';') {
            if (param_count == 0) param_count = 1;
            if (param_count < params.size()) ++param_count;
        } else if ((c == '$' && any_digit) || (c >= 0x40 && c <= 0x7E)) {
            break; // the final byte; rxvt's ESC [ n $ is the Shift form
        } else if ((c >= 0x3A && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
            private_marker = true;
        } else {
            // A control byte inside a sequence: the sequence was broken off; drop what came.
            return make_skip(i);
        }
        if (i + 1 >= longest_sequence) return make_skip(i + 1);
    }
    if (i >= bytes.size()) return idle ? make_cut(bytes.size()) : make_incomplete();

    const char final_byte = bytes[i];
    const std::size_t length = i + 1;
    if (private_marker) return make_skip(length);
    const int first = param_count >= 1 ? params[0] : 0;
    const int modifier = param_count >= 2 ? params[1] : 1;

    if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
        const modified_key* key = find_number(first);
        if (key == nullptr) return make_skip(length);
        if (final_byte == '^') return make_key(length, key->ctrl);
        if (final_byte == '$') return make_key(length, key->shift);
        if (final_byte == '@') return make_key(length, key->ctrl);
        return make_key(length, apply_modifier(*key, modifier));
    }
    const modified_key* key =
        find_final(csi_finals.data(), csi_finals.data() + csi_finals.size(), final_byte);
    if (key == nullptr || first > 1) return make_skip(length);
    return make_key(length, apply_modifier(*key, modifier));
}

key_decode decode_ss3(std::string_view bytes, bool idle) {
    // ESC O alone is Alt-O; a final byte of SS3 arriving late is still part of the sequence.
    if (bytes.size() < 3) {
        if (!idle) return make_incomplete();
        key_decode alt_o = make_key(2, extended(scan_codes['o']));
        alt_o.tail = key_tail::ss3;
        return alt_o;
    }
    const modified_key* key =
        find_final(ss3_finals.data(), ss3_finals.data() + ss3_finals.size(), bytes[2]);
    if (key == nullptr) return make_skip(3);
    return make_key(3, key->plain);
}

// ESC followed at once by a key is that key with Alt held.
std::uint16_t alt_word(unsigned char c) {
    if (is_letter(c)) return extended(scan_codes[c]);
    if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(0x78 + (c - '1')));
    if (c == '0') return extended(0x81);
    if (c == '-') return extended(0x82);
    if (c == '=') return extended(0x83);
    return 0;
}

key_decode decode_escape(std::string_view bytes, bool idle) {
    if (bytes.size() < 2) return idle ? lone_esc() : make_incomplete();
    const auto next = static_cast<unsigned char>(bytes[1]);
    if (next == '[') return decode_csi(bytes, idle);
    if (next == 'O') return decode_ss3(bytes, idle);
    if (const std::uint16_t word = alt_word(next); word != 0) return make_key(2, word);
    return lone_esc();
}

// A UTF-8 character: the code page 437 byte when there is one. Bytes that are no character
// are dropped, as few as the decoder says, so that a key typed right after them still counts.
key_decode decode_utf8(std::string_view bytes, bool idle) {
    const codepage::utf8_char c = codepage::decode_utf8(bytes);
    if (c.status == codepage::utf8_status::truncated)
        return idle ? make_skip(c.length) : make_incomplete();
    if (c.status == codepage::utf8_status::invalid) return make_skip(c.length);
    std::uint8_t byte = 0;
    if (!codepage::cp437_byte_for_code_point(c.code_point, byte)) return make_skip(c.length);
    return make_key(c.length, byte);
}

struct named_key {
    std::string_view name;
    std::uint16_t word;
};

constexpr std::array<named_key, 20> named_keys = {{
    {"Esc", esc_word},         {"Enter", enter_word},  {"Tab", tab_word},
    {"Space", 0x3920},         {"BS", backspace_word}, {"Up", up.plain},
    {"Down", down.plain},      {"Left", left.plain},   {"Right", right.plain},
    {"Home", home.plain},      {"End", end.plain},     {"PgUp", page_up.plain},
    {"PgDn", page_down.plain}, {"Ins", insert.plain},  {"Del", del.plain},
    {"S-Tab", back_tab.plain}, {"C-Left", left.ctrl},  {"C-Right", right.ctrl},
    {"C-Home", home.ctrl},     {"C-End", end.ctrl},
}};

} // namespace

std::uint16_t key_word_for_char(unsigned char c) {
    switch (c) {
    case 0x00: return extended(0x03); // Ctrl-@ is Ctrl-2 on the PC
    case 0x08:
    case 0x7F: return backspace_word;
    case 0x09: return tab_word;
    case 0x0A:
    case 0x0D: return enter_word;
    case 0x1B: return esc_word;
    case 0x1C: return word_of(0x2B, c); // Ctrl-backslash
    case 0x1D: return word_of(0x1B, c); // Ctrl-]
    case 0x1E: return word_of(0x07, c); // Ctrl-^ (Ctrl-6)
    case 0x1F: return word_of(0x0C, c); // Ctrl-_ (Ctrl-minus)
    default: break;
    }
    if (c < 0x20) return word_of(scan_codes['a' + c - 1], c);
    if (c < 0x80) return word_of(scan_codes[c], c);
    return c;
}

key_decode decode_key(std::string_view bytes, bool idle) {
    if (bytes.empty()) return make_incomplete();
    const auto c = static_cast<unsigned char>(bytes[0]);
    if (c == esc) return decode_escape(bytes, idle);
    if (c >= 0x80) return decode_utf8(bytes, idle);
    return make_key(1, key_word_for_char(c));
}

void reset_key_reader(key_reader_state& reader) {
    reader = key_reader_state{};
}

void key_reader_end_tail(key_reader_state& reader) {
    reader.tail = key_tail::none;
}

void key_reader_feed(key_reader_state& reader, std::string_view bytes) {
    reader.pending.append(bytes);
}

namespace {

// Drops the first pending byte when it continues the cut sequence: parameters and then one
// final byte of CSI, one final byte of SS3. Any other byte ends the tail.
bool drop_tail_byte(key_reader_state& reader) {
    const auto c = static_cast<unsigned char>(reader.pending[0]);
    bool continues = false;
    bool last = true;
    if (reader.tail == key_tail::csi) {
        continues = c >= 0x20 && c <= 0x7E;
        last = c >= 0x40;
    } else if (reader.tail == key_tail::ss3) {
        continues = find_final(ss3_finals.data(), ss3_finals.data() + ss3_finals.size(),
                               static_cast<char>(c)) != nullptr;
    }
    if (continues) reader.pending.erase(0, 1);
    if (!continues || last) reader.tail = key_tail::none;
    return continues;
}

} // namespace

bool key_reader_next(key_reader_state& reader, std::uint16_t& word, bool idle) {
    while (!reader.pending.empty()) {
        if (reader.tail != key_tail::none && drop_tail_byte(reader)) continue;
        const key_decode d = decode_key(reader.pending, idle);
        if (d.kind == key_decode_kind::incomplete) return false;
        reader.pending.erase(0, d.length);
        reader.tail = d.tail;
        if (d.kind == key_decode_kind::key) {
            word = d.word;
            return true;
        }
    }
    return false;
}

bool key_word_for_name(std::string_view name, std::uint16_t& word) {
    for (const named_key& k : named_keys) {
        if (k.name == name) {
            word = k.word;
            return true;
        }
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (const char c : name.substr(1)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 10 || name[1] == '0') return false;
        word = function_key(n).plain;
        return true;
    }
    if (name.size() == 3 && name.substr(0, 2) == "C-" && is_letter(name[2])) {
        const auto letter = static_cast<unsigned char>(name[2]);
        word = word_of(scan_codes[letter], static_cast<std::uint8_t>(letter & 0x1F));
        return true;
    }
    if (name.size() == 5 && name.substr(0, 4) == "Alt-" && is_letter(name[4])) {
        word = extended(scan_codes[static_cast<unsigned char>(name[4])]);
        return true;
    }
    return false;
}

} // namespace qv::platform
