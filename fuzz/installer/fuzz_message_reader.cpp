// Any bytes as a message file, read by the store's message reader directly (the virtual PC is
// built once, no start-up runs): the first byte chooses the size of the buffer a record is
// fetched into, the next two a message number. The index entry of each number fetched is read
// and its record fetched; a record fetched ends with a NUL inside the buffer and nothing behind
// the buffer is touched; the check of the resident messages' lengths names one of them or none.
// abort() otherwise.
#include "formats/message_file_format.h"
#include "hostdos/dos_files.h"
#include "installer_fixture.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace qv::installer::store;

namespace {

namespace fs = std::filesystem;

// A drive in memory for the whole run, removed at its end.
const qv::test::temp_dir drive("qv-fuzz-messages-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

bool set_up() {
    if (drive_root.empty()) return false;
    qv::test::reset_installer_on_drive(drive_root);
    return true;
}

constexpr std::uint8_t guard = 0xA5;

void fetch(file_slot& slot, int n, std::size_t buffer_bytes) {
    std::vector<std::uint8_t> buffer(buffer_bytes + 1, 0xEE);
    buffer[buffer_bytes] = guard;
    const read_result result = read_message(slot, n, buffer.data(), buffer.data() + buffer_bytes);
    if (buffer[buffer_bytes] != guard) std::abort();
    if (result == read_result::fetched &&
        std::memchr(buffer.data() + 1, 0, buffer_bytes - 1) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size < 3) return 0;
    const std::size_t buffer_bytes = 2 + static_cast<std::size_t>(data[0]) * 16;
    const int chosen = (data[1] | (data[2] << 8)) & 0x7FFF;
    const std::uint8_t* file = data + 3;
    const std::size_t file_size = size - 3;
    std::ofstream(drive_root / "FUZZ.WD", std::ios::binary)
        .write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(file_size));

    qv::hostdos::dos_files_reset();
    file_slot slot{};
    set_slot_path(slot, "FUZZ", ".WD");
    for (int n : {chosen, 0, 14, 15, 39, 350, qv::formats::message_number_max}) {
        message_offset(n, slot);
        fetch(slot, n, buffer_bytes);
        fetch(slot, n, qv::formats::message_buffer_minimum);
    }
    slot_close(slot);

    const int too_long = resident_message_too_long(file, file_size, buffer_bytes);
    if (too_long < -1 || too_long >= qv::formats::resident_message_count) std::abort();
    return 0;
}
