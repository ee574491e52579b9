// Any bytes as a window-data file, checked and repaired as a load does it, over memory: the
// first byte chooses a small or the full store. Afterwards the data lie within the store with
// NULs at both ends and a valid header on every window, a second check finds nothing to mend and
// changes no byte, and a check that finds each separator byte by byte instead of searching for
// it makes the same data. abort() otherwise.
#include "formats/window_data_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qv::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t capacity = (data[0] & 1) != 0 ? 200 : store_capacity;
    const std::uint8_t* file = data + 1;
    const auto file_size = static_cast<std::uint32_t>(std::min<std::size_t>(size - 1, 1u << 20));

    // The header's name, read as the installer reads it: at most nine bytes.
    char name[window_file_header_bytes + 1] = {};
    std::memcpy(name, file, std::min<std::size_t>(file_size, window_file_header_bytes));
    settings_name_fits(name);

    const std::uint32_t count = window_data_bytes(file_size);
    if (count == 0 || !window_data_fits(count, capacity)) return 0;
    // The data lie from offset 1 on, as position 0 is no position to the format's walks.
    std::vector<std::uint8_t> store(1 + capacity, 0xEE);
    if (file_size > window_file_header_bytes)
        std::memcpy(store.data() + 1, file + window_file_header_bytes, count);
    else
        store[1] = 0;
    std::vector<std::uint8_t> byte_by_byte = store;
    const window_bytes bytes = window_bytes_in(store.data());
    window_range range{1, count, capacity};
    mend_data_ends(bytes, range.start, range.end);
    check_window_data(bytes, range);

    window_bytes unsearched = window_bytes_in(byte_by_byte.data());
    unsearched.find_nul = nullptr;
    window_range unsearched_range{1, count, capacity};
    mend_data_ends(unsearched, unsearched_range.start, unsearched_range.end);
    check_window_data(unsearched, unsearched_range);
    if (byte_by_byte != store || unsearched_range.end != range.end) std::abort();

    if (range.start != 1 || range.start > range.end || range.end > range.limit) std::abort();
    if (store[range.start] != 0 || store[range.end] != 0) std::abort();
    for (std::uint32_t p = next_window(bytes, range, 0); p < range.end;
         p = next_window(bytes, range, p)) {
        if (!window_header_valid(bytes, p) || p + 3 >= range.end) std::abort();
    }
    const std::vector<std::uint8_t> checked = store;
    window_range again = range;
    if (check_window_data(bytes, again)) std::abort();
    if (store != checked || again.start != range.start || again.end != range.end) std::abort();
    return 0;
}
