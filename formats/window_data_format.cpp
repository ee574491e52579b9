#include "formats/window_data_format.h"

#include <cstring>

namespace qv::formats {

namespace {

std::uint8_t get_in_memory(void* context, std::uint32_t p) {
    return static_cast<std::uint8_t*>(context)[p];
}

void put_in_memory(void* context, std::uint32_t p, std::uint8_t b) {
    static_cast<std::uint8_t*>(context)[p] = b;
}

std::uint32_t find_nul_in_memory(void* context, std::uint32_t p, std::uint32_t end) {
    const std::uint8_t* from = static_cast<const std::uint8_t*>(context) + p;
    const void* nul = std::memchr(from, 0, end - p);
    if (nul == nullptr) return end;
    return p + static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - from);
}

std::uint8_t get(const window_bytes& bytes, std::uint32_t p) {
    return bytes.get(bytes.context, p);
}

void put(const window_bytes& bytes, std::uint32_t p, std::uint8_t b) {
    bytes.put(bytes.context, p, b);
}

} // namespace

window_bytes window_bytes_in(std::uint8_t* data) {
    return window_bytes{data, get_in_memory, put_in_memory, find_nul_in_memory};
}

bool settings_name_fits(const char* name) {
    return strnlen(name, settings_name_longest + 1) <= settings_name_longest;
}

bool window_data_fits(std::uint32_t count, std::uint32_t capacity) {
    return count < capacity;
}

std::uint32_t window_data_bytes(std::uint32_t file_bytes) {
    if (file_bytes < window_file_header_bytes) return 0;
    // A file cut after its header still names its settings: it holds no window.
    if (file_bytes == window_file_header_bytes) return 1;
    return file_bytes - static_cast<std::uint32_t>(window_file_header_bytes);
}

bool window_header_valid(const window_bytes& bytes, std::uint32_t p) {
    return get(bytes, p) == 0 && get(bytes, p + window_width_at) != 0 &&
           get(bytes, p + window_height_at) != 0 && get(bytes, p + window_flags_at) != 0;
}

bool mend_nul(const window_bytes& bytes, std::uint32_t p) {
    if (get(bytes, p) == 0) return false;
    put(bytes, p, 0);
    return true;
}

bool mend_data_ends(const window_bytes& bytes, std::uint32_t first, std::uint32_t last) {
    const bool last_mended = mend_nul(bytes, last);
    const bool first_mended = mend_nul(bytes, first);
    return last_mended || first_mended;
}

std::uint32_t next_window(const window_bytes& bytes, const window_range& range, std::uint32_t p) {
    if (p == range.end) return range.end;
    if (p == 0) return range.start;
    std::uint32_t q = p + 1;
    if (q >= range.end) return q;
    if (bytes.find_nul != nullptr) return bytes.find_nul(bytes.context, q, range.end);
    while (q < range.end && get(bytes, q) != 0) ++q;
    return q;
}

std::uint32_t repair_window(const window_bytes& bytes, window_range& range, std::uint32_t p) {
    // Room for a separator and a header before the terminating NUL.
    if (static_cast<std::int64_t>(range.end) - p < static_cast<std::int64_t>(window_header_bytes)) {
        std::int64_t back = static_cast<std::int64_t>(range.end) - window_header_bytes;
        if (back < range.start || range.end > range.limit) {
            range.end = range.start;
            back = range.start;
        }
        p = static_cast<std::uint32_t>(back);
    }
    if (range.start == range.end) return 0;
    put(bytes, range.start, 0);
    put(bytes, range.end, 0);

    // The new separator goes on the first NUL of the run that holds p. A p that is not a NUL
    // stays where it is: one byte higher the header could cover the terminating NUL.
    const std::uint32_t from = p;
    while (get(bytes, p) == 0 && p > range.start) --p;
    if (p != from && get(bytes, p) != 0) ++p;

    put(bytes, p, 0);
    put(bytes, p + window_width_at, repair_width);
    put(bytes, p + window_height_at, repair_height);
    put(bytes, p + window_flags_at, new_window_flags);
    for (std::uint32_t q = p + window_text_at; q < range.end && get(bytes, q) == 0; ++q)
        put(bytes, q, repair_fill);
    return p;
}

bool mend_window_range(const window_bytes& bytes, window_range& range) {
    bool mended = false;
    if (range.end < range.start) {
        range.end = range.start;
        mended = true;
    }
    if (range.end > range.limit) {
        range.end = range.limit;
        mended = true;
    }
    // The walk stops at the terminating NUL; data without one would be searched past their end.
    if (mend_nul(bytes, range.start)) mended = true;
    if (mend_nul(bytes, range.end)) mended = true;
    return mended;
}

int repair_windows(const window_bytes& bytes, window_range& range,
                   const window_repairer* repairer) {
    // The final NUL opens no window and is never repaired. A repair at the very end puts its
    // separator 4 bytes before the end, which may lie inside the header of the window before;
    // a second walk mends that one with an ordinary repair, which breaks no other.
    int repairs = 0;
    for (int walk = 0; walk < 2; ++walk) {
        bool mended = false;
        for (std::uint32_t p = next_window(bytes, range, 0); p < range.end;
             p = next_window(bytes, range, p)) {
            if (window_header_valid(bytes, p)) continue;
            if (repairer != nullptr)
                repairer->repair(repairer->context, range, p);
            else
                repair_window(bytes, range, p);
            mended = true;
            ++repairs;
        }
        if (!mended) break;
    }
    return repairs;
}

bool check_window_data(const window_bytes& bytes, window_range& range) {
    const bool range_mended = mend_window_range(bytes, range);
    return repair_windows(bytes, range, nullptr) != 0 || range_mended;
}

} // namespace qv::formats
