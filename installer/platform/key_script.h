// The headless key script (QV_KEYS): keys, waits and screen dumps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class key_token_kind { key, wait, dump };

struct key_token {
    key_token_kind kind = key_token_kind::key;
    std::uint16_t key_word = 0; // BIOS key word for `key`
    std::uint32_t ticks = 0;    // for `wait`
};

// Parses the whole script; on a malformed token returns false with the token in `bad_token`.
bool parse_key_script(std::string_view script, std::vector<key_token>& tokens,
                      std::string& bad_token);

// What is wrong with a token that parse_key_script refused, as a refusal message says it
// ("unknown key", "bad wait", ...).
std::string_view describe_bad_key_token(std::string_view token);

} // namespace qv::platform
