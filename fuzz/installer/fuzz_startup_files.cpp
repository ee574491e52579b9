// Any bytes as MENU.WD, GLOBAL.GA, SCREEN and NORM.LA (split at "#FILE#"): start-up reads the
// settings, lays out memory with the resident messages, loads a colour set and the local
// settings. A fatal stop is a fine answer; a crash or a broken store is not.
#include "installer_fixture.h"
#include "platform/dos.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;

namespace {

qv::test::temp_dir drive("qv-fuzz-start-", qv::test::memory_temp_directory());

void reset_all(bool ems) {
    qv::test::reset_installer_on_drive(drive.path, "", ems ? 8 : 0);
    set_settings_name("NORM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qv::test::catch_program_end catcher{program_end_hook};
    if (drive.path.empty() || size == 0) return 0;
    bool ems = (data[0] & 1) != 0;
    bool mono = (data[0] & 2) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const char* name : {"MENU.WD", "GLOBAL.GA", "SCREEN", "NORM.LA"}) {
        std::size_t end = rest.find("#FILE#");
        std::string_view part = rest.substr(0, end);
        qv::test::write_file(drive.path / name, part);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 6);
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
    colour_sets.number = mono ? 7 : 1;
    load_colour_set(colour_set_choice::current);
    load_local_settings();
    return 0;
}
