// What the in-process tests of the tasks share: BIOS key words to push, a drive whose MENU.WD
// holds the messages a test names (with the resident ones the memory layout needs), and file
// slots for whole paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "installer_fixture.h"
#include "message_file_builder.h"

#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"

namespace qv::test {

// Scan code high, character low, as the BIOS keyboard ring holds them.
constexpr std::uint16_t key_word_esc = 0x011B;
constexpr std::uint16_t key_word_enter = 0x1C0D;
constexpr std::uint16_t key_word_space = 0x3920;
constexpr std::uint16_t key_word_up = 0x4800;
constexpr std::uint16_t key_word_down = 0x5000;
constexpr std::uint16_t key_word_a = 0x1E61;
constexpr std::uint16_t key_word_b = 0x3062;
constexpr std::uint16_t key_word_n = 0x316E;
constexpr std::uint16_t key_word_y = 0x1579;
constexpr std::uint16_t key_word_z = 0x2C7A;

// Messages 0-15, which the memory layout holds resident; a test adds the ones it shows.
inline std::map<int, test_message> resident_messages() {
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n) messages[n] = {20, 1, 4, "Resident " + std::to_string(n)};
    return messages;
}

// C: on `dir` with a MENU.WD of `messages`, the memory laid out and the work area painted;
// messages stay disabled until the test enables them.
inline void start_on_message_drive(const std::filesystem::path& dir,
                                   const std::map<int, test_message>& messages,
                                   const std::string& options = "", std::uint16_t ems_pages = 0) {
    write_file(dir / "MENU.WD", build_message_file(messages));
    reset_installer_on_drive(dir, options, ems_pages);
    qv::installer::startup::lay_out_memory();
    qv::installer::screen::paint_work_area();
}

inline qv::installer::store::file_slot slot_for(const char* path) {
    qv::installer::store::file_slot slot;
    std::strncpy(slot.path.data(), path, slot.path.size() - 1);
    return slot;
}

} // namespace qv::test
