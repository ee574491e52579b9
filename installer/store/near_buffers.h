// The near buffers of the data segment, placed once by the memory layout: the edit buffer with
// the current window, the message buffer, and the transfer buffer that spans both. Their sizes
// here are the only ones to use: the global record's words change whenever GLOBAL.GA is read
// again, the buffers do not.
#pragma once

#include <cstdint>

namespace qv::installer::store {

struct near_buffers_state {
    std::uint8_t* edit_buffer = nullptr; // edit_size bytes, then 4 spare bytes
    std::uint16_t edit_size = 3000;
    std::uint8_t* edit_end = nullptr;       // the NUL that ends the current window's text
    std::uint8_t* message_buffer = nullptr; // message_size bytes
    std::uint16_t message_size = 1745;
    std::uint8_t* transfer_buffer = nullptr; // = edit_buffer
    std::uint16_t transfer_size = 0;         // min(edit_size + message_size, 32000)
    std::uint8_t* stack_top = nullptr;
    std::uint8_t* staging_area = nullptr; // up to 10000 bytes, start-up only
};

extern near_buffers_state buffers;

void near_buffers_reset();

} // namespace qv::installer::store
