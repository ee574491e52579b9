// The installer in a terminal that hangs up under nohup (SIGHUP ignored) while a failed copy's
// report waits for a key: the program ends as on a hang-up, and leaves no hold file. strace
// makes the host refuse the first sync of a hold file, which no file can be made to do at will.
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
const char* strace_path = "/usr/bin/strace";

TEST(HangUpRun, HangUpUnderNohupLeavesNoHoldFile) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    temp_dir dir;
    const fs::path a = dir.path / "a";
    const fs::path qv = dir.path / "c" / "QV";
    fs::create_directories(a);
    fs::create_directories(qv);
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), a / entry.path().filename());
    // A sanitizer build's leak check cannot run under ptrace.
    const std::map<std::string, std::string> env = {
        {"TERM", "xterm-256color"},
        {"QV_DRIVES", "A=" + a.string() + ";C=" + (dir.path / "c").string()},
        {"QV_CURRENT", "A:\\"},
        {"ASAN_OPTIONS", "detect_leaks=0"}};
    pty_child child = start_on_pty(25, 80, env, [](int) {
        std::signal(SIGHUP, SIG_IGN);
        ::execl(strace_path, strace_path, "-f", "-qq", "-o", "/dev/null", "-e",
                "inject=fsync,fdatasync:error=EIO:when=1", QV_INSTALLER_BIN,
                static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_GT(child.pid, 0);
    // Key B, the source A:, the target C:, Space to start: the first file's sync fails.
    ASSERT_TRUE(read_pty_until(child, "Leave the installation"));
    ASSERT_TRUE(write_to_pty(child, "b"));
    ASSERT_TRUE(read_pty_until(child, "the drive that holds"));
    ASSERT_TRUE(write_to_pty(child, "a"));
    ASSERT_TRUE(read_pty_until(child, "to copy Quorvel to"));
    ASSERT_TRUE(write_to_pty(child, "c"));
    ASSERT_TRUE(read_pty_until(child, "Press Space to start"));
    ASSERT_TRUE(write_to_pty(child, " "));
    ASSERT_TRUE(read_pty_until(child, "could not be written in full"));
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
