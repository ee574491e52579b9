// The message file MENU.WD: a window-data file whose index window gives each message's file
// offset as four hexadecimal characters at 44 + 5 n. Messages 0-14 are served from their
// resident copy in the text store, the others from the file, which stays open between fetches.
#pragma once

#include <cstdint>

#include "store/file_slot.h"

namespace qv::installer::store {

struct message_file_state {
    file_slot slot{};
    bool open = false;   // the slot is ours; a failed fetch may have closed its handle
    bool loaded = false; // the resident messages were read at start-up
    bool busy = false;   // a fetch from the file is in progress
};

extern message_file_state message_file;

// The record given for every message that cannot be had.
constexpr char message_fallback_text[] = "Menu file bad or not found";

void message_file_reset();

// The record of message n: the message buffer, or the fallback record. Negative numbers and
// fetches while one is in progress (the report of a failing fetch) get the fallback record.
std::uint8_t* get_message(int n);

enum class read_result { fetched = 0, not_found = 1, too_long = 2 };
// Fetches the record of message n, both NULs included, into buf ... end - 1. An open slot whose
// handle a failure closed is opened again from its path.
read_result read_message(file_slot& slot, int n, std::uint8_t* buf, const std::uint8_t* end);

// File offset of message n read from the index of the open slot; 0 when it cannot be read.
std::uint16_t message_offset(int n, file_slot& slot);

// 1 when the message file is open for fetches; a file that cannot be opened shows nothing.
int open_message_file();
void close_message_file();

// Message n (0-14) from the resident copy into the message buffer, cut at its size; 0 when the
// copy does not hold the whole record.
int copy_resident_message(int n);

// The resident record of message n (0-14) that is longer than `size` bytes, or -1 when every
// record fits. `bytes` holds the resident copy from message 0's separator on.
int resident_message_too_long(const std::uint8_t* bytes, std::size_t count, std::size_t size);

} // namespace qv::installer::store
