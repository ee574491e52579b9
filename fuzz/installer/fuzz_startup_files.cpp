// Any bytes as MENU.WD, GLOBAL.GA, SCREEN and NORM.LA (split at "#FILE#"): start-up reads the
// settings, lays out memory with the resident messages, loads a colour set and the local
// settings. A fatal stop is a fine answer; a crash or a broken store is not.
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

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

fs::path drive_root;

struct program_ended {
    int code;
};

void throw_on_end(int code) {
    throw program_ended{code};
}

void remove_drive() {
    std::error_code error;
    fs::remove_all(drive_root, error);
}

bool set_up() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "qv-fuzz-start-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    drive_root = pattern;
    std::atexit(remove_drive);
    program_end_hook = throw_on_end;
    return true;
}

void reset_all(bool ems) {
    host_settings host;
    host.drives = "C=" + drive_root.string();
    host.ems_pages = ems ? 8 : 0;
    machine_reset(host);
    installer_reset();
    std::strcpy(data_dir.data(), "C:\\");
    set_settings_name("NORM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    bool ems = (data[0] & 1) != 0;
    bool mono = (data[0] & 2) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const char* name : {"MENU.WD", "GLOBAL.GA", "SCREEN", "NORM.LA"}) {
        std::size_t end = rest.find("#FILE#");
        std::string_view part = rest.substr(0, end);
        std::ofstream(drive_root / name, std::ios::binary)
            .write(part.data(), static_cast<std::streamsize>(part.size()));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 6);
    }

    reset_all(ems);
    colour_sets.colour_display = !mono;
    try {
        load_global_settings();
        lay_out_memory();
    } catch (const program_ended& end) {
        if (end.code != 1) std::abort();
        return 0;
    }
    if (text_store.store_start > text_store.store_limit ||
        text_store.store_end != text_store.store_start ||
        text_store.resident_end + 4008 != text_store.store_start)
        std::abort();
    colour_sets.number = mono ? 7 : 1;
    load_colour_set(colour_set_choice::current);
    load_local_settings();
    return 0;
}
