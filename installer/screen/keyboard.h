// Keys as one-byte key codes: ordinary keys their character, extended keys the codes of the
// extended key table, any other extended key 255. get_key is the one waiting key read.
#pragma once

#include <cstdint>

namespace qv::installer::screen {

constexpr std::uint8_t key_alt_j = 182;
constexpr std::uint8_t key_up = 220;
constexpr std::uint8_t key_down = 221;
constexpr std::uint8_t key_left = 222;
constexpr std::uint8_t key_right = 223;
constexpr std::uint8_t key_other = 255;
constexpr std::uint8_t key_esc = 27;
constexpr std::uint8_t key_enter = 13;
constexpr std::uint8_t key_backspace = 8;
constexpr std::uint8_t key_tab = 9;
constexpr std::uint8_t key_ctrl_g = 7;

struct keyboard_state {
    int nesting = 0;
    std::uint8_t last_minute = 0;
};

extern keyboard_state keys;

void keys_reset();

std::uint8_t translate_key_word(std::uint16_t key_word);
std::uint8_t peek_key(); // 0 when no key waits
std::uint8_t read_key();
void flush_keys();
std::uint8_t get_key();
std::uint8_t get_key_upper();

} // namespace qv::installer::screen
