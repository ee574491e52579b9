// The colour set-up in whole runs of the installer on a copy of the built disk: headless with a
// key script (SCREEN compared byte for byte, the screen dumps read), and in a tmux pane, where
// the colours must reach the terminal at once.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

struct colour_run {
    program_result result;
    std::vector<screen_dump> dumps;
};

// The disk's files copied to drive C:, the current directory its root.
void copy_disk(const fs::path& to, bool with_screen = true) {
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        if (with_screen || entry.path().filename() != "SCREEN")
            fs::copy_file(entry.path(), to / entry.path().filename());
}

colour_run run_installer(const fs::path& drive, const std::string& keys) {
    temp_dir output;
    const fs::path screen = output.path / "screen.txt";
    colour_run r;
    r.result = run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive.string()},
                                              {"QV_CURRENT", "C:\\"},
                                              {"QV_KEYS", keys},
                                              {"QV_SCREEN", screen.string()}});
    r.dumps = all_screen_dumps(read_file(screen));
    return r;
}

std::string hex(std::uint8_t b) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

// Every cell of a row in one attribute.
std::string row_in(std::uint8_t attribute, int cells = 80) {
    std::string out;
    for (int i = 0; i < cells; ++i) out += hex(attribute);
    return out;
}

TEST(ColourSetupRun, TwoElementsChangedAndSavedAsSetNine) {
    temp_dir drive;
    copy_disk(drive.path);
    const std::string before = read_file(drive.path / "SCREEN");
    ASSERT_EQ(before.size(), 8u * 32);
    // Set 1 is in force on a colour screen. Element 250 (the pattern, word 10) gets the next
    // text colour, element 251 (the status line, word 11) the next background.
    const auto pattern = static_cast<std::uint8_t>(before[10]);
    const auto status = static_cast<std::uint8_t>(before[11]);
    const auto new_pattern = static_cast<std::uint8_t>((pattern & 0xF8) | ((pattern + 1) & 7));
    const auto new_status = static_cast<std::uint8_t>((status & 0x8F) | ((status + 0x10) & 0x70));
    colour_run r = run_installer(drive.path, "E <dump> <Down> <Down> <Down> <Down> <Down> <Down> & "
                                             "<Down> * <dump> S 9 <Enter> <dump> <Esc> <dump> X");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 5u);

    std::string expected = before + before.substr(0, 16) + std::string(16, '\0');
    expected[8 * 32 + 0] = 2; // made on a colour screen
    expected[8 * 32 + 10] = static_cast<char>(new_pattern);
    expected[8 * 32 + 11] = static_cast<char>(new_status);
    EXPECT_EQ(read_file(drive.path / "SCREEN"), expected);

    // The set-up: three sample windows numbered 1 to 3 down the left, the keys in the corner.
    const screen_dump& first = r.dumps[0];
    EXPECT_EQ(first.lines[24].rfind(" Element 1 of 11: text of windows", 0), 0u);
    for (int box = 1; box <= 3; ++box)
        EXPECT_NE(first.lines[7 * box].substr(0, 120).find(std::to_string(box)), std::string::npos)
            << box;
    EXPECT_NE(first.lines[22].find("colour screens only"), std::string::npos);
    EXPECT_EQ(first.attributes[24], row_in(status));

    // The changes on the whole screen at once: the pattern's cells and the status line.
    const screen_dump& changed = r.dumps[1];
    EXPECT_EQ(changed.lines[24].rfind(" Element 8 of 11", 0), 0u) << changed.lines[24];
    EXPECT_EQ(changed.attributes[24], row_in(new_status));
    EXPECT_EQ(changed.attributes[23].substr(0, 2 * 40), row_in(new_pattern, 40));
    // After the save the set-up is drawn again; Esc leaves to the menu in the new colours.
    EXPECT_EQ(r.dumps[2].lines[24].rfind(" Element 8 of 11", 0), 0u) << r.dumps[2].lines[24];
    EXPECT_EQ(r.dumps[3].lines[24].rfind(" QUORVEL Installation - Select menu letter", 0), 0u);
    EXPECT_EQ(r.dumps[3].attributes[24], row_in(new_status));
    EXPECT_EQ(r.dumps[3].attributes[1], row_in(new_pattern));
}

TEST(ColourSetupRun, KeyNShowsTheBuiltInValues) {
    temp_dir drive;
    copy_disk(drive.path, false); // no SCREEN: the built-in set stays in force
    // The start reports the missing SCREEN (Esc), then E and N.
    colour_run r = run_installer(drive.path, "<Esc> E N <dump> q <Esc> X");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_GE(r.dumps.size(), 1u);
    const std::string values = "0 0 0 0 7 7 F F 7 7 7 78 B 78 70 ";
    EXPECT_EQ(r.dumps[0].lines[1].substr(0, values.size()), values);
    EXPECT_FALSE(fs::exists(drive.path / "SCREEN"));
}

// The installer in a tmux pane of 80 x 25 on a copy of the disk as C:, its exit status kept.
struct colour_session {
    temp_dir dir;
    tmux_session tmux{"colours"};

    colour_session() {
        const std::string d = dir.path.string();
        fs::create_directory(dir.path / "c");
        copy_disk(dir.path / "c");
        write_file(dir.path / "run.sh", "QV_DRIVES='C=" + d + "/c' QV_CURRENT='C:\\' " +
                                            QV_INSTALLER_BIN + "; echo $? > " + d +
                                            "/status; sleep 30\n");
    }
    bool start() const { return tmux.start(dir.path / "run.sh", 25, 80, "xterm-256color"); }
    std::string pane(bool escapes = false) const { return tmux.pane(escapes); }
    bool shows(const std::string& text, bool escapes = false) const {
        return tmux.pane_shows(text, 10, escapes);
    }
    void send(const std::string& keys) const { tmux.send(keys); }
};

TEST(ColourSetupTerminal, DrawnInColourAndChangedAtOnce) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    colour_session session;
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.shows("X  Leave the installation")) << session.pane();
    session.send("E");
    ASSERT_TRUE(session.shows("Element 1 of 11: text of windows")) << session.pane();
    // Set 1: the sample windows' text light grey on blue (17), the current window's white on
    // blue (1F).
    const std::string sample = "This is how your notes look.";
    EXPECT_TRUE(session.shows("\x1b[37m\x1b[44m" + sample, true)) << session.pane(true);
    // & on element 1: 17 becomes 10, which the blue rule turns back into 17; so change the
    // element's background with * first: 17 becomes 27, green, and & then 20 (black on green).
    session.send("'*'");
    EXPECT_TRUE(session.shows("\x1b[42m" + sample, true)) << session.pane(true);
    session.send("'&'");
    EXPECT_TRUE(session.shows("\x1b[30m\x1b[42m" + sample, true)) << session.pane(true);
    EXPECT_TRUE(session.shows("Element 1 of 11")) << session.pane();
    // Esc offers to save the & and * changes; Esc at the set number leaves without it; X ends.
    session.send("Escape");
    ASSERT_TRUE(session.shows("Number, 9 to 9:")) << session.pane();
    session.send("Escape");
    ASSERT_TRUE(session.shows("X  Leave the installation")) << session.pane();
    session.send("X");
    ASSERT_TRUE(wait_for([&] { return !read_file(session.dir.path / "status").empty(); }, 10));
    EXPECT_EQ(read_file(session.dir.path / "status"), "0\n");
}

} // namespace
