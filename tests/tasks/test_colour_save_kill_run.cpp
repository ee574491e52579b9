// The colour save killed at every point where it touches the disk: the installer runs headless
// under strace, which kills it at the n-th call of one system call (each write, flush, rename
// and open, n = 1, 2, ... until a run is no longer killed). After every kill SCREEN is whole:
// the old file or the new one, never a mixture.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const char* strace_path = "/usr/bin/strace";

// E, a change (I), S and Enter: the set saved as 9, appended to the 8 factory sets.
const std::string save_keys = "E I S <Enter> <Esc> x";

program_result run_killed_at(const fs::path& drive, const std::string& call, int n) {
    const std::string inject = call + ":signal=KILL:when=" + std::to_string(n);
    return run_program_with_args(strace_path,
                                 {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                  "inject=" + inject, QV_INSTALLER_BIN},
                                 // A sanitizer build's leak check cannot run under ptrace.
                                 {{"ASAN_OPTIONS", "detect_leaks=0"},
                                  {"QV_DRIVES", "C=" + drive.string()},
                                  {"QV_CURRENT", "C:\\"},
                                  {"QV_KEYS", save_keys}});
}

TEST(ColourSaveKilled, ScreenIsOldOrNewAndWholeAfterAKillAnywhere) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const std::string old_screen = read_file(disk / "SCREEN");
    // What the save writes when nothing stops it.
    std::string new_screen;
    {
        temp_dir drive;
        for (const auto& entry : fs::directory_iterator(disk))
            fs::copy_file(entry.path(), drive.path / entry.path().filename());
        const program_result r =
            run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive.path.string()},
                                           {"QV_CURRENT", "C:\\"},
                                           {"QV_KEYS", save_keys}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        new_screen = read_file(drive.path / "SCREEN");
        ASSERT_EQ(new_screen.size(), old_screen.size() + 32);
    }

    int kills = 0;
    for (const std::string call : {"write", "fsync", "renameat", "openat"}) {
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            temp_dir drive;
            for (const auto& entry : fs::directory_iterator(disk))
                fs::copy_file(entry.path(), drive.path / entry.path().filename());
            const program_result r = run_killed_at(drive.path, call, n);
            const std::string screen = read_file(drive.path / "SCREEN");
            EXPECT_TRUE(screen == old_screen || screen == new_screen)
                << screen.size() << " bytes: torn";
            if (r.signal != SIGKILL) {
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(screen, new_screen) << "a run not killed saved the set";
                break;
            }
            ++kills;
        }
    }
    // The save's own write, flush and rename are among the points killed at.
    EXPECT_GE(kills, 3);
}

} // namespace
