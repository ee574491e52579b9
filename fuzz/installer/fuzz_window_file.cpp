// Any bytes as a window-data file: loaded into the text store, then saved back. The first byte
// chooses the store's placement, the answer to a damaged file's question and whether the save
// goes to a new file. No crash, and the store sound afterwards; abort() otherwise.
#include "formats/window_data_format.h"
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "program_end.h"
#include "screen/prompts.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"
#include "store/window_file.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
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
const qv::test::temp_dir drive("qv-fuzz-wd-", qv::test::memory_temp_directory());
const fs::path& drive_root = drive.path;

// Messages are not enabled here (error boxes would wait for an Esc nobody types): the store's
// question takes its answer straight from the keyboard.
int answer_from_keyboard(int /*number*/) {
    return qv::installer::screen::ask_yes_no();
}

bool set_up() {
    if (drive_root.empty()) return false;
    static qv::test::catch_program_end catcher(program_end_hook);
    std::ofstream(drive_root / "MENU.WD", std::ios::binary) << qv::test::minimal_message_file();
    return true;
}

bool header_valid(store_pos p) {
    return store_get_byte(p) == 0 && store_get_byte(p + 1) != 0 && store_get_byte(p + 2) != 0 &&
           store_get_byte(p + 3) != 0;
}

void check_store_sound() {
    const store_state& s = text_store;
    if (s.store_start > s.store_end || s.store_end > s.store_limit) std::abort();
    if (store_get_byte(s.store_start) != 0 || store_get_byte(s.store_end) != 0) std::abort();
    for (store_pos p = store_next_window(0); p < s.store_end; p = store_next_window(p))
        if (!header_valid(p)) std::abort();
    if (!settings_name_fits(settings.settings_name.data())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    const bool ems = (data[0] & 1) != 0;
    const bool answer_yes = (data[0] & 2) != 0;
    const bool to_new_file = (data[0] & 4) != 0;
    std::error_code error;
    fs::remove(drive_root / "OUT.WD", error);
    std::ofstream(drive_root / "IN.WD", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    qv::test::reset_installer_on_drive(drive_root, "", ems ? 8 : 0);
    ui.ask_question = answer_from_keyboard;
    set_settings_name(qv::formats::default_settings_name);
    try {
        lay_out_memory();
    } catch (const qv::test::program_ended&) {
        std::abort(); // the message file is sound: the layout must succeed
    }

    // At most one question comes (149): the target of the save exists or is marked new.
    keyboard_push(answer_yes ? 'Y' : 'N');
    file_slot in{};
    set_slot_path(in, "IN", ".WD");
    file_slot out{};
    set_slot_path(out, to_new_file ? "OUT" : "IN", ".WD");
    try {
        load_window_file(in);
        check_store_sound();
        window_file.new_file_mark = to_new_file;
        int saved = save_window_file(out);
        check_store_sound();
        if (saved) {
            const auto bytes = fs::file_size(drive_root / (to_new_file ? "OUT.WD" : "IN.WD"));
            if (bytes != qv::formats::window_file_header_bytes + text_store.store_end -
                             text_store.store_start + 1)
                std::abort();
        }
    } catch (const qv::test::program_ended&) {
        std::abort(); // a question nobody answers, or an end of the program
    }
    return 0;
}
