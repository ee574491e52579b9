// The installer on the built disk as the current drive A: (write-protected) reaches its menu,
// and Esc there ends the run with status 0 and nothing written.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

TEST(DiskRun, EscAtTheMenuEndsWithStatusZero) {
    const fs::path disk = QV_DISK_DIR;
    temp_dir drive_c;
    temp_dir output;
    const fs::path screen = output.path / "screen.txt";
    const fs::path trace = output.path / "trace.txt";
    program_result r = run_program(
        QV_INSTALLER_BIN, {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + drive_c.path.string()},
                           {"QV_CURRENT", "A:\\"},
                           {"QV_KEYS", "<dump> <Esc>"},
                           {"QV_SCREEN", screen.string()},
                           {"QV_TRACE", trace.string()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string dumps = read_file(screen);
    ASSERT_EQ(count_screen_dumps(dumps), 2) << dumps;
    screen_dump menu;
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
    EXPECT_EQ(menu.lines[24], " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
    EXPECT_NE(read_file(trace).find("exit 0"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(drive_c.path));
}

} // namespace
