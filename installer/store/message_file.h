// The message file MENU.WD: a window-data file whose index window gives each message's file
// offset as four hexadecimal characters at 44 + 5 n.
#pragma once

#include <cstdint>

#include "store/file_slot.h"

namespace qv::installer::store {

struct message_file_state {
    file_slot slot{};
    bool open = false;
    bool loaded = false; // the resident messages were read at start-up
    bool busy = false;   // a fetch from the file is in progress
};

extern message_file_state message_file;

void message_file_reset();

// File offset of message n read from the index of the open slot; 0 when it cannot be read.
std::uint16_t message_offset(int n, file_slot& slot);

} // namespace qv::installer::store
