// Any bytes as a PX file: read into the text store, then, when read, written back as a PX file
// and read again. The first byte chooses the store's placement and a small store. No crash, the
// store sound after every read, the notes loadable as window-data, and the round trip giving
// the same windows where no attribute-escape byte (which the writer drops) was read; the shared
// reader over memory, fed in two blocks cut anywhere, making the same window data as the store's
// read; abort() otherwise.
#include "formats/px_format.h"
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "platform/dos.h"
#include "program_end.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/text_store.h"
#include "tasks/px_file.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::startup;
using namespace qv::installer::tasks;

namespace {

namespace fs = std::filesystem;

const qv::test::temp_dir drive("qv-fuzz-px-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

bool set_up() {
    if (drive_root.empty()) return false;
    static qv::test::catch_program_end catcher(program_end_hook);
    std::ofstream(drive_root / "MENU.WD", std::ios::binary) << qv::test::minimal_message_file();
    return true;
}

std::string store_bytes() {
    std::string bytes;
    for (store_pos p = text_store.store_start; p <= text_store.store_end; ++p)
        bytes += static_cast<char>(store_get_byte(p));
    return bytes;
}

// One NUL at each end, windows with nonzero headers and no NUL inside them, and room left for
// the data to load back as a window-data file.
void check_store_sound() {
    const store_state& s = text_store;
    if (s.store_start > s.store_end || s.store_end + 1 >= s.store_limit) std::abort();
    if (store_get_byte(s.store_start) != 0 || store_get_byte(s.store_end) != 0) std::abort();
    for (store_pos p = store_next_window(0); p < s.store_end; p = store_next_window(p)) {
        if (p + 3 >= s.store_end) std::abort();
        for (store_pos q = p + 1; q <= p + 3; ++q)
            if (store_get_byte(q) == 0) std::abort();
    }
    if (s.store_end != s.store_start && s.current_window != store_prev_window(s.store_end))
        std::abort();
}

struct collected {
    std::vector<std::uint8_t> bytes;
};

void collect(void* context, std::uint32_t at, std::uint8_t b) {
    std::vector<std::uint8_t>& bytes = static_cast<collected*>(context)->bytes;
    if (bytes.size() <= at) bytes.resize(at + 1);
    bytes[at] = b;
}

// The window data the shared reader makes of the file over memory, cut into two blocks at
// `cut`; empty when they overran the capacity.
std::string read_in_memory(const std::uint8_t* file, std::size_t size, std::size_t cut,
                           std::uint32_t capacity) {
    collected out;
    const qv::formats::px_sink sink{&out, collect};
    qv::formats::px_reader reader = qv::formats::px_reader_start(capacity);
    cut = std::min(cut, size);
    qv::formats::px_read_bytes(reader, file, cut, sink);
    qv::formats::px_read_bytes(reader, file + cut, size - cut, sink);
    const std::uint32_t length = qv::formats::px_read_end(reader, sink);
    if (length == 0) return "";
    if (length != out.bytes.size()) std::abort();
    return std::string(out.bytes.begin(), out.bytes.end());
}

file_slot slot_named(const char* name) {
    file_slot slot{};
    set_slot_path(slot, name, ".PX");
    return slot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    const bool ems = (data[0] & 1) != 0;
    const bool small_store = (data[0] & 2) != 0;
    std::ofstream(drive_root / "IN.PX", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    qv::test::reset_installer_on_drive(drive_root, "", ems ? 8 : 0);
    try {
        lay_out_memory();
    } catch (const qv::test::program_ended&) {
        std::abort();
    }
    if (small_store) text_store.store_limit = text_store.store_start + 200;

    try {
        file_slot in = slot_named("IN");
        const std::uint32_t capacity = text_store.store_limit - text_store.store_start;
        int read = read_px_file(in);
        check_store_sound();
        const std::string in_memory =
            read_in_memory(data + 1, size - 1, (size - 1) / 2 + data[0], capacity);
        if (read == 0) {
            if (text_store.store_end != text_store.store_start || !in_memory.empty()) std::abort();
            return 0;
        }
        const std::string first = store_bytes();
        if (in_memory != first) std::abort();
        if (write_px_file(slot_named("OUT")) != 1) std::abort();
        file_slot out = slot_named("OUT");
        if (read_px_file(out) != 1) std::abort();
        check_store_sound();
        if (first.find('\2') == std::string::npos && store_bytes() != first) std::abort();
    } catch (const qv::test::program_ended&) {
        std::abort();
    }
    return 0;
}
