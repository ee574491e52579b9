// Terminal input as PC keys: the bytes a terminal sends for a key press become BIOS key words
// (character in the low byte, scan code in the high byte; extended keys have character 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// What is left of a sequence the escape delay cut off after its introducer (ESC [ or ESC O):
// its remaining bytes, should they still come, belong to it and are dropped.
enum class key_tail { none, csi, ss3 };

enum class key_decode_kind {
    key,        // one key decoded from the first `length` bytes
    incomplete, // the bytes may be the start of a longer sequence: wait for more
    skipped,    // the first `length` bytes mean no PC key (unknown sequence, stray byte)
};

struct key_decode {
    key_decode_kind kind = key_decode_kind::skipped;
    std::size_t length = 0;
    std::uint16_t word = 0;
    key_tail tail = key_tail::none; // a cut sequence: the tail still to come is dropped
};

// Decodes the key at the start of `bytes`. `idle` says that no further byte arrived within the
// escape delay, so a lone ESC is the Esc key and a cut sequence is not waited for.
key_decode decode_key(std::string_view bytes, bool idle);

// Bytes received from the terminal and not yet taken as keys; a sequence split across reads
// stays here until the rest arrives.
struct key_reader_state {
    std::string pending;
    key_tail tail = key_tail::none;
};

void reset_key_reader(key_reader_state& reader);
void key_reader_feed(key_reader_state& reader, std::string_view bytes);
// Takes the next key from the pending bytes; false when none is complete yet (pending may then
// hold the start of a sequence, to be retried with `idle` once the escape delay has passed).
// A sequence whose introducer came within the delay is never delivered as separate keys: cut
// off, it is dropped (ESC O alone is Alt-O) and its late tail too.
bool key_reader_next(key_reader_state& reader, std::uint16_t& word, bool idle);
// The late tail of a cut sequence is no longer expected: what follows is keys again.
void key_reader_end_tail(key_reader_state& reader);

// The key word of a single typed character: printable ASCII with its US keyboard scan code,
// control characters as Ctrl and the letter, bytes 80h-FFh as themselves with scan code 0.
std::uint16_t key_word_for_char(unsigned char c);

// The key word of a key named as between the angle brackets of a key script: Esc Enter Tab
// Space BS Up Down Left Right Home End PgUp PgDn Ins Del F1..F10 S-Tab C-Left C-Right C-Home
// C-End, C-x for the control character of letter x, Alt-X for letter X. False for other names.
bool key_word_for_name(std::string_view name, std::uint16_t& word);

} // namespace qv::platform
