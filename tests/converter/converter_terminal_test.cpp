// IR-TO-QV on a pseudo-terminal, as a person meets it: the screen cleared, "pause" waiting for
// a key, line editing, and the terminal's settings given back at the end and after a signal.
#include "pty_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

class ConverterTerminal : public ::testing::Test {
  protected:
    temp_dir root;
    pty_child child;

    void SetUp() override {
        ASSERT_FALSE(root.path.empty());
        fs::create_directory(root.path / "IR");
        fs::create_directory(root.path / "QV");
        write_file(root.path / "IR" / "notes", "NOTES 12:30 Report\r\n\r\nCall the bank\r\n--\r\n");
        child = start_on_pty(25, 80, {{"QV_DRIVES", "C=" + root.path.string()}}, [](int) {
            execl(QV_CONVERTER_BIN, QV_CONVERTER_BIN, static_cast<char*>(nullptr));
            return 127;
        });
        ASSERT_GT(child.pid, 0);
    }

    void TearDown() override { close_pty_child(child); }

    static int count_of(const std::string& text, const std::string& in) {
        int count = 0;
        for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++count;
        return count;
    }

    // Reads the screen until `text` has appeared `times` times; false after a few seconds.
    bool wait_for(const std::string& text, int times = 1) {
        return read_pty_until(
            child, [&](const std::string& screen) { return count_of(text, screen) >= times; });
    }

    // Keys typed before the program reads raw would meet the terminal's own line editing.
    bool wait_for_raw() {
        for (int i = 0; i < 10000; ++i) {
            termios now{};
            if (tcgetattr(child.slave, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
            usleep(1000);
        }
        return false;
    }

    void type(const std::string& keys) {
        ASSERT_TRUE(wait_for_raw());
        ASSERT_TRUE(write_to_pty(child, keys));
    }

    int wait_exit() {
        int status = 0;
        wait_for_pty_child(child, status);
        return status;
    }

    void expect_restored() {
        const termios& before = child.modes_before;
        termios after{};
        ASSERT_EQ(tcgetattr(child.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    }
};

TEST_F(ConverterTerminal, PersonAtTheKeyboard) {
    ASSERT_TRUE(wait_for("Press any key to continue . . ."));
    EXPECT_EQ(child.output.rfind("\x1b[2J\x1b[HWelcome to IR-TO-QV", 0), 0u) << child.output;
    usleep(200000);
    EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "pause did not wait for a key";
    type("x");
    ASSERT_TRUE(wait_for("[c:\\ir]: "));
    EXPECT_NE(
        child.output.find("Press any key to continue . . .\r\n\x1b[2J\x1b[H\r\nInstant Recall is"),
        std::string::npos)
        << child.output;
    type("c:\\irx\x7f\r");
    ASSERT_TRUE(wait_for("[TEMP]: "));
    EXPECT_NE(child.output.find("[c:\\ir]: c:\\irx\b \b"), std::string::npos) << child.output;
    type("NOTE1234\r");
    ASSERT_TRUE(wait_for("[Y]: "));
    EXPECT_NE(child.output.find("[TEMP]: NOTE123\a"), std::string::npos) << child.output;
    type("n");
    // people, schedule and tasks are missing: each is asked about in turn.
    const std::string question = "CONTINUE (Y\\N) [N]: ";
    const char* missing[] = {"people", "schedule", "tasks"};
    for (int asked = 1; asked <= 3; ++asked) {
        ASSERT_TRUE(wait_for(question, asked));
        type(asked == 1 ? "y" : "Y");
    }
    for (const char* name : missing) {
        EXPECT_NE(child.output.find(std::string("c:\\ir\\") + name + " could not be opened."),
                  std::string::npos)
            << child.output;
    }
    int status = wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_restored();
    EXPECT_EQ(read_file(root.path / "QV" / "NOTE123.WD"),
              "NORM " + std::string(27, '\0') + std::string(1, '\0') + "\x4e\x09\x04" +
                  "Call the bank" + std::string(1, '\0'));
}

TEST_F(ConverterTerminal, CtrlCAtPauseGivesTheTerminalBack) {
    ASSERT_TRUE(wait_for("Press any key to continue . . ."));
    type("\x03");
    int status = wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    expect_restored();
}

TEST_F(ConverterTerminal, TerminatedDuringLineInputGivesTheTerminalBack) {
    ASSERT_TRUE(wait_for("Press any key to continue . . ."));
    type("x");
    ASSERT_TRUE(wait_for("[c:\\ir]: "));
    ASSERT_TRUE(wait_for_raw());
    kill(child.pid, SIGTERM);
    int status = wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    expect_restored();
}

} // namespace
