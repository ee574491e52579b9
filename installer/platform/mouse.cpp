/*
 * Simulates a mouse driver through a two-byte stub in memory, an interrupt vector and an enabled
 * flag; without the driver, the calls change nothing. mouse_reset_driver must run after
 * memory_reset, which would zero the stub.
 */
#include "platform/mouse.h"

#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/trace.h"

namespace qv::platform {

mouse_state mouse;

namespace {
constexpr std::uint16_t entry_offset = 0x0010;
constexpr std::uint8_t entry_first_byte = 0xFB; // STI: a real handler, not a bare IRET
constexpr std::uint8_t iret = 0xCF;
} // namespace

void mouse_reset_driver(bool installed) {
    mouse = mouse_state{};
    mouse.installed = installed;
    if (!installed) {
        set_interrupt_vector(mouse_vector, far_address{});
        return;
    }
    // 0D00h:0010h is linear 0D010h.
    std::uint32_t entry = linear_address(mouse_driver_segment, entry_offset);
    mem_put(entry, entry_first_byte);
    mem_put(entry + 1, iret);
    set_interrupt_vector(mouse_vector, far_address{mouse_driver_segment, entry_offset});
}

std::uint16_t mouse_reset() {
    if (!mouse.installed) return 0;
    trace_line("mouse reset");
    mouse.enabled = true;
    // The caller tells presence by this value, as 0 means no driver.
    return 0xFFFF;
}

void mouse_driver_off() {
    if (!mouse.installed) return;
    mouse.enabled = false;
    trace_line("mouse off");
}

void mouse_driver_on() {
    if (!mouse.installed) return;
    mouse.enabled = true;
    trace_line("mouse on");
}

} // namespace qv::platform
