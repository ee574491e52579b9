// Any bytes as a PX file, read by the shared reader over memory: the first byte chooses a small
// or the full store and where the file is cut into three blocks. The reader fed in blocks makes
// the same window data as the whole-file read; what it makes is sound window data that needs no
// repair and stays below the capacity; and every window written back as a PX note reads back to
// the same data where no attribute-escape byte (which the writer drops) was read. abort()
// otherwise.
#include "formats/px_format.h"
#include "formats/window_data_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qv::formats;

namespace {

struct collected {
    std::vector<std::uint8_t> bytes;
};

void collect(void* context, std::uint32_t at, std::uint8_t b) {
    std::vector<std::uint8_t>& bytes = static_cast<collected*>(context)->bytes;
    if (bytes.size() <= at) bytes.resize(at + 1);
    bytes[at] = b;
}

// The file's window data through the block reader, cut at `first` and `second`; empty when
// they overran the capacity.
std::vector<std::uint8_t> read_in_blocks(const std::uint8_t* file, std::size_t size,
                                         std::size_t first, std::size_t second,
                                         std::uint32_t capacity) {
    collected out;
    const px_sink sink{&out, collect};
    px_reader reader = px_reader_start(capacity);
    first = std::min(first, size);
    second = std::clamp(second, first, size);
    px_read_bytes(reader, file, first, sink);
    px_read_bytes(reader, file + first, second - first, sink);
    px_read_bytes(reader, file + second, size - second, sink);
    const std::uint32_t length = px_read_end(reader, sink);
    if (length == 0) return {};
    if (length != out.bytes.size()) std::abort();
    return out.bytes;
}

// Window data needing no repair: NULs at both ends and a valid header on every window. They lie
// from offset 1 on in the buffer checked, as position 0 is no position to the format's walks.
void check_sound(const std::vector<std::uint8_t>& data, std::uint32_t capacity) {
    if (data.empty() || data.front() != 0 || data.back() != 0) std::abort();
    if (data.size() >= capacity) std::abort();
    std::vector<std::uint8_t> buffer(1 + capacity);
    std::copy(data.begin(), data.end(), buffer.begin() + 1);
    const window_bytes bytes = window_bytes_in(buffer.data());
    window_range range{1, static_cast<std::uint32_t>(data.size()), capacity};
    if (check_window_data(bytes, range)) std::abort();
}

// The window data written as a PX file: the front, then each window's note.
std::vector<std::uint8_t> write_px(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> file(px_front_bytes);
    px_format_front(file.data());
    for (std::size_t p = 0; p + 1 < data.size();) {
        const std::size_t text_end =
            std::find(data.begin() + static_cast<std::ptrdiff_t>(p + window_header_bytes),
                      data.end(), 0) -
            data.begin();
        std::vector<std::uint8_t> note(px_note_bytes_most(text_end - p - window_header_bytes));
        note.resize(px_format_note(data.data() + p, note.data()));
        file.insert(file.end(), note.begin(), note.end());
        p = text_end;
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t capacity = (data[0] & 1) != 0 ? 200 : store_capacity;
    const std::uint8_t* file = data + 1;
    const std::size_t file_size = size - 1;

    std::vector<std::uint8_t> whole(capacity);
    const std::uint32_t length = px_read_buffer(file, file_size, whole.data(), capacity);
    whole.resize(length);
    const std::size_t first = file_size * (data[0] >> 4) / 16;
    const std::size_t second = first + (file_size - first) * ((data[0] >> 1) & 7) / 8;
    if (read_in_blocks(file, file_size, first, second, capacity) != whole) std::abort();
    if (length == 0) return 0;
    check_sound(whole, capacity);

    const std::vector<std::uint8_t> written = write_px(whole);
    std::vector<std::uint8_t> again(store_capacity);
    const std::uint32_t again_length =
        px_read_buffer(written.data(), written.size(), again.data(), store_capacity);
    again.resize(again_length);
    if (std::find(whole.begin(), whole.end(), text_attribute_escape) == whole.end() &&
        again != whole)
        std::abort();
    return 0;
}
