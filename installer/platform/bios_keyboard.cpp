/*
 * Runs the BIOS key ring in the memory of the virtual PC: keyboard_push adds at the tail and
 * bios_key_read takes from the head. No copy is held here, so a change made to the BIOS data area
 * counts at once.
 */
#include "platform/bios_keyboard.h"

#include "platform/bios_data.h"
#include "platform/machine_events.h"
#include "platform/memory.h"

namespace qv::platform {

namespace {

std::uint16_t head() {
    return mem_get_word(bda_keyboard_head);
}
std::uint16_t tail() {
    return mem_get_word(bda_keyboard_tail);
}

// Steps one word and wraps: after 3Ch comes 3Eh, the end, which becomes 1Eh.
std::uint16_t next_slot(std::uint16_t offset) {
    offset = static_cast<std::uint16_t>(offset + 2);
    return offset >= bda_keyboard_end ? bda_keyboard_start : offset;
}

} // namespace

void keyboard_reset() {
    mem_put_word(bda_keyboard_head, bda_keyboard_start);
    mem_put_word(bda_keyboard_tail, bda_keyboard_start);
    for (std::uint16_t offset = bda_keyboard_start; offset < bda_keyboard_end; offset += 2)
        mem_put_word(bda_linear + offset, 0);
}

// Of the 16 slots 15 can hold keys; a further key is refused and the ring stays as it was.
bool keyboard_push(std::uint16_t key_word) {
    const std::uint16_t next = next_slot(tail());
    // One slot stays empty so that a full ring is told apart from an empty one.
    if (next == head()) return false;
    mem_put_word(bda_linear + tail(), key_word);
    mem_put_word(bda_keyboard_tail, next);
    return true;
}

bool keyboard_has_key() {
    return head() != tail();
}

bool bios_key_peek(std::uint16_t& key_word) {
    notify_key_look(false);
    if (!keyboard_has_key()) return false;
    key_word = mem_get_word(bda_linear + head());
    return true;
}

std::uint16_t bios_key_read() {
    for (;;) {
        // Repeated on every turn, as nothing else in this loop could let a key arrive.
        notify_key_look(true);
        if (keyboard_has_key()) break;
    }
    const std::uint16_t key_word = mem_get_word(bda_linear + head());
    mem_put_word(bda_keyboard_head, next_slot(head()));
    return key_word;
}

} // namespace qv::platform
