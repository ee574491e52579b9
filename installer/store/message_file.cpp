#include "store/message_file.h"

#include <cstdio>

namespace qv::installer::store {

message_file_state message_file;

namespace {
constexpr std::uint16_t index_entries_offset = 44;
constexpr std::uint16_t index_entry_bytes = 5;
constexpr unsigned index_window_offset = 32;
} // namespace

void message_file_reset() {
    message_file = message_file_state{};
}

std::uint16_t message_offset(int n, file_slot& slot) {
    auto at = static_cast<std::uint16_t>(index_entries_offset + index_entry_bytes * n);
    if (!slot_seek(at, slot)) return 0;
    std::uint8_t entry[5] = {};
    if (!slot_read(entry, 4, slot, false)) return 0;
    entry[4] = 0;
    // Four characters that do not begin with a hexadecimal number leave the index window's own
    // offset, as the standard conversion does.
    unsigned value = index_window_offset;
    std::sscanf(reinterpret_cast<const char*>(entry), "%X", &value);
    return static_cast<std::uint16_t>(value);
}

} // namespace qv::installer::store
