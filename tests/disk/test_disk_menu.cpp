// The installer headless on the built disk: the real menu (message 39 of MENU.WD) in the
// bottom-right corner, help (229) and the version behind H and R, and wrong keys refused.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const std::string shade = "\u2591";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

struct disk_run {
    program_result result;
    std::vector<screen_dump> dumps;
    std::string trace;
};

// The installer on the disk as A: (write-protected, current), C: empty; every screen dump.
disk_run run_on_disk(const std::string& keys) {
    temp_dir drive_c;
    temp_dir output;
    const fs::path screen = output.path / "screen.txt";
    const fs::path trace = output.path / "trace.txt";
    disk_run r;
    r.result = run_program(QV_INSTALLER_BIN,
                           {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + drive_c.path.string()},
                            {"QV_CURRENT", "A:\\"},
                            {"QV_KEYS", keys},
                            {"QV_SCREEN", screen.string()},
                            {"QV_TRACE", trace.string()}});
    r.dumps = all_screen_dumps(read_file(screen));
    r.trace = read_file(trace);
    return r;
}

// The menu box: frame from column 32 to 80 and from screen row 11 to 24, double lines.
void expect_menu(const screen_dump& s) {
    const std::string left = repeat(shade, 31);
    for (int row = 1; row <= 9; ++row) EXPECT_EQ(s.lines[row], repeat(shade, 80)) << row;
    EXPECT_EQ(s.lines[10], left + "\u2554" + repeat("\u2550", 47) + "\u2557");
    EXPECT_EQ(s.lines[11], left + "\u2551" + padded("QUORVEL 1.12 INSTALLATION", 47) + "\u2551");
    EXPECT_EQ(s.lines[12], left + "\u2551" + std::string(47, ' ') + "\u2551");
    EXPECT_EQ(s.lines[13], left + "\u2551A  Copy the disk to a drive's current directory\u2551");
    EXPECT_EQ(s.lines[22], left + "\u2551" + padded("X  Leave the installation", 47) + "\u2551");
    EXPECT_EQ(s.lines[23], left + "\u255A" + repeat("\u2550", 47) + "\u255D");
    EXPECT_EQ(s.lines[24], " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
    // The title of the menu stands in the highlight U, the rest in the message text colour.
    EXPECT_NE(s.attributes[11].substr(64, 2), s.attributes[11].substr(64 + 2 * 25, 2));
    EXPECT_EQ(s.attributes[13].substr(64, 2), s.attributes[11].substr(64 + 2 * 25, 2));
}

TEST(DiskMenu, RealMenuStandsInTheBottomRightCorner) {
    disk_run r = run_on_disk("<dump> <Esc>");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_EQ(r.dumps[0].header, "--- screen 1: mode 3, page 0, cursor row 25 col 80");
    expect_menu(r.dumps[0]);
}

TEST(DiskMenu, HelpThenAnyKeyReturnsToTheMenu) {
    disk_run r = run_on_disk("h <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    // Message 229 (74 x 19) centred: frame from column 3 to 78, screen rows 3 to 23.
    const screen_dump& help = r.dumps[0];
    EXPECT_EQ(help.lines[1], repeat(shade, 80));
    EXPECT_EQ(help.lines[2],
              repeat(shade, 2) + "\u2554" + repeat("\u2550", 74) + "\u2557" + repeat(shade, 2));
    EXPECT_EQ(help.lines[3], repeat(shade, 2) + "\u2551" +
                                 padded("QUORVEL 1.12 INSTALLATION - HELP", 74) + "\u2551" +
                                 repeat(shade, 2));
    EXPECT_EQ(help.lines[21], repeat(shade, 2) + "\u2551" +
                                  padded("Press any key to return to the menu.", 74) + "\u2551" +
                                  repeat(shade, 2));
    EXPECT_EQ(help.lines[22],
              repeat(shade, 2) + "\u255A" + repeat("\u2550", 74) + "\u255D" + repeat(shade, 2));
    // q only dismissed the help: it was not refused, and the menu is back.
    EXPECT_EQ(r.trace.find("tone 800"), std::string::npos) << r.trace;
    expect_menu(r.dumps[1]);
}

TEST(DiskMenu, VersionOnTheStatusLineThenTheMenu) {
    disk_run r = run_on_disk("r <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_EQ(r.dumps[0].lines[24], " 1.12" + std::string(75, ' '));
    // The menu box went with the key; the work area is bare while the version stands.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(r.dumps[0].lines[row], repeat(shade, 80)) << row;
    EXPECT_EQ(r.trace.find("tone 800"), std::string::npos) << r.trace;
    expect_menu(r.dumps[1]);
}

TEST(DiskMenu, WrongKeysAreRefusedAndTheMenuStays) {
    for (const char* key : {"z", "<F5>", "<Up>", "1", "<Enter>"}) {
        SCOPED_TRACE(key);
        disk_run r = run_on_disk(std::string(key) + " <dump> x");
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        EXPECT_NE(r.trace.find("tone 800 1\n"), std::string::npos) << r.trace;
        ASSERT_EQ(r.dumps.size(), 2u);
        expect_menu(r.dumps[0]);
    }
}

} // namespace
