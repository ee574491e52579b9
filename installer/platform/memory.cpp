/*
 * Resolves linear addresses of the virtual PC to host bytes, either in one flat array or, inside
 * the page frame, on the expanded-memory board. Single-byte access goes through mem_byte, which
 * wraps the address and picks the backing store. The block functions instead ask
 * mem_contiguous_bytes how far one pointer reaches and work piece by piece. The touched flag links
 * all writable access to memory_reset, which clears the array only when it is set.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/ems.h"

namespace qv::platform {

memory_state memory;

void memory_reset() {
    // Memory nothing wrote to is still zero: a fresh process leaves its pages untouched.
    if (memory.touched) memory.bytes.fill(0);
    memory.touched = false;
    memory.open_bus = 0xFF;
}

static bool in_frame(std::uint32_t linear) {
    return ems.installed && linear >= ems_frame_linear &&
           linear < ems_frame_linear + ems_physical_pages * ems_page_bytes;
}

std::uint8_t& mem_byte(std::uint32_t linear) {
    linear &= memory_size_bytes - 1;
    // Set even for a read, since the caller gets a writable reference. A pointer kept across
    // memory_reset bypasses this, so fetch it again or the next reset may skip the clearing.
    memory.touched = true;
    if (in_frame(linear)) {
        if (std::uint8_t* board = ems_frame_byte(linear - ems_frame_linear)) return *board;
        // Nothing drives the bus: every access reads FFh again, whatever was written before.
        memory.open_bus = 0xFF;
        return memory.open_bus;
    }
    return memory.bytes[linear];
}

std::uint8_t mem_get(std::uint32_t linear) {
    return mem_byte(linear);
}

void mem_put(std::uint32_t linear, std::uint8_t value) {
    mem_byte(linear) = value;
}

std::uint16_t mem_get_word(std::uint32_t linear) {
    // Two separate byte accesses let a word straddle two frame pages or the 1 MB end: at FFFFFh
    // the high byte comes from address 0.
    return static_cast<std::uint16_t>(mem_get(linear) | (mem_get(linear + 1) << 8));
}

void mem_put_word(std::uint32_t linear, std::uint16_t value) {
    mem_put(linear, static_cast<std::uint8_t>(value & 0xFF));
    mem_put(linear + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t* mem_ptr(std::uint32_t linear) {
    return &mem_byte(linear);
}

std::uint32_t mem_contiguous_bytes(std::uint32_t linear) {
    linear &= memory_size_bytes - 1;
    if (in_frame(linear)) {
        if (ems_frame_byte(linear - ems_frame_linear) == nullptr) return 1;
        // Neighbouring frame pages may map to unrelated board pages, so a piece stops at the page
        // end: E3FFEh gives 16384 - 16382 = 2. The result is never 0, which keeps the block loops
        // advancing.
        return ems_page_bytes - (linear - ems_frame_linear) % ems_page_bytes;
    }
    if (ems.installed && linear < ems_frame_linear) return ems_frame_linear - linear;
    return memory_size_bytes - linear;
}

// Each piece is one region of mem_contiguous_bytes, so that mem_ptr reaches all of it; an
// unmapped frame page is a piece of one byte, the bus.
void mem_read(std::uint32_t linear, std::uint8_t* dest, std::uint32_t count) {
    while (count != 0) {
        const std::uint32_t n = std::min(mem_contiguous_bytes(linear), count);
        std::memmove(dest, mem_ptr(linear), n);
        dest += n;
        linear += n;
        count -= n;
    }
}

void mem_write(std::uint32_t linear, const std::uint8_t* source, std::uint32_t count) {
    while (count != 0) {
        const std::uint32_t n = std::min(mem_contiguous_bytes(linear), count);
        std::memmove(mem_ptr(linear), source, n);
        source += n;
        linear += n;
        count -= n;
    }
}

std::uint32_t mem_find(std::uint32_t linear, std::uint32_t count, std::uint8_t value) {
    std::uint32_t done = 0;
    while (done != count) {
        const std::uint32_t n = std::min(mem_contiguous_bytes(linear), count - done);
        const std::uint8_t* piece = mem_ptr(linear);
        // The match index counts from this piece, so the bytes of earlier pieces are added.
        if (const void* found = std::memchr(piece, value, n))
            return done +
                   static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - piece);
        done += n;
        linear += n;
    }
    return count;
}

std::uint8_t* near_ptr(std::uint16_t offset) {
    // This path skips mem_byte, so it must set the flag itself.
    memory.touched = true;
    return &memory.bytes[data_segment_linear + offset];
}

std::uint16_t near_offset(const std::uint8_t* pointer) {
    const std::uint8_t* base = &memory.bytes[data_segment_linear];
    assert(pointer >= base && pointer < base + data_segment_bytes);
    return static_cast<std::uint16_t>(pointer - base);
}

} // namespace qv::platform
