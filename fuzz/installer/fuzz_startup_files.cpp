// Any bytes as MENU.WD, GLOBAL.GA, SCREEN and NORM.LA: the first byte chooses expanded memory
// (bit 0) and a monochrome display (bit 1), the rest is split at "#FILE#" into the four files in
// that order; a file without a part of its own is missing, an empty part is an empty file.
// Start-up reads the settings, lays out memory with the resident messages, loads a colour set
// and the local settings, and a later step reads GLOBAL.GA again. A fatal stop is a fine answer;
// a crash, a broken store or buffers that move after start-up are not.
#include "formats/window_data_format.h"
#include "installer_fixture.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "program_end.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;

namespace {

namespace fs = std::filesystem;

// A drive in memory for the whole run, removed at its end.
const qv::test::temp_dir drive("qv-fuzz-start-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

bool set_up() {
    if (drive_root.empty()) return false;
    static qv::test::catch_program_end catcher(program_end_hook);
    return true;
}

void reset_all(bool ems) {
    qv::test::reset_installer_on_drive(drive_root, "", ems ? 8 : 0);
    set_settings_name(qv::formats::default_settings_name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    bool ems = (data[0] & 1) != 0;
    bool mono = (data[0] & 2) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    bool more = true;
    for (const char* name : {"MENU.WD", "GLOBAL.GA", "SCREEN", "NORM.LA"}) {
        std::error_code error;
        fs::remove(drive_root / name, error);
        if (!more) continue;
        std::size_t end = rest.find("#FILE#");
        std::string_view part = rest.substr(0, end);
        std::ofstream(drive_root / name, std::ios::binary)
            .write(part.data(), static_cast<std::streamsize>(part.size()));
        more = end != std::string_view::npos;
        rest = more ? rest.substr(end + 6) : std::string_view{};
    }

    reset_all(ems);
    colour_sets.colour_display = !mono;
    try {
        load_global_settings();
        lay_out_memory();
    } catch (const qv::test::program_ended& end) {
        if (end.exit_code != 1) std::abort();
        return 0;
    }
    if (text_store.store_start > text_store.store_limit ||
        text_store.store_end != text_store.store_start ||
        text_store.resident_end + 4008 != text_store.store_start)
        std::abort();
    // The near layout stays inside the data segment and leaves room for a window load.
    if (buffers.edit_size < minimum_edit_size ||
        layout.staging_offset + std::uint32_t{staging_limit} > data_segment_bytes ||
        buffers.message_buffer != buffers.edit_buffer + buffers.edit_size + buffer_gap)
        std::abort();
    const near_buffers_state laid_out = buffers;

    colour_sets.number = mono ? 7 : 1;
    load_colour_set(colour_set_choice::current);
    load_local_settings();
    // Later steps read GLOBAL.GA again; the buffers stay where start-up put them.
    load_global_settings();
    if (buffers.edit_buffer != laid_out.edit_buffer || buffers.edit_size != laid_out.edit_size ||
        buffers.message_buffer != laid_out.message_buffer ||
        buffers.message_size != laid_out.message_size ||
        buffers.transfer_size != laid_out.transfer_size)
        std::abort();
    return 0;
}
