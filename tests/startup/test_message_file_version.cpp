// Start-up to the menu with the real modules in this process: the message file's generation is
// checked once messages are enabled and again by the menu loop, after the colour set and the
// settings name; resident messages must fit the message buffer.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "startup/startup.h"
#include "store/message_file.h"
#include "store/settings_records.h"
#include "store/user_interface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

struct program_ended : std::runtime_error {
    int code;
    explicit program_ended(int c) : std::runtime_error("program ended"), code(c) {}
};

void throw_on_end(int code) {
    throw program_ended(code);
}

// Paths the file layer reported on the status line, and what to do at the report of SCREEN.
std::vector<std::string> paths_shown;
void (*show_path_handler)(const char*) = nullptr;
void (*at_screen_report)() = nullptr;

void record_path(const char* path) {
    paths_shown.emplace_back(path);
    if (at_screen_report != nullptr && paths_shown.back() == "C:\\SCREEN") at_screen_report();
    show_path_handler(path);
}

std::map<int, test_message> usual_messages() {
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n)
        messages[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
    messages[39] = test_message{30, 3, 4, "Installation menu"};
    return messages;
}

std::size_t entry_offset(const std::string& file, int n) {
    return std::stoul(file.substr(44 + 5 * static_cast<std::size_t>(n), 4), nullptr, 16);
}

struct StartUp : ::testing::Test {
    temp_dir drive;
    std::string menu;

    void TearDown() override {
        program_end_hook = nullptr;
        at_screen_report = nullptr;
    }

    // The installer from its first step with `file` as C:\MENU.WD and the keys Esc (for the
    // report of the missing SCREEN) and x typed ahead; the exit status.
    int run(const std::string& file) {
        menu = file;
        write_file(drive.path / "MENU.WD", file);
        reset_installer_on_drive(drive.path);
        program_end_hook = throw_on_end;
        paths_shown.clear();
        show_path_handler = ui.show_path;
        ui.show_path = record_path;
        EXPECT_TRUE(keyboard_push(key_esc));
        EXPECT_TRUE(keyboard_push('x'));
        try {
            installer_main();
        } catch (const program_ended& end) {
            return end.code;
        }
    }

    bool menu_loop_reached() const {
        return std::find(paths_shown.begin(), paths_shown.end(), "C:\\SCREEN") != paths_shown.end();
    }
};

std::string with_marker(std::map<int, test_message> messages, const std::string& text) {
    messages[350] = test_message{20, 1, 4, text};
    return build_message_file(messages);
}

struct version_case {
    const char* what;
    std::string file;
    std::optional<std::uint16_t> message_size; // from GLOBAL.GA
    int exit_code;
};

TEST_F(StartUp, MessageFileOfAnotherGenerationIsRefusedBeforeTheMenu) {
    std::string no_350 = build_message_file(usual_messages());
    no_350.replace(44 + 5 * 350, 4, "0000");
    std::map<int, test_message> long_resident = usual_messages();
    // 1746 bytes with both NULs: one more than the smallest message buffer.
    long_resident[7].text = std::string(1741, 'r');
    std::map<int, test_message> fitting_resident = usual_messages();
    fitting_resident[7].text = std::string(1740, 'r');

    // Records 0-13 lie 699 bytes apart, leaving message 14 only 214 resident bytes: cut by the
    // 10000-byte limit, the part held fits the buffer. A message 5 of 12000 characters is cut
    // too, with more than the buffer held already.
    std::map<int, test_message> cut_short = usual_messages();
    for (int n = 0; n < 14; ++n) cut_short[n].text = std::string(695, 'c');
    cut_short[14].text = std::string(1500, 'c');
    std::map<int, test_message> cut_long = usual_messages();
    cut_long[5].text = std::string(12000, 'c');

    const version_case cases[] = {
        {"marker", with_marker(usual_messages(), "^ marker"), std::nullopt, 0},
        {"marker alone", with_marker(usual_messages(), "^"), std::nullopt, 0},
        {"another first character", with_marker(usual_messages(), "no marker"), std::nullopt, 1},
        {"a marker later in the text", with_marker(usual_messages(), " ^"), std::nullopt, 1},
        {"no message 350", no_350, std::nullopt, 1},
        {"a resident message longer than the buffer", build_message_file(long_resident),
         std::nullopt, 1},
        {"a resident message as long as the buffer", build_message_file(fitting_resident),
         std::nullopt, 0},
        {"the long one with a larger buffer", build_message_file(long_resident), 2000, 0},
        {"a resident message cut short by the limit", build_message_file(cut_short), std::nullopt,
         0},
        {"a resident message cut by the limit, longer than the buffer",
         build_message_file(cut_long), std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(drive.path / "GLOBAL.GA", ec);
        if (c.message_size) {
            global_record global = builtin_global_record();
            set_record_word(global, global_message_size, *c.message_size);
            write_file(drive.path / "GLOBAL.GA", std::string(global.begin(), global.end()));
        }
        EXPECT_EQ(run(c.file), c.exit_code);
        EXPECT_EQ(menu_loop_reached(), c.exit_code == 0);
        if (c.exit_code == 1) {
            EXPECT_EQ(row_text(25), "Use new MENU.WD" + std::string(65, ' '));
            EXPECT_TRUE(keyboard_has_key()); // the menu never read its key
        } else {
            // The menu loop closes the message file at its end.
            EXPECT_FALSE(message_file.open);
            EXPECT_EQ(message_file.slot.handle, 0);
        }
    }
}

TEST_F(StartUp, MarkerIsCheckedOnceMessagesAreEnabled) {
    EXPECT_EQ(run(with_marker(usual_messages(), "old")), 1);
    EXPECT_TRUE(message_display.messages_enabled);
    // The text stands on the installer's screen: the work area was painted first.
    EXPECT_EQ(cell_char(2, 1), 176);
}

// The menu loop checks again after it loaded the colour set and named the settings NORM: a
// file that changes in between is refused there.
TEST_F(StartUp, MenuLoopChecksTheMarkerAgain) {
    static std::string* file = nullptr;
    static std::filesystem::path path;
    file = &menu;
    path = drive.path / "MENU.WD";
    at_screen_report = [] {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(entry_offset(*file, 350) + 4));
        f.put('X');
    };
    EXPECT_EQ(run(with_marker(usual_messages(), "^ marker")), 1);
    EXPECT_TRUE(menu_loop_reached());
    EXPECT_EQ(std::string(settings.settings_name.data()), "NORM");
    EXPECT_EQ(row_text(25), "Use new MENU.WD" + std::string(65, ' '));
    EXPECT_TRUE(keyboard_has_key());
}

} // namespace
