#include "tasks/px_file.h"

#include "formats/window_data_format.h"
#include "platform/dos_file_io.h"
#include "store/near_buffers.h"
#include "store/user_interface.h"
#include "store/window_file.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qv::installer::tasks {

using store::store_pos;
using store::text_store;

namespace {

constexpr int byte_cr = 13;
constexpr int seek_from_current = 1;
constexpr std::size_t printf_buffer_bytes = 80;
// Window text read from the store at a time while a PX file is written.
constexpr std::uint32_t text_piece_bytes = 1024;

// The block the file moves through: the transfer buffer, free while a PX file is read or
// written (the store is reached by position, not through it). Before the memory layout has
// placed it, a few bytes of the data segment serve.
struct block {
    std::uint8_t* bytes;
    std::uint16_t size;
};
std::array<std::uint8_t, formats::px_note_header_most> spare_block{};

block file_block() {
    if (store::buffers.transfer_buffer != nullptr &&
        store::buffers.transfer_size >= spare_block.size())
        return {store::buffers.transfer_buffer, store::buffers.transfer_size};
    return {spare_block.data(), static_cast<std::uint16_t>(spare_block.size())};
}

void put_back(std::uint8_t handle) {
    platform::file_seek(handle, -1, seek_from_current);
}

void empty_store() {
    text_store.damaged = false;
    store::store_truncate(text_store.store_start);
}

void put_in_store(void*, std::uint32_t at, std::uint8_t b) {
    store::store_put_byte(text_store.store_start + at, b);
}

void put_run_in_store(void*, std::uint32_t at, const std::uint8_t* bytes, std::uint32_t count) {
    store::store_put_bytes(text_store.store_start + at, bytes, count);
}

int write_checked(std::uint8_t handle, std::uint8_t b) {
    return store::slot_write_byte(handle, b) == -1 ? -1 : 1;
}

// Bytes on their way to a file through the block; a failed write shows at the next flush.
struct block_output {
    std::uint8_t handle;
    block out = file_block();
    std::uint16_t fill = 0;
};

bool flush(block_output& o) {
    if (o.fill == 0) return true;
    const bool written = platform::file_write(o.handle, o.out.bytes, o.fill) == o.fill;
    o.fill = 0;
    return written;
}

// A full block is written when the next byte comes, so that the writes are the same however the
// bytes are handed over.
bool put_bytes(block_output& o, const std::uint8_t* bytes, std::size_t count) {
    while (count != 0) {
        if (o.fill == o.out.size && !flush(o)) return false;
        const std::size_t n = std::min<std::size_t>(count, o.out.size - o.fill);
        std::memcpy(o.out.bytes + o.fill, bytes, n);
        o.fill = static_cast<std::uint16_t>(o.fill + n);
        bytes += n;
        count -= n;
    }
    return true;
}

// Text bytes (no NUL among them) as px_format_text_byte makes them, a run without line breaks
// and escape openers going out as it stands.
bool put_text_bytes(block_output& o, const std::uint8_t* text, std::size_t count) {
    // Every byte above the escape opener is a character.
    static_assert(formats::text_line_break < formats::text_attribute_escape);
    std::array<std::uint8_t, formats::px_text_byte_most> piece{};
    while (count != 0) {
        std::size_t run = 0;
        while (run < count && text[run] > formats::text_attribute_escape) ++run;
        if (!put_bytes(o, text, run)) return false;
        text += run;
        count -= run;
        if (count == 0) break;
        if (!put_bytes(o, piece.data(), formats::px_format_text_byte(*text, piece.data())))
            return false;
        ++text;
        --count;
    }
    return true;
}

} // namespace

int read_px_number(std::uint8_t handle, std::uint16_t* number) {
    formats::px_number read{};
    for (;;) {
        const int b = store::slot_read_byte(handle);
        if (b == -1) return px_end_of_file;
        switch (formats::px_number_byte(read, static_cast<std::uint8_t>(b))) {
        case formats::px_number_step::skipped: break;
        case formats::px_number_step::digit: *number = read.value; break;
        case formats::px_number_step::ended: put_back(handle); return px_number_read;
        case formats::px_number_step::none: put_back(handle); return px_no_number;
        }
    }
}

int read_px_file(store::file_slot& source) {
    if (!store::slot_open_read(source)) return 0;
    // The notes are to load back as a window-data file, whose data must stay below the store's
    // capacity.
    formats::px_reader reader =
        formats::px_reader_start(text_store.store_limit - text_store.store_start);
    const formats::px_sink sink{nullptr, put_in_store, put_run_in_store};
    const block in = file_block();
    for (;;) {
        const long count = platform::file_read(source.handle, in.bytes, in.size);
        if (count == 0) break;
        if (count < 0) {
            // Only the end of the file ends the notes: what was read before a read error is
            // part of them, and written out as if whole it would lose the rest without a word.
            empty_store();
            return store::slot_fail(store::message_read_failed, source);
        }
        if (!formats::px_read_bytes(reader, in.bytes, static_cast<std::size_t>(count), sink)) break;
    }
    const std::uint32_t length = formats::px_read_end(reader, sink);
    if (length == 0) {
        // Cut notes written back as if whole would lose the rest without a word.
        empty_store();
        return store::slot_fail(store::message_file_too_large, source);
    }
    store::slot_close(source);
    // The old current window may now lie inside note text; a later store check would load it
    // from there as a damaged window and mend the notes into pieces.
    text_store.damaged = false;
    store::store_truncate(text_store.store_start + length - 1);
    return 1;
}

int write_px_decimal(std::uint8_t handle, std::uint8_t value) {
    std::array<std::uint8_t, 3> digits{};
    const std::size_t n = formats::px_format_decimal(value, digits.data());
    for (std::size_t i = 0; i < n; ++i)
        if (write_checked(handle, digits[i]) == -1) return -1;
    return 1;
}

store_pos write_px_window(std::uint8_t handle, store_pos p) {
    block_output o{handle};
    std::array<std::uint8_t, formats::px_note_header_most> piece{};
    std::size_t n = formats::px_format_note_header(
        store::store_get_byte(p + formats::window_width_at),
        store::store_get_byte(p + formats::window_height_at),
        store::store_get_byte(p + formats::window_flags_at), piece.data());
    if (!put_bytes(o, piece.data(), n)) return 0;
    // The text up to its NUL, a piece at a time: the bytes before the next NUL among the piece's
    // positions, then the byte after them, which ends the text when it is the NUL.
    std::array<std::uint8_t, text_piece_bytes> text{};
    store_pos q = p + formats::window_text_at;
    for (;;) {
        const store_pos end = store::store_find_byte(q, q + text_piece_bytes, formats::text_end);
        store::store_get_bytes(q, text.data(), end - q);
        if (!put_text_bytes(o, text.data(), end - q)) return 0;
        q = end;
        if (store::store_get_byte(q) == formats::text_end) break;
    }
    n = formats::px_format_note_end(piece.data());
    if (!put_bytes(o, piece.data(), n) || !flush(o)) return 0;
    return q;
}

int px_printf(std::uint8_t handle, const char* format, ...) {
    std::array<char, printf_buffer_bytes> buffer{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    for (const char* c = buffer.data(); *c != 0; ++c) {
        if (*c == '\n' && write_checked(handle, byte_cr) == -1) return -1;
        if (write_checked(handle, static_cast<std::uint8_t>(*c)) == -1) return -1;
    }
    return 1;
}

namespace {

// Every write is tested: one that failed unnoticed would leave a short hold file to replace the
// destination.
bool write_px_content(std::uint8_t handle) {
    std::array<std::uint8_t, formats::px_front_bytes> front{};
    block_output o{handle};
    if (!put_bytes(o, front.data(), formats::px_format_front(front.data())) || !flush(o))
        return false;
    for (store_pos p = text_store.store_start; p < text_store.store_end;) {
        p = write_px_window(handle, p);
        if (p == 0) return false;
    }
    return true;
}

} // namespace

int write_px_file(const store::file_slot& destination) {
    // The destination may be an older copy the user agreed to replace: it must stay whole until
    // the new one is complete.
    // Its failures name the destination, the file the user knows, never the hold file.
    store::file_slot hold{};
    if (!store::create_hold_file(hold, destination)) return 0;
    if (!write_px_content(hold.handle)) {
        store::discard_hold_file(hold);
        store::show_path(destination);
        store::ui_show_message(store::message_write_failed);
        return 0;
    }
    return store::commit_hold_file(hold, destination);
}

} // namespace qv::installer::tasks
