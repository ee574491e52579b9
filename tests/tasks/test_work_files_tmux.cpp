// A signal that ends the installer in a real terminal while key B copies a large file: the
// terminal front end's own handlers remove the partial hold file before the program ends by it.
#include "run_program.h"
#include "temp_dir.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

TEST(WorkFilesTerminal, TermDuringACopyInATerminalLeavesNoHoldFile) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    const fs::path a = dir.path / "a";
    const fs::path c = dir.path / "c";
    fs::create_directories(a);
    fs::create_directories(c);
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), a / entry.path().filename());
    // Copied first, and long enough to be still under way when the hold file is seen.
    write_file(a / "BIG.DAT", "");
    fs::resize_file(a / "BIG.DAT", 1024ull * 1024 * 1024);
    const std::string d = dir.path.string();
    write_file(dir.path / "run.sh", "QV_DRIVES='A=" + a.string() + ";C=" + c.string() +
                                        "' QV_CURRENT='A:\\' bash -c 'echo $$ > " + d +
                                        "/pid; exec " + QV_INSTALLER_BIN + "'; echo $? > " + d +
                                        "/status; sleep 30\n");
    tmux_session session("hold");
    ASSERT_TRUE(session.start(dir.path / "run.sh", 25, 80, "xterm-256color"));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    session.send("b");
    ASSERT_TRUE(session.pane_shows("Type the letter of t")) << session.pane();
    session.send("a");
    session.send("c");
    ASSERT_TRUE(session.pane_shows("Press Space to start")) << session.pane();
    session.send("Space");

    const fs::path hold = c / "QV" / "HOLD$$$$";
    ASSERT_TRUE(wait_for(
        [&] {
            std::error_code error;
            return fs::file_size(hold, error) > 0 && !error;
        },
        30))
        << session.pane();
    const pid_t pid = std::stoi(read_file(dir.path / "pid"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir.path / "status"); }, 10)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "143\n") << "ended by TERM";
    EXPECT_FALSE(fs::exists(fs::symlink_status(hold)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c / "QV" / "BIG.DAT")));
}

} // namespace
