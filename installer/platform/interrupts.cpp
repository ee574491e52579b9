/*
 * Reads and writes interrupt vectors as far addresses in the machine's memory.
 */
#include "platform/interrupts.h"

#include "platform/memory.h"

namespace qv::platform {

static std::uint32_t vector_linear(std::uint8_t number) {
    // A vector takes four bytes, offset word before segment word: 0x33 has them at 0xCC and 0xCE.
    return static_cast<std::uint32_t>(number) * 4;
}

far_address get_interrupt_vector(std::uint8_t number) {
    far_address address;
    address.offset = mem_get_word(vector_linear(number));
    address.segment = mem_get_word(vector_linear(number) + 2);
    return address;
}

void set_interrupt_vector(std::uint8_t number, far_address address) {
    mem_put_word(vector_linear(number), address.offset);
    mem_put_word(vector_linear(number) + 2, address.segment);
}

} // namespace qv::platform
