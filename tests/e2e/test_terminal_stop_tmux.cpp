// A stop from outside (TSTP) in a real terminal, with an interactive shell's job control: the
// installer and the converter give the shell its terminal back while they are stopped (line
// editing on, the main screen in view), and take it again once continued with fg (the menu
// drawn anew, keys read raw).
#include "run_program.h"
#include "temp_dir.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

// An interactive shell of its own in the pane, in `dir`.
bool start_shell(const tmux_session& session, const temp_dir& dir) {
    write_file(dir.path / "shell.sh", "cd '" + dir.path.string() +
                                          "' && exec env -i PATH=/usr/bin:/bin TERM=xterm-256color "
                                          "LANG=C.UTF-8 HOME='" +
                                          dir.path.string() + "' PS1='shell$ ' bash --norc -i\n");
    return session.start(dir.path / "shell.sh", 25, 80, "xterm-256color") &&
           session.pane_shows("shell$");
}

void run_in_shell(const tmux_session& session, const temp_dir& dir, const std::string& program) {
    write_file(dir.path / "run.sh", "echo $$ > pid; exec " + program + "\n");
    session.send("'sh run.sh'");
    session.send("Enter");
    ASSERT_TRUE(wait_for([&] { return !read_file(dir.path / "pid").empty(); }, 10));
}

// Stops the program from outside; the shell reports it and has its terminal back.
void stop_and_check_the_shell(const tmux_session& session, const temp_dir& dir) {
    const pid_t pid = std::atoi(read_file(dir.path / "pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(session.pane_shows("Stopped")) << session.pane();
    EXPECT_FALSE(session.alternate_screen_on());
    session.send("'stty -a > modes'");
    session.send("Enter");
    ASSERT_TRUE(wait_for([&] { return !read_file(dir.path / "modes").empty(); }, 10));
    const std::string modes = " " + read_file(dir.path / "modes");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    session.send("fg");
    session.send("Enter");
}

TEST(TerminalStop, InstallerGivesTheTerminalBackUntilContinued) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    const fs::path a = dir.path / "a";
    fs::create_directories(a);
    fs::create_directories(dir.path / "c");
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), a / entry.path().filename());
    tmux_session session("stop-installer");
    ASSERT_TRUE(start_shell(session, dir)) << session.pane();
    ASSERT_NO_FATAL_FAILURE(run_in_shell(session, dir,
                                         "env QV_DRIVES=A=" + a.string() +
                                             "\\;C=" + (dir.path / "c").string() +
                                             " QV_CURRENT=A:\\\\ " + QV_INSTALLER_BIN));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    ASSERT_NO_FATAL_FAILURE(stop_and_check_the_shell(session, dir));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    EXPECT_TRUE(session.alternate_screen_on());
    // Keys are read raw again: one letter leaves the menu.
    session.send("x");
    ASSERT_TRUE(session.pane_hides("X  Leave the installation")) << session.pane();
    EXPECT_FALSE(session.alternate_screen_on());
}

TEST(TerminalStop, ConverterGivesTheTerminalBackUntilContinued) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    fs::create_directories(dir.path / "c" / "IR");
    fs::create_directories(dir.path / "c" / "QV");
    tmux_session session("stop-converter");
    ASSERT_TRUE(start_shell(session, dir)) << session.pane();
    ASSERT_NO_FATAL_FAILURE(run_in_shell(
        session, dir, "env QV_DRIVES=C=" + (dir.path / "c").string() + " " + QV_CONVERTER_BIN));
    ASSERT_TRUE(session.pane_shows("Press any key to continue")) << session.pane();
    ASSERT_NO_FATAL_FAILURE(stop_and_check_the_shell(session, dir));
    // Raw again: one key, no Enter, goes on to the next question.
    session.send("x");
    ASSERT_TRUE(session.pane_shows("[c:\\ir]:")) << session.pane();
}

} // namespace
