// The memory layout made once at start-up: the near buffers of the data segment, the stack
// region and staging area, and the text store in expanded or conventional memory.
#pragma once

#include <cstdint>

#include "formats/message_file_format.h"
#include "formats/text_screen.h"

namespace qv::installer::startup {

// Near offset of the first data-segment byte above the program's static data.
constexpr std::uint16_t free_area_offset = 0x2000;
constexpr std::uint16_t minimum_message_size = formats::message_buffer_minimum;
constexpr std::uint16_t buffer_gap = 4;
constexpr std::uint16_t transfer_cap = 32000;
constexpr std::uint16_t stack_region_bytes = 2004;
constexpr std::uint16_t staging_limit = formats::resident_messages_limit;
// The text screen and 4 positions more.
constexpr std::uint32_t screen_save_bytes = formats::screen_bytes + 4;
constexpr std::uint32_t store_reserve = 71680;
// The overflow banner of a window load needs this much edit buffer.
constexpr std::uint16_t minimum_edit_size = 32;

struct memory_layout_state {
    std::uint16_t staging_offset = 0; // near offset of the staging area
    std::uint32_t staging_linear = 0; // its linear address
    std::uint32_t resident_bytes = 0; // n: bytes of resident messages read
    std::uint32_t ems_free = 0;       // free expanded memory found, bytes
    std::int32_t shortfall = 0;
    std::uint16_t end_paragraph = 0; // first paragraph beyond the program's memory block
    bool sizes_clamped = false;      // the buffer settings did not fit the data segment
    bool ems_allocated = false;      // expanded-memory pages are held for the store
};

extern memory_layout_state layout;

void memory_layout_reset();

// Edit and message buffer sizes that fit the 64 KB data segment; both are written back into the
// global settings record when they had to change.
void fit_buffer_sizes();
void lay_out_memory();
// Gives the store's expanded-memory pages back (program end).
void release_store_memory();

} // namespace qv::installer::startup
