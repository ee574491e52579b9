// The installer in a terminal that hangs up under nohup (SIGHUP ignored) while a failed copy's
// report waits for a key: the program ends as on a hang-up, and leaves no hold file.
#include "pty_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

TEST(HangUpRun, HangUpUnderNohupLeavesNoHoldFile) {
    temp_dir dir;
    const fs::path a = dir.path / "a";
    const fs::path qv = dir.path / "c" / "QV";
    fs::create_directories(a);
    fs::create_directories(qv);
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), a / entry.path().filename());
    // MENU.WD cannot be replaced: its copy, written whole as the hold file, fails at the end.
    fs::create_directory(qv / "MENU.WD");
    const std::map<std::string, std::string> env = {
        {"TERM", "xterm-256color"},
        {"QV_DRIVES", "A=" + a.string() + ";C=" + (dir.path / "c").string()},
        {"QV_CURRENT", "A:\\"}};
    pty_child child = start_on_pty(25, 80, env, [](int) {
        std::signal(SIGHUP, SIG_IGN);
        ::execl(QV_INSTALLER_BIN, QV_INSTALLER_BIN, static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(read_pty_until(child, "Copy"));
    // Key B, the source A:, the target C:\QV; Y to replace MENU.WD once asked.
    ASSERT_TRUE(write_to_pty(child, "b"));
    ASSERT_TRUE(read_pty_until(child, "the drive that holds"));
    ASSERT_TRUE(write_to_pty(child, "a"));
    ASSERT_TRUE(read_pty_until(child, "to copy Quorvel to"));
    ASSERT_TRUE(write_to_pty(child, "c "));
    ASSERT_TRUE(read_pty_until(child, "Replace it?"));
    const std::size_t seen = child.output.size();
    ASSERT_TRUE(write_to_pty(child, "y"));
    ASSERT_TRUE(read_pty_until(child, "could not be written in full", seen));
    // The hang-up: the terminal's far side goes away.
    ::close(child.master);
    child.master = -1;
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
    EXPECT_FALSE(fs::exists(fs::symlink_status(qv / "HOLD$$$$")));
    child.pid = -1;
    close_pty_child(child);
}

} // namespace
