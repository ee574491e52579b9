// The real installer, headless, showing a message whose record has a zero width, height or flags
// byte: the box is drawn by the display's own rules (width and height brought into 1..78 and
// 1..21, the flags unused), with the message's own text, never the menu file's fallback text.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"

#include "codepage/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// The code points of a dump line, one a cell.
std::u32string cells_of(const std::string& line) {
    std::u32string cells;
    for (std::size_t at = 0; at < line.size();) {
        const qv::codepage::utf8_char c = qv::codepage::decode_utf8(line.substr(at));
        cells += c.code_point;
        at += c.length == 0 ? 1 : c.length;
    }
    return cells;
}

struct header_case {
    const char* name;
    test_message help; // message 229, shown by H at the menu
    // The box as the rules draw it, centred on the work area: its interior's top-left cell
    // (0-based screen row and column) and the interior's lines.
    int top;
    int left;
    std::vector<std::u32string> lines;
};

TEST(MessageRecordHeader, ZeroBytesAreDrawnByTheBoxRules) {
    // The frame's corner at column ((80 - (W + 2)) >> 1) + 1 and work-area row
    // ((23 - (H + 2)) >> 1) + 1, W and H the record's bytes as they stand; the interior one
    // cell in, W and H brought into range.
    const std::vector<header_case> cases = {
        {"flags 0", {20, 2, 0, "Help text for all"}, 11, 30, {U"Help text for all   ", U"   "}},
        {"height 0 drawn as 1", {20, 0, 4, "Help text"}, 12, 30, {U"Help text           "}},
        {"width 0 drawn as 1", {0, 3, 4, "Help"}, 11, 40, {U"H", U"e", U"l"}},
        {"all three 0", {0, 0, 0, "Hi"}, 12, 40, {U"H"}},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, test_message> messages;
        for (int n = 0; n <= 15; ++n)
            messages[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
        messages[39] = test_message{30, 3, 4, "Installation menu"};
        messages[229] = c.help;
        temp_dir drive;
        temp_dir output;
        write_file(drive.path / "MENU.WD", build_message_file(messages));
        // The disk's colour sets, so that the start reports nothing missing.
        fs::copy_file(fs::path(QV_DISK_DIR) / "SCREEN", drive.path / "SCREEN");
        const std::string screen = (output.path / "screen.txt").string();
        const program_result r =
            run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive.path.string()},
                                           {"QV_KEYS", "H <dump> q x"},
                                           {"QV_SCREEN", screen}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<screen_dump> dumps = all_screen_dumps(read_file(screen));
        ASSERT_GE(dumps.size(), 1u);
        const screen_dump& help = dumps[0];
        for (const std::string& line : help.lines)
            EXPECT_EQ(line.find("Menu file bad or not found"), std::string::npos) << line;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const std::u32string row = cells_of(help.lines[c.top + static_cast<int>(i)]);
            ASSERT_EQ(row.size(), 80u);
            const std::u32string& expected = c.lines[i];
            EXPECT_TRUE(row.substr(static_cast<std::size_t>(c.left), expected.size()) == expected)
                << "interior line " << i << ": " << help.lines[c.top + static_cast<int>(i)];
        }
    }
}

} // namespace
