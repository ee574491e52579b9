#include "store/text_store.h"

#include <algorithm>
#include <cstring>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/user_interface.h"

namespace qv::installer::store {

store_state text_store;

namespace {

constexpr std::uint32_t page_bytes = 16384;
constexpr std::uint32_t frame_bytes = 65536;
// A backward view puts its position in the last page of the frame.
constexpr std::int64_t backward_reach = 49152;
constexpr std::int64_t range_limit = 32768;
constexpr std::uint32_t scan_bytes = 32768;
constexpr std::uint32_t scan_step = 32767;

constexpr int message_store_full = 133;
constexpr std::uint8_t widest_window = 78;
constexpr std::uint8_t tallest_window = 21;
constexpr char overflow_banner[] = "** OVERFLOW **";
constexpr std::uint32_t banner_bytes = sizeof overflow_banner - 1;
constexpr std::uint32_t text_offset = 4; // separator and three header bytes

bool in_store(store_pos p) {
    return p >= 1 && p <= text_store.store_limit;
}

bool allowed(store_pos p) {
    return !text_store.checks_on || in_store(p);
}

// Checks on: the whole range first ... first + count - 1 inside the store.
bool range_allowed(store_pos first, std::int64_t count) {
    if (!text_store.checks_on) return true;
    return in_store(first) &&
           static_cast<std::int64_t>(first) + count - 1 <= text_store.store_limit;
}

std::int32_t page_of(std::int64_t p) {
    std::int64_t page = p / page_bytes;
    if (p < 0 && page * page_bytes != p) --page;
    return static_cast<std::int32_t>(page);
}

std::uint32_t frame_linear() {
    return platform::linear_address(text_store.ems_frame_segment, 0);
}

void map_from_page(std::int32_t first_page) {
    if (first_page == text_store.mapped_page) return;
    for (int physical = 0; physical < platform::ems_physical_pages; ++physical) {
        std::int32_t logical = first_page + physical;
        if (logical >= 0) platform::ems_map(text_store.ems_handle, logical, physical);
    }
    text_store.mapped_page = first_page;
    text_store.mapped_base = static_cast<std::int64_t>(first_page) * page_bytes;
}

// Linear address of p once the frame shows the mapped window.
std::uint32_t frame_address(std::int64_t p) {
    auto offset = static_cast<std::uint32_t>((p - text_store.mapped_base) % frame_bytes);
    return frame_linear() + offset;
}

// The linear address of p in a view that reaches at least 48 KB above p. A conventional
// position is its own linear address and the memory above it is contiguous.
std::uint32_t forward_view(store_pos p) {
    if (!text_store.in_expanded_memory) return p;
    map_from_page(page_of(p));
    return frame_address(p);
}

// The same for the 48 KB below p.
std::uint32_t backward_view(store_pos p) {
    if (!text_store.in_expanded_memory) return p;
    map_from_page(page_of(static_cast<std::int64_t>(p) - backward_reach));
    return frame_address(p);
}

// The part of the positions first ... end - 1 that byte access reaches: with checks on, those
// inside 1 ... store_limit (an empty part when none is).
struct position_span {
    store_pos first;
    store_pos end;
};

position_span reached_span(store_pos first, store_pos end) {
    if (!text_store.checks_on) return {first, end};
    const store_pos low = std::max<store_pos>(first, 1);
    const store_pos high = std::min<store_pos>(end, text_store.store_limit + 1);
    if (low >= high) return {first, first};
    return {low, high};
}

// The positions first ... end - 1 piece by piece, each piece shown contiguously by the view
// that a byte access at its first position maps: a conventional position is its own linear
// address; an expanded piece stays inside one 16 KB page, which a byte access maps when it
// first reaches the page, so the pages are mapped in the same order. `visit(p, linear, n)`
// gives false to stop.
template <typename Visit> void for_each_piece(store_pos first, store_pos end, Visit visit) {
    while (first < end) {
        std::uint32_t n = end - first;
        if (text_store.in_expanded_memory) n = std::min(n, page_bytes - first % page_bytes);
        if (!visit(first, forward_view(first), n)) return;
        first += n;
    }
}

// One chunk of a move, inside one 16 KB page on either side. A page of the frame with nothing
// mapped behind it is a single scratch byte, so such a chunk goes byte by byte.
void move_chunk(std::uint32_t dest, std::uint32_t source, std::uint32_t n, bool descending) {
    if (platform::mem_contiguous_bytes(source) >= n && platform::mem_contiguous_bytes(dest) >= n) {
        std::memmove(platform::mem_ptr(dest), platform::mem_ptr(source), n);
        return;
    }
    if (descending) {
        for (std::uint32_t i = n; i-- > 0;)
            platform::mem_put(dest + i, platform::mem_get(source + i));
    } else {
        for (std::uint32_t i = 0; i < n; ++i)
            platform::mem_put(dest + i, platform::mem_get(source + i));
    }
}

// Expanded placement: the source's page in physical page 0, the destination's in physical
// page 1 unless it is the same page.
void move_chunk_expanded(store_pos dest, store_pos source, std::uint32_t n, bool descending) {
    std::uint32_t source_page = source / page_bytes;
    std::uint32_t dest_page = dest / page_bytes;
    platform::ems_map(text_store.ems_handle, static_cast<int>(source_page), 0);
    std::uint32_t source_linear = frame_linear() + source % page_bytes;
    std::uint32_t dest_linear = frame_linear() + dest % page_bytes;
    if (dest_page != source_page) {
        platform::ems_map(text_store.ems_handle, static_cast<int>(dest_page), 1);
        dest_linear += page_bytes;
    }
    move_chunk(dest_linear, source_linear, n, descending);
}

// First NUL among the scan_bytes positions above p, in the forward view of p.
bool scan_up(store_pos p, store_pos& found) {
    std::uint32_t linear = forward_view(p) + 1;
    store_pos q = p + 1;
    std::uint32_t left = scan_bytes;
    while (left != 0) {
        std::uint32_t n = std::min(platform::mem_contiguous_bytes(linear), left);
        const std::uint8_t* piece = platform::mem_ptr(linear);
        if (const void* nul = std::memchr(piece, 0, n)) {
            found = q + static_cast<store_pos>(static_cast<const std::uint8_t*>(nul) - piece);
            return true;
        }
        linear += n;
        q += n;
        left -= n;
    }
    return false;
}

// First NUL among the scan_bytes positions below p, in the backward view of p.
bool scan_down(store_pos p, store_pos& found) {
    std::uint32_t linear = backward_view(p);
    for (std::uint32_t k = 1; k <= scan_bytes; ++k) {
        if (platform::mem_get(linear - k) == 0) {
            found = p - k;
            return true;
        }
    }
    return false;
}

std::uint32_t text_length(const std::uint8_t* s) {
    return static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(s)));
}

// Mends the damaged window at p in the store; false when that emptied the store.
bool repair_window(store_pos p) {
    if (!text_store.damaged) {
        ui_beep_times(3);
        text_store.damaged = true;
    }
    formats::window_range range{text_store.store_start, text_store.store_end,
                                text_store.store_limit};
    const store_pos repaired = formats::repair_window(store_window_bytes(), range, p);
    text_store.store_end = range.end;
    if (repaired == 0) {
        make_empty_window();
        return false;
    }
    // One reload shows the repaired window; a load inside a repair does not repair again.
    if (text_store.load_depth == 1)
        load_window(repaired);
    else
        make_empty_window();
    return true;
}

int load_window_at(store_pos p) {
    if (p == 0 || p == text_store.store_end) return 0;
    std::uint8_t* edit = buffers.edit_buffer;
    std::uint32_t len = store_next_window(p) - p;
    bool overflow = len > buffers.edit_size;
    // The layout keeps edit_size at 32 or more, so the header, banner and some text fit.
    if (overflow) len = buffers.edit_size - banner_bytes;
    if (!store_read(p, p + len, edit)) return 0;
    if (overflow) {
        std::memmove(edit + text_offset + banner_bytes, edit + text_offset,
                     len - text_offset - banner_bytes);
        std::memcpy(edit + text_offset, overflow_banner, banner_bytes);
    }
    buffers.edit_end = edit + len;
    *buffers.edit_end = 0;

    bool header_valid = edit[0] == 0 && edit[1] != 0 && edit[2] != 0 && edit[3] != 0;
    if (!header_valid && !repair_window(p)) return 0;

    // The box with its frame must fit the 80 x 23 cells of the work area.
    edit[1] = std::clamp<std::uint8_t>(edit[1], 1, widest_window);
    edit[2] = std::clamp<std::uint8_t>(edit[2], 1, tallest_window);
    return overflow ? 0 : 1;
}

} // namespace

void store_reset() {
    text_store = store_state{};
}

void store_checks(bool on) {
    text_store.checks_on = on;
}

void store_get_bytes(store_pos p, std::uint8_t* dest, std::uint32_t count) {
    const store_pos end = p + count;
    const position_span reached = reached_span(p, end);
    std::memset(dest, 0, reached.first - p);
    for_each_piece(reached.first, reached.end,
                   [&](store_pos q, std::uint32_t linear, std::uint32_t n) {
                       platform::mem_read(linear, dest + (q - p), n);
                       return true;
                   });
    std::memset(dest + (reached.end - p), 0, end - reached.end);
}

void store_put_bytes(store_pos p, const std::uint8_t* source, std::uint32_t count) {
    const position_span reached = reached_span(p, p + count);
    for_each_piece(reached.first, reached.end,
                   [&](store_pos q, std::uint32_t linear, std::uint32_t n) {
                       platform::mem_write(linear, source + (q - p), n);
                       return true;
                   });
}

store_pos store_find_byte(store_pos p, store_pos end, std::uint8_t value) {
    if (p >= end) return end;
    // Positions byte access does not reach read 0: position 0 below the part it reaches, every
    // one above it.
    const position_span reached = reached_span(p, end);
    if (reached.first == reached.end) return value == 0 ? p : end;
    if (value == 0 && reached.first != p) return p;
    bool hit = false;
    store_pos found = 0;
    for_each_piece(reached.first, reached.end,
                   [&](store_pos q, std::uint32_t linear, std::uint32_t n) {
                       const std::uint32_t at = platform::mem_find(linear, n, value);
                       if (at == n) return true;
                       hit = true;
                       found = q + at;
                       return false;
                   });
    if (hit) return found;
    return value == 0 && reached.end != end ? reached.end : end;
}

std::uint8_t store_get_byte(store_pos p) {
    if (!allowed(p)) return 0;
    return platform::mem_get(forward_view(p));
}

void store_put_byte(store_pos p, std::uint8_t b) {
    if (!allowed(p)) return;
    platform::mem_put(forward_view(p), b);
}

formats::window_bytes store_window_bytes() {
    return formats::window_bytes{
        nullptr, [](void*, std::uint32_t p) { return store_get_byte(p); },
        [](void*, std::uint32_t p, std::uint8_t b) { store_put_byte(p, b); },
        [](void*, std::uint32_t p, std::uint32_t end) { return store_find_byte(p, end, 0); }};
}

// The count is taken whole, not modulo 65536: a reversed range or one of 64 KB and more is
// refused rather than copied short into a near buffer.
int store_read(store_pos first, store_pos last, std::uint8_t* dest) {
    if (dest == nullptr) return 0;
    if (text_store.checks_on && (!in_store(first) || !in_store(last))) return 0;
    std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    if (count < 0 || count >= range_limit) return 0;
    platform::mem_read(forward_view(first), dest, static_cast<std::uint32_t>(count));
    return 1;
}

int store_write(const std::uint8_t* first, const std::uint8_t* last, store_pos p) {
    if (first == nullptr || last == nullptr) return 0;
    std::int64_t count = last - first + 1;
    if (count <= 0 || count > range_limit) return 0;
    if (!range_allowed(p, count)) return 0;
    platform::mem_write(forward_view(p), first, static_cast<std::uint32_t>(count));
    return 1;
}

int store_move(store_pos first, store_pos last, store_pos dest) {
    auto count = static_cast<std::int32_t>(last - first + 1);
    if (count <= 0) return 0;
    if (text_store.checks_on &&
        (!in_store(first) || !in_store(last) || !range_allowed(dest, count)))
        return 0;

    bool descending = first < dest && dest <= last;
    store_pos source = descending ? last : first;
    store_pos target = descending ? dest + static_cast<store_pos>(count) - 1 : dest;
    bool expanded = text_store.in_expanded_memory;
    // The chunks map pages of their own; the remembered window no longer holds.
    if (expanded) text_store.mapped_page = store_no_page;

    auto remaining = static_cast<std::uint32_t>(count);
    while (remaining != 0) {
        std::uint32_t u = source % page_bytes;
        std::uint32_t v = target % page_bytes;
        std::uint32_t n;
        store_pos chunk_source;
        store_pos chunk_target;
        if (descending) {
            n = std::min({u + 1, v + 1, remaining});
            chunk_source = source - n + 1;
            chunk_target = target - n + 1;
            source -= n;
            target -= n;
        } else {
            n = std::min({page_bytes - u, page_bytes - v, remaining});
            chunk_source = source;
            chunk_target = target;
            source += n;
            target += n;
        }
        if (expanded)
            move_chunk_expanded(chunk_target, chunk_source, n, descending);
        else
            move_chunk(chunk_target, chunk_source, n, descending);
        remaining -= n;
    }
    if (expanded) store_map_reset();
    return 1;
}

store_pos store_next_window(store_pos p) {
    if (p == text_store.store_end) return text_store.store_end;
    if (p == 0) return text_store.store_start;
    store_pos found = 0;
    while (!scan_up(p, found)) p += scan_step;
    return found;
}

store_pos store_prev_window(store_pos p) {
    if (p == 0 || p <= text_store.store_start) return 0;
    store_pos found = 0;
    while (!scan_down(p, found)) p -= scan_step;
    return found;
}

int store_has_room(std::uint32_t n) {
    std::int64_t free = static_cast<std::int64_t>(text_store.store_limit) - text_store.store_end;
    if (free > static_cast<std::int64_t>(n) + 5) return 1;
    return ui_show_message(message_store_full);
}

int store_append_window() {
    std::uint8_t* edit = buffers.edit_buffer;
    std::uint32_t len = text_length(edit + 1) + 1;
    if (!store_has_room(len)) return 0;
    // The window's separator takes the place of the old terminating NUL and the window's own
    // final NUL becomes the new one. An edit buffer above 32 KB goes in more than one write.
    for (std::uint32_t done = 0; done <= len;) {
        std::uint32_t n = std::min<std::uint32_t>(len + 1 - done, range_limit);
        if (!store_write(edit + done, edit + done + n - 1, text_store.store_end + done)) {
            // The old end stays the end: its NUL may be overwritten by the window's separator,
            // which is a NUL too.
            return 0;
        }
        done += n;
    }
    text_store.store_end += len;
    go_to_last_window();
    buffers.edit_end = edit + 1 + text_length(edit + 1);
    return 1;
}

void go_to_last_window() {
    text_store.current_window = store_prev_window(text_store.store_end);
    text_store.window_number = text_store.current_window != 0 ? 1 : 0;
    load_window(text_store.current_window);
}

void store_truncate(store_pos end) {
    store_put_byte(end, 0);
    text_store.store_end = end;
    go_to_last_window();
}

int load_window(store_pos p) {
    ++text_store.load_depth;
    int result = load_window_at(p);
    --text_store.load_depth;
    return result;
}

void make_empty_window() {
    std::uint8_t* edit = buffers.edit_buffer;
    edit[0] = 0;
    edit[1] = static_cast<std::uint8_t>(local_word(local_window_width) & 0xFF);
    edit[2] = static_cast<std::uint8_t>(local_word(local_window_height) & 0xFF);
    edit[3] = formats::new_window_flags;
    edit[4] = 0;
    buffers.edit_end = edit + 4;
}

int load_current_window() {
    return load_window(text_store.current_window);
}

int edit_from_message() {
    const std::uint8_t* message = buffers.message_buffer + 1;
    // A window in the store has no 0 among its width, height and flags: every NUL there is a
    // separator. A message with one is not made a window.
    constexpr std::size_t header_bytes = formats::window_text_at - 1;
    if (std::find(message, message + header_bytes, 0) != message + header_bytes) return 0;
    // A failed fetch may have left the buffer without a NUL: the count stops at its end.
    const void* nul =
        std::memchr(message + header_bytes, 0, buffers.message_size - 1u - header_bytes);
    if (nul == nullptr) return 0;
    const auto len = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - message);
    if (len >= buffers.edit_size) return 0;
    std::uint8_t* edit = buffers.edit_buffer;
    std::memmove(edit + 1, message, len + 1);
    edit[0] = 0;
    buffers.edit_end = edit + 1 + len;
    return 1;
}

void store_map(store_pos p) {
    if (!text_store.in_expanded_memory) return;
    map_from_page(page_of(p));
}

void store_map_reset() {
    text_store.mapped_page = store_no_page;
    store_map(0);
}

std::uint32_t store_frame_linear(store_pos p) {
    store_map(p);
    return frame_address(p);
}

} // namespace qv::installer::store
