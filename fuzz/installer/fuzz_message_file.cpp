// Any bytes as MENU.WD (after a first byte for the store's placement and two for a message
// number): start-up reads its resident messages and checks its generation, then messages are
// fetched, the file closed and fetched from again. A fatal stop is a fine answer; a crash, a
// write behind the message buffer or a fetched record without its closing NUL is not.
#include "installer_fixture.h"
#include "platform/dos.h"
#include "program_end.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/text_store.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::startup;

namespace {

namespace fs = std::filesystem;

// A drive in memory for the whole run, removed at its end.
const qv::test::temp_dir drive("qv-fuzz-menu-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

bool set_up() {
    if (drive_root.empty()) return false;
    static qv::test::catch_program_end catcher(program_end_hook);
    return true;
}

constexpr std::uint8_t guard = 0xA5;

void fetch(int n) {
    std::uint8_t* const buffer = buffers.message_buffer;
    const std::uint16_t size = buffers.message_size;
    buffer[size] = guard;
    const std::uint8_t* record = get_message(n);
    if (buffer[size] != guard) std::abort();
    if (record == buffer) {
        // A record fetched from the file ends within the buffer, its header bytes whole.
        if (n >= 15 && std::memchr(buffer + 1, 0, size - 1) == nullptr) std::abort();
        if (n >= 15 && (buffer[1] == 0 || buffer[2] == 0 || buffer[3] == 0)) std::abort();
    } else if (std::strcmp(reinterpret_cast<const char*>(record + 4), message_fallback_text) != 0) {
        std::abort();
    }
    if (message_file.busy) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size < 3) return 0;
    const bool ems = (data[0] & 1) != 0;
    const auto chosen = static_cast<std::int16_t>(data[1] | (data[2] << 8));
    std::ofstream(drive_root / "MENU.WD", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));

    qv::test::reset_installer_on_drive(drive_root, "", ems ? 8 : 0);
    try {
        lay_out_memory();
        check_message_file_version();
    } catch (const qv::test::program_ended& end) {
        if (end.exit_code != 1) std::abort();
    }
    if (!message_file.loaded) return 0;
    for (int n : {static_cast<int>(chosen), 0, 3, 14, 15, 39, 149, 350, -1, 32767}) fetch(n);
    close_message_file();
    fetch(chosen);
    fetch(200);
    return 0;
}
