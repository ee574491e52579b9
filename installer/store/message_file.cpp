#include "store/message_file.h"

#include "formats/message_file_format.h"
#include "platform/dos_file_io.h"
#include "store/near_buffers.h"
#include "store/text_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv::installer::store {

message_file_state message_file;

namespace {

constexpr std::uint16_t read_piece_bytes = 100;
constexpr std::uint32_t scan_chunk_bytes = 256;

// Separator, width 26, height 1, flags 4, the text and its NUL.
constexpr std::size_t fallback_text_bytes = sizeof message_fallback_text - 1;
static_assert(fallback_text_bytes == 26);
constexpr std::size_t fallback_bytes = formats::window_text_at + fallback_text_bytes + 1;

constexpr std::array<std::uint8_t, fallback_bytes> make_fallback() {
    std::array<std::uint8_t, fallback_bytes> record{};
    record[formats::window_width_at] = fallback_text_bytes;
    record[formats::window_height_at] = 1;
    record[formats::window_flags_at] = 4;
    for (std::size_t i = 0; i < fallback_text_bytes; ++i)
        record[formats::window_text_at + i] = static_cast<std::uint8_t>(message_fallback_text[i]);
    return record;
}

constexpr std::array<std::uint8_t, fallback_bytes> fallback_template = make_fallback();
// Handed out fresh each time: the display may clamp a record's box in place.
std::array<std::uint8_t, fallback_bytes> fallback_record = fallback_template;

std::uint8_t* fallback() {
    fallback_record = fallback_template;
    return fallback_record.data();
}

bool handle_usable(int handle) {
    return handle > 0 && handle <= 0xFF;
}

// Opens the slot's path for reading with no report; a fetch that cannot be made gives the
// fallback record, not an error box.
bool open_quietly(file_slot& slot) {
    int handle = platform::file_open(slot.path.data(), platform::file_mode::read);
    if (!handle_usable(handle)) return false;
    slot.handle = static_cast<std::uint8_t>(handle);
    return true;
}

// The first NUL of the resident copy at or after `from`; 0 when there is none up to its end.
store_pos next_resident_nul(store_pos from) {
    std::array<std::uint8_t, scan_chunk_bytes> chunk{};
    const store_pos last = text_store.resident_end;
    for (store_pos p = from; p != 0 && p <= last;) {
        std::uint32_t n = std::min<std::uint32_t>(scan_chunk_bytes, last - p + 1);
        if (!store_read(p, p + n - 1, chunk.data())) return 0;
        if (const void* nul = std::memchr(chunk.data(), 0, n))
            return p + static_cast<store_pos>(static_cast<const std::uint8_t*>(nul) - chunk.data());
        p += n;
    }
    return 0;
}

} // namespace

void message_file_reset() {
    message_file = message_file_state{};
    fallback_record = fallback_template;
}

std::uint8_t* get_message(int n) {
    if (!message_file.loaded || message_file.busy) return fallback();
    // A negative number has no index entry and no resident record.
    if (n < 0) return fallback();
    if (n < formats::resident_message_count) {
        copy_resident_message(n);
        return buffers.message_buffer;
    }
    message_file.busy = true;
    read_result result = read_result::not_found;
    if (open_message_file())
        result = read_message(message_file.slot, n, buffers.message_buffer,
                              buffers.message_buffer + buffers.message_size);
    message_file.busy = false;
    if (result != read_result::fetched) return fallback();
    return buffers.message_buffer;
}

read_result read_message(file_slot& slot, int n, std::uint8_t* buf, const std::uint8_t* end) {
    if (slot.handle == 0 && !open_quietly(slot)) return read_result::not_found;
    std::uint16_t offset = message_offset(n, slot);
    if (offset == 0) return read_result::not_found;
    if (!slot_seek(offset, slot)) return read_result::not_found;

    const std::uint8_t* first = buf;
    std::array<std::uint8_t, read_piece_bytes> piece{};
    for (;;) {
        long count = platform::file_read(slot.handle, piece.data(), read_piece_bytes);
        if (count <= 0) return read_result::too_long;
        for (long i = 0; i < count; ++i) {
            // Tested before the byte is stored: a record of exactly the buffer's size fits, one
            // byte more is refused without touching what lies behind the buffer.
            if (buf >= end) return read_result::too_long;
            std::uint8_t byte = piece[static_cast<std::size_t>(i)];
            *buf++ = byte;
            // Width, height and flags are the record's whatever their value (the display
            // brings a 0 into range); the first NUL of the text ends it.
            if (byte == 0 && buf - first > static_cast<long>(formats::window_text_at))
                return read_result::fetched;
        }
    }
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

int open_message_file() {
    if (message_file.open) return 1;
    set_slot_path(message_file.slot, "MENU", ".WD");
    if (!open_quietly(message_file.slot)) return 0;
    message_file.open = true;
    return 1;
}

void close_message_file() {
    slot_close(message_file.slot);
    message_file.open = false;
}

// Counted record by record from the store base; a NUL past the resident copy is not one of them.
int copy_resident_message(int n) {
    if (n < 0 || n >= formats::resident_message_count || text_store.base == 0) return 0;
    // A record's NULs lie past its separator, width, height and flags.
    constexpr auto text_at = static_cast<store_pos>(formats::window_text_at);
    store_pos separator = next_resident_nul(text_store.base);
    for (int k = 0; k < n && separator != 0; ++k)
        separator = next_resident_nul(separator + text_at);
    if (separator == 0) return 0;
    store_pos last = next_resident_nul(separator + text_at);
    if (last == 0) return 0;
    std::uint32_t count = std::min<std::uint32_t>(last - separator + 1, buffers.message_size);
    return store_read(separator, separator + count - 1, buffers.message_buffer);
}

int resident_message_too_long(const std::uint8_t* bytes, std::size_t count, std::size_t size) {
    const std::uint8_t* end = bytes + count;
    // The NUL that ends the record whose separator is at `separator`: the first of its text.
    const auto record_end = [end](const std::uint8_t* separator) {
        return end - separator > static_cast<std::ptrdiff_t>(formats::window_text_at)
                   ? std::find(separator + formats::window_text_at, end, 0)
                   : end;
    };
    const std::uint8_t* separator = std::find(bytes, end, 0);
    for (int n = 0; n < formats::resident_message_count; ++n) {
        if (n > 0) separator = record_end(separator);
        if (separator == end) return -1;
        const std::uint8_t* last = record_end(separator);
        // A record cut by the end of the copy is longer still than what is held of it.
        auto length = static_cast<std::size_t>(last - separator) + (last == end ? 0 : 1);
        if (length > size) return n;
    }
    return -1;
}

} // namespace qv::installer::store
