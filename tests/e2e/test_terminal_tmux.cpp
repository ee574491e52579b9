// The installer in a real terminal: an 80 x 25 tmux pane shows the title and the pattern, X ends
// it, and the shell's terminal settings are as they were.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace qv::platform;
using namespace qv::test;

namespace {

// What a shell command prints.
std::string capture(const std::string& command) {
    return run_program("/bin/sh", {}, command + "\n").out;
}

bool wait_for(const std::function<bool()>& ready, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

TEST(TerminalFrontEnd, RunsInTmuxAndRestoresTheTerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_file(dir.path / "MENU.WD", minimal_message_file());
    std::string server = unique_name("qv-test-");
    std::string tmux = "tmux -L " + server + " -f /dev/null";
    std::string d = dir.path.string();
    std::string script = "stty -g > " + d + "/before; QV_DRIVES=C=" + d + " " + QV_INSTALLER_BIN +
                         "; echo $? > " + d + "/status; stty -g > " + d + "/after; sleep 30";
    write_file(dir.path / "run.sh", script + "\n");
    ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 25 -s qv 'TERM=xterm-256color bash " +
                           d + "/run.sh'")
                              .c_str()),
              0);
    std::string pane;
    bool shown = wait_for(
        [&] {
            pane = capture(tmux + " capture-pane -p -t qv");
            return pane.find("QUORVEL Installation - Select menu letter") != std::string::npos;
        },
        10);
    EXPECT_TRUE(shown) << pane;
    // Row 25 holds the title; the work area the light shade.
    std::vector<std::string> rows;
    for (std::size_t at = 0, next; at < pane.size(); at = next + 1) {
        next = pane.find('\n', at);
        if (next == std::string::npos) next = pane.size();
        rows.push_back(pane.substr(at, next - at));
    }
    ASSERT_GE(rows.size(), 25u) << pane;
    EXPECT_EQ(rows[24].rfind(" QUORVEL Installation - Select menu letter", 0), 0u) << rows[24];
    EXPECT_NE(rows[1].find("\u2591\u2591\u2591\u2591"), std::string::npos) << rows[1];

    std::system((tmux + " send-keys -t qv X").c_str());
    bool ended = wait_for([&] { return !read_file(dir.path / "after").empty(); }, 10);
    std::system((tmux + " kill-server").c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    EXPECT_EQ(read_file(dir.path / "after"), read_file(dir.path / "before"));
}

} // namespace

namespace {

TEST(TerminalFrontEnd, FatalStopLeavesItsTextInTheShell) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    temp_dir dir; // no MENU.WD
    std::string server = unique_name("qv-fatal-");
    std::string tmux = "tmux -L " + server + " -f /dev/null";
    std::string d = dir.path.string();
    write_file(dir.path / "run.sh", "QV_DRIVES=C=" + d + " " + QV_INSTALLER_BIN + "; echo $? > " +
                                        d + "/status; sleep 30\n");
    ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 25 -s qv 'TERM=xterm-256color bash " +
                           d + "/run.sh'")
                              .c_str()),
              0);
    bool ended = wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10);
    std::string pane = capture(tmux + " capture-pane -p -t qv");
    std::system((tmux + " kill-server").c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(read_file(dir.path / "status"), "1\n");
    EXPECT_NE(pane.find("installer: Cant find MENU.WD"), std::string::npos) << pane;
}

} // namespace
