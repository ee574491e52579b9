// IR-TO-QV on a pseudo-terminal, as a person meets it: the screen cleared, "pause" waiting for
// a key, line editing, and the terminal's settings given back at the end and after a signal.
#include "converter_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ConverterTerminal : public ::testing::Test {
  protected:
    temp_dir root;
    int master = -1;
    int slave = -1;
    termios before{};
    pid_t child = -1;
    std::string screen;

    void SetUp() override {
        ASSERT_FALSE(root.path.empty());
        fs::create_directory(root.path / "IR");
        fs::create_directory(root.path / "QV");
        write_file(root.path / "IR" / "notes", "NOTES 12:30 Report\r\n\r\nCall the bank\r\n--\r\n");
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        child = fork();
        if (child == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            close(slave);
            setenv("QV_DRIVES", ("C=" + root.path.string()).c_str(), 1);
            unsetenv("QV_CURRENT");
            execl(QV_CONVERTER_BIN, QV_CONVERTER_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void TearDown() override {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(master);
        close(slave);
    }

    static int count_of(const std::string& text, const std::string& in) {
        int count = 0;
        for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++count;
        return count;
    }

    // Reads the screen until `text` has appeared `times` times; false after a few seconds.
    bool wait_for(const std::string& text, int times = 1) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (count_of(text, screen) < times) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd waiting{master, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            char chunk[4096];
            ssize_t count = read(master, chunk, sizeof chunk);
            if (count > 0) screen.append(chunk, static_cast<std::size_t>(count));
        }
        return true;
    }

    // Keys typed before the program reads raw would meet the terminal's own line editing.
    bool wait_for_raw() {
        for (int i = 0; i < 10000; ++i) {
            termios now{};
            if (tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
            usleep(1000);
        }
        return false;
    }

    void type(const std::string& keys) {
        ASSERT_TRUE(wait_for_raw());
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    int wait_exit() {
        int status = 0;
        for (int i = 0; i < 10000 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(1000);
        return status;
    }

    void expect_restored() {
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    }
};

TEST_F(ConverterTerminal, PersonAtTheKeyboard) {
    ASSERT_TRUE(wait_for("Press any key to continue . . ."));
    EXPECT_EQ(screen.rfind("\x1b[2J\x1b[HWelcome to IR-TO-QV", 0), 0u) << screen;
    usleep(200000);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "pause did not wait for a key";
    type("x");
    ASSERT_TRUE(wait_for("[c:\\ir]: "));
    EXPECT_NE(screen.find("Press any key to continue . . .\r\n\x1b[2J\x1b[H\r\nInstant Recall is"),
              std::string::npos)
        << screen;
    type("c:\\irx\x7f\r");
    ASSERT_TRUE(wait_for("[TEMP]: "));
    EXPECT_NE(screen.find("[c:\\ir]: c:\\irx\b \b"), std::string::npos) << screen;
    type("NOTE1234\r");
    ASSERT_TRUE(wait_for("[Y]: "));
    EXPECT_NE(screen.find("[TEMP]: NOTE123\a"), std::string::npos) << screen;
    type("n");
    // people, schedule and tasks are missing: each is asked about in turn.
    const std::string question = "CONTINUE (Y\\N) [N]: ";
    const char* missing[] = {"people", "schedule", "tasks"};
    for (int asked = 1; asked <= 3; ++asked) {
        ASSERT_TRUE(wait_for(question, asked));
        type(asked == 1 ? "y" : "Y");
    }
    for (const char* name : missing) {
        EXPECT_NE(screen.find(std::string("c:\\ir\\") + name + " could not be opened."),
                  std::string::npos)
            << screen;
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
    kill(child, SIGTERM);
    int status = wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    expect_restored();
}

} // namespace
