// Any bytes as the settings files, read by the store's settings readers directly (the virtual PC
// is built once, no start-up runs): the first byte chooses a colour or a monochrome display, the
// rest is split at "#FILE#" into GLOBAL.GA, SCREEN and NORM.LA in that order (a file without a
// part of its own is missing). The global and local records are read and checked and a colour
// set loaded; a record that was read holds the file's bytes, and one counts as loaded only with
// its check word. abort() otherwise.
#include "formats/settings_records_format.h"
#include "formats/window_data_format.h"
#include "hostdos/dos_files.h"
#include "installer_fixture.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "temp_dir.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using namespace qv::installer::store;

namespace {

namespace fs = std::filesystem;

// A drive in memory for the whole run, removed at its end.
const qv::test::temp_dir drive("qv-fuzz-settings-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

bool set_up() {
    if (drive_root.empty()) return false;
    qv::test::reset_installer_on_drive(drive_root);
    return true;
}

constexpr std::array<const char*, 3> file_names{"GLOBAL.GA", "SCREEN", "NORM.LA"};

template <std::size_t N>
bool holds(const std::array<std::uint8_t, N>& record, std::string_view bytes) {
    return bytes.size() == N && std::memcmp(record.data(), bytes.data(), N) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<std::string_view, 3> parts{};
    std::array<bool, 3> present{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size() && at <= input.size(); ++i) {
        const std::size_t next = input.find("#FILE#", at);
        parts[i] = input.substr(at, next == std::string_view::npos ? next : next - at);
        present[i] = true;
        if (next == std::string_view::npos) break;
        at = next + 6;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::error_code error;
        fs::remove(drive_root / file_names[i], error);
        if (present[i])
            std::ofstream(drive_root / file_names[i], std::ios::binary)
                .write(parts[i].data(), static_cast<std::streamsize>(parts[i].size()));
    }

    qv::hostdos::dos_files_reset();
    settings_reset();
    settings_files_reset();
    colour_sets.colour_display = (data[0] & 1) == 0;
    set_settings_name(qv::formats::default_settings_name);

    const int global = read_global_settings();
    if (global == 1 && !holds(settings.global, parts[0])) std::abort();
    if (global != 1 && present[0] && parts[0].size() == qv::formats::global_record_bytes)
        std::abort();
    const bool global_loaded =
        global == 1 && global_word(qv::formats::global_check) == qv::formats::global_check_word;
    if ((load_global_settings() == 1) != global_loaded) std::abort();

    const int local = load_local_settings();
    if (local == 1 && local_word(qv::formats::local_check) != qv::formats::local_check_word)
        std::abort();
    load_colour_set(colour_set_choice::current);
    return 0;
}
