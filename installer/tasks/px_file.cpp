#include "tasks/px_file.h"

#include "formats/window_data_format.h"
#include "platform/dos_file_io.h"
#include "store/user_interface.h"
#include "store/window_file.h"

#include <cstdarg>
#include <cstdio>

namespace qv::installer::tasks {

using store::store_pos;
using store::text_store;

namespace {

constexpr int byte_cr = 13;
constexpr int byte_lf = 10;
constexpr int byte_blank = 32;
constexpr int seek_from_current = 1;
constexpr int no_byte = -2; // nothing held back; -1 is the end of the file
constexpr std::size_t printf_buffer_bytes = 80;

bool is_digit(int b) {
    return b >= '0' && b <= '9';
}

void put_back(std::uint8_t handle) {
    platform::file_seek(handle, -1, seek_from_current);
}

// A NUL in a header would end the window there and shift every record boundary after it.
std::uint8_t header_byte(std::uint16_t number, std::uint8_t fallback) {
    auto low = static_cast<std::uint8_t>(number & 0xFF);
    return low != 0 ? low : fallback;
}

void empty_store() {
    text_store.damaged = false;
    store::store_truncate(text_store.store_start);
}

// After GS a writer puts CR LF; anything else there already belongs to the next note.
void skip_line_end_after_note(std::uint8_t handle) {
    for (int i = 0; i < 2; ++i) {
        int b = store::slot_read_byte(handle);
        if (b == -1) return;
        if (b != byte_cr && b != byte_lf) {
            put_back(handle);
            return;
        }
    }
}

enum class note_end { complete, file_ended, too_large };

// The text of one note from `pos` on, up to its GS or the end of the file; `pos` ends on the
// place of the next separator. A CR is a line break; the LF of a CR LF, any other LF and NULs
// are dropped.
note_end read_note_text(std::uint8_t handle, store_pos& pos, store_pos last_end) {
    int held = no_byte;
    for (;;) {
        int b = held != no_byte ? held : store::slot_read_byte(handle);
        held = no_byte;
        if (b == -1) return note_end::file_ended;
        if (b == px_group_separator) return note_end::complete;
        if (b == byte_lf || b == 0) continue;
        if (b == byte_cr) {
            store::store_put_byte(pos, formats::text_line_break);
            // Only an LF belongs to the CR: with CR-only line ends the next byte is text, or the
            // GS that ends the note.
            int next = store::slot_read_byte(handle);
            if (next != byte_lf) held = next;
        } else {
            store::store_put_byte(pos, static_cast<std::uint8_t>(b));
        }
        if (++pos > last_end) return note_end::too_large;
    }
}

int write_checked(std::uint8_t handle, std::uint8_t b) {
    return store::slot_write_byte(handle, b) == -1 ? -1 : 1;
}

} // namespace

int read_px_number(std::uint8_t handle, std::uint16_t* number) {
    int b = 0;
    do {
        b = store::slot_read_byte(handle);
        if (b == -1) return px_end_of_file;
    } while (b == byte_cr || b == byte_lf || b == byte_blank);
    if (!is_digit(b)) {
        put_back(handle);
        return px_no_number;
    }
    // Sixteen bits, as the older program kept its numbers: longer digit runs wrap.
    std::uint16_t value = 0;
    for (;;) {
        value = static_cast<std::uint16_t>(value * 10 + (b - '0'));
        *number = value;
        b = store::slot_read_byte(handle);
        if (b == -1) return px_end_of_file;
        if (!is_digit(b)) {
            put_back(handle);
            return px_number_read;
        }
    }
}

int read_px_file(store::file_slot& source) {
    if (!store::slot_open_read(source)) return 0;
    const std::uint8_t handle = source.handle;
    int b = 0;
    do b = store::slot_read_byte(handle);
    while (b != -1 && b != px_group_separator);

    // The notes are to load back as a window-data file, whose data must stay below the store's
    // capacity: the final NUL may stand at store_limit - 2 at most.
    const store_pos last_end = text_store.store_limit - 2;
    store_pos pos = text_store.store_start;
    bool fits = true;
    while (b != -1) {
        store::store_put_byte(pos, 0);
        std::uint16_t width = px_default_width;
        std::uint16_t height = px_default_height;
        std::uint16_t flags = px_default_flags;
        if (read_px_number(handle, &width) == px_end_of_file ||
            read_px_number(handle, &height) == px_end_of_file ||
            read_px_number(handle, &flags) == px_end_of_file)
            break;
        if (pos + formats::window_header_bytes > last_end) {
            fits = false;
            break;
        }
        store::store_put_byte(pos + formats::window_width_at, header_byte(width, px_default_width));
        store::store_put_byte(pos + formats::window_height_at,
                              header_byte(height, px_default_height));
        store::store_put_byte(pos + formats::window_flags_at, header_byte(flags, px_default_flags));
        pos += formats::window_header_bytes;
        // The rest of the header line: what the numbers left (tabs, letters) and its CR.
        do b = store::slot_read_byte(handle);
        while (b != -1 && b != byte_cr);

        note_end end = read_note_text(handle, pos, last_end);
        if (end == note_end::too_large) {
            fits = false;
            break;
        }
        if (end == note_end::file_ended) break;
        skip_line_end_after_note(handle);
    }

    if (!fits) {
        // Cut notes written back as if whole would lose the rest without a word.
        empty_store();
        return store::slot_fail(store::message_file_too_large, source);
    }
    store::slot_close(source);
    // The old current window may now lie inside note text; a later store check would load it
    // from there as a damaged window and mend the notes into pieces.
    text_store.damaged = false;
    store::store_truncate(pos);
    return 1;
}

int write_px_decimal(std::uint8_t handle, std::uint8_t value) {
    const int hundreds = value / 100;
    const int tens = value / 10 % 10;
    if (hundreds != 0 && write_checked(handle, static_cast<std::uint8_t>('0' + hundreds)) == -1)
        return -1;
    if ((hundreds != 0 || tens != 0) &&
        write_checked(handle, static_cast<std::uint8_t>('0' + tens)) == -1)
        return -1;
    return write_checked(handle, static_cast<std::uint8_t>('0' + value % 10));
}

store_pos write_px_window(std::uint8_t handle, store_pos p) {
    if (write_px_decimal(handle, store::store_get_byte(p + formats::window_width_at)) == -1 ||
        write_checked(handle, byte_blank) == -1 ||
        write_px_decimal(handle, store::store_get_byte(p + formats::window_height_at)) == -1 ||
        write_checked(handle, byte_blank) == -1 ||
        write_px_decimal(handle, store::store_get_byte(p + formats::window_flags_at)) == -1 ||
        store::slot_write_line_end(handle) == -1)
        return 0;
    store_pos q = p + formats::window_text_at;
    for (;; ++q) {
        std::uint8_t b = store::store_get_byte(q);
        if (b == formats::text_end) break;
        // The escape's letter stays as plain text: the older program knows no attributes.
        if (b == formats::text_attribute_escape) continue;
        int written = b == formats::text_line_break ? store::slot_write_line_end(handle)
                                                    : store::slot_write_byte(handle, b);
        if (written == -1) return 0;
    }
    if (write_checked(handle, px_group_separator) == -1 || store::slot_write_line_end(handle) == -1)
        return 0;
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
    if (px_printf(handle, "ARGS: %d\n", static_cast<int>(px_header_count)) == -1) return false;
    for (std::size_t i = 0; i < px_header_count; ++i) {
        if (px_printf(handle, "%d ", px_header_numbers[i]) == -1) return false;
        if ((i + 1) % px_header_per_line == 0 && px_printf(handle, "\n") == -1) return false;
    }
    if (px_printf(handle, "\nSTRINGS:\n-\n-\n-\n-\n-\n-\nq\n-\n-\n-\n-") == -1 ||
        px_printf(handle, "\n") == -1 || px_printf(handle, "NOTES:%c\n", px_group_separator) == -1)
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
    store::file_slot hold{};
    store::make_hold_slot(hold, destination);
    if (!store::slot_create_hold(hold)) return 0;
    if (!write_px_content(hold.handle)) {
        store::slot_fail(store::message_write_failed, hold);
        store::slot_delete(hold);
        return 0;
    }
    return store::commit_hold_file(hold, destination);
}

} // namespace qv::installer::tasks
