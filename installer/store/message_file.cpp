#include "store/message_file.h"

#include "formats/message_file_format.h"

#include <cstdio>

namespace qv::installer::store {

message_file_state message_file;

void message_file_reset() {
    message_file = message_file_state{};
}

std::uint16_t message_offset(int n, file_slot& slot) {
    auto at = static_cast<std::uint16_t>(formats::message_index_entries +
                                         formats::message_index_entry_bytes * n);
    if (!slot_seek(at, slot)) return 0;
    std::uint8_t entry[5] = {};
    if (!slot_read(entry, formats::message_index_digits, slot, false)) return 0;
    entry[formats::message_index_digits] = 0;
    // Four characters that do not begin with a hexadecimal number leave the index window's own
    // offset, as the standard conversion does.
    unsigned value = formats::message_index_window;
    std::sscanf(reinterpret_cast<const char*>(entry), "%X", &value);
    return static_cast<std::uint16_t>(value);
}

} // namespace qv::installer::store
