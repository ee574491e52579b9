// The real installer, headless on a temporary drive, with message files of this generation and
// of others: only a file whose message 350 begins with "^" and whose resident messages fit the
// message buffer reaches the menu.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
using namespace qv::test;

namespace {

std::map<int, test_message> usual_messages() {
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n)
        messages[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
    messages[39] = test_message{30, 3, 4, "Installation menu"};
    return messages;
}

std::string with_marker(const std::string& text) {
    std::map<int, test_message> messages = usual_messages();
    messages[350] = test_message{20, 1, 4, text};
    return build_message_file(messages);
}

struct generation_case {
    const char* what;
    std::string menu;
    int exit_code;
};

TEST(MessageFileGeneration, OnlyTheCurrentGenerationReachesTheMenu) {
    std::map<int, test_message> long_resident = usual_messages();
    long_resident[12].text = std::string(1741, 'r'); // 1746 bytes with both NULs
    const generation_case cases[] = {
        {"marker", with_marker("^ this generation"), 0},
        {"no marker", with_marker("an older generation"), 1},
        {"a resident message longer than the message buffer", build_message_file(long_resident), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir drive_c;
        temp_dir output;
        write_file(drive_c.path / "MENU.WD", c.menu);
        // Esc answers the report of the missing SCREEN, x leaves the menu.
        const std::string screen = (output.path / "screen.txt").string();
        program_result r =
            run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive_c.path.string()},
                                           {"QV_KEYS", "<Esc> x"},
                                           {"QV_SCREEN", screen}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        screen_dump last;
        ASSERT_TRUE(last_screen_dump(read_file(screen), last));
        if (c.exit_code == 1) {
            EXPECT_EQ(last.lines[24], "Use new MENU.WD" + std::string(65, ' '));
            EXPECT_EQ(last.attributes[24].substr(0, 4), "0707");
            // Shown on the installer's screen: the work area is painted.
            EXPECT_EQ(last.lines[1].substr(0, 3), "\u2591");
        } else {
            EXPECT_EQ(last.lines[24], std::string(80, ' '));
        }
    }
}

} // namespace
