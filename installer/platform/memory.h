// The simulated 1 MB address space of the virtual PC, with the expanded-memory page frame
// reached through address translation.
#pragma once

#include <array>
#include <cstdint>

namespace qv::platform {

constexpr std::uint32_t memory_size_bytes = 0x100000;

// Where the loader places the program: its segment prefix, its code, and its 64 KB data
// segment; free memory for the text store lies above the data segment.
constexpr std::uint16_t program_psp_segment = 0x0E00;
constexpr std::uint16_t program_data_segment = 0x1800;
constexpr std::uint32_t data_segment_bytes = 0x10000;
// Interrupt-driver stubs the vectors point at (below the program).
constexpr std::uint16_t ems_driver_segment = 0x0C00;
constexpr std::uint16_t mouse_driver_segment = 0x0D00;
// Video memory and the expanded-memory page frame.
constexpr std::uint32_t mono_video_linear = 0xB0000;
constexpr std::uint32_t colour_video_linear = 0xB8000;
constexpr std::uint16_t ems_frame_segment_value = 0xE000;
constexpr std::uint32_t ems_frame_linear = 0xE0000;
constexpr std::uint32_t ems_page_bytes = 16384;

// Every member starts as zero, so the megabyte lies in .bss: a process maps it on first touch
// instead of loading it from the binary and faulting it in at every start.
struct memory_state {
    std::array<std::uint8_t, memory_size_bytes> bytes{};
    std::uint8_t open_bus = 0; // what an unmapped frame page reads as (FFh, set at each access);
                               // writes land here
    bool touched = false;      // a writable byte was handed out since the last reset
};

extern memory_state memory;

void memory_reset();

constexpr std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// The byte at a linear address (wrapped to 1 MB). Addresses in the page frame go through the
// current expanded-memory mapping; an unmapped frame page gives a scratch byte.
std::uint8_t& mem_byte(std::uint32_t linear);
std::uint8_t mem_get(std::uint32_t linear);
void mem_put(std::uint32_t linear, std::uint8_t value);
std::uint16_t mem_get_word(std::uint32_t linear);
void mem_put_word(std::uint32_t linear, std::uint16_t value);

// Blocks of `count` bytes from a linear address, each the same as that many single accesses
// from `linear` up: wrapped at 1 MB, through the page frame's current mapping, an unmapped
// frame page reading FFh and keeping nothing. A range inside one contiguous region (see
// mem_contiguous_bytes) is one copy; a source or destination that overlaps it there is copied as
// memmove copies.
void mem_read(std::uint32_t linear, std::uint8_t* dest, std::uint32_t count);
void mem_write(std::uint32_t linear, const std::uint8_t* source, std::uint32_t count);
// How many of the `count` bytes from `linear` up come before the first that reads `value`;
// count when none does.
std::uint32_t mem_find(std::uint32_t linear, std::uint32_t count, std::uint8_t value);

// A pointer to the byte at a linear address, valid up to the end of its 16 KB page (frame pages
// are bank-switched; conventional and video memory are contiguous beyond that).
std::uint8_t* mem_ptr(std::uint32_t linear);
// Bytes from `linear` to the end of the region `mem_ptr` may be used for.
std::uint32_t mem_contiguous_bytes(std::uint32_t linear);

// A near address of the program's data segment as a plain pointer.
std::uint8_t* near_ptr(std::uint16_t offset);
std::uint16_t near_offset(const std::uint8_t* pointer);
constexpr std::uint32_t data_segment_linear = linear_address(program_data_segment, 0);

} // namespace qv::platform
