// The memory layout made once at start-up: the near buffers of the data segment, the stack
// region and staging area, and the text store in expanded or conventional memory.
#pragma once

#include <cstdint>

#include "formats/message_file_format.h"
#include "formats/text_screen.h"
#include "formats/window_data_format.h"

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
constexpr std::uint32_t store_reserve = formats::store_capacity;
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

// The near buffer sizes laid out for the settings words of edit and message buffer.
struct buffer_sizes {
    std::uint16_t edit = 0;
    std::uint16_t message = 0;
    bool clamped = false; // the words did not fit the data segment or gave too small an edit buffer
};

// Raises the message word below its minimum (as a signed number), then cuts what runs the near
// layout past the data segment by exactly the excess: from the message buffer down to its
// minimum first, the rest from the edit buffer. An edit buffer too small for a window load grows
// to its minimum. The settings record is not touched.
buffer_sizes fit_buffer_sizes(std::uint16_t edit_setting, std::uint16_t message_setting);
// Lays out the near buffers and the store. The buffer sizes are fixed here for the whole run;
// the global record keeps its words as read, except that a message word below the minimum is
// raised to it.
void lay_out_memory();
// Gives the store's expanded-memory pages back (program end).
void release_store_memory();

} // namespace qv::installer::startup
