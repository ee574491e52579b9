// IR-TO-QV on a pseudo-terminal, as a person meets it: the screen cleared, "pause" waiting for
// a key, line editing, and the terminal's settings given back at the end and after a signal.
#include "converter_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

// xterm's terminfo entry clears with cursor home, then erase of the whole screen.
const std::string xterm_clear = "\x1b[H\x1b[2J";

class ConverterTerminal : public ::testing::Test, protected converter_pty {
  protected:
    void SetUp() override {
        ASSERT_TRUE(open());
        start({{"TERM", "xterm"}});
    }
    void TearDown() override { stop(); }
};

TEST_F(ConverterTerminal, PersonAtTheKeyboard) {
    ASSERT_TRUE(wait_for("Press any key to continue . . ."));
    EXPECT_EQ(screen.rfind(xterm_clear + "Welcome to IR-TO-QV", 0), 0u) << screen;
    usleep(200000);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "pause did not wait for a key";
    type("x");
    ASSERT_TRUE(wait_for("[c:\\ir]: "));
    EXPECT_NE(
        screen.find("Press any key to continue . . .\r\n" + xterm_clear + "\r\nInstant Recall is"),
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

// On a terminal each counter line overwrites the one before, and it is rewritten at most every
// few milliseconds: a report of many records shows far fewer lines than records, and always the
// last count.
TEST(ConverterTerminalCounter, ShowsTheLastCountWithoutEveryLine) {
    converter_pty pty;
    ASSERT_TRUE(pty.open());
    constexpr int records = 50000;
    std::string notes = "NOTES 12:30 Report\r\n\r\n";
    for (int i = 1; i <= records; ++i) notes += "Call " + std::to_string(i) + "\r\n--\r\n";
    write_file(pty.root.path / "IR" / "notes", notes);
    pty.start({{"TERM", "dumb"}});
    ASSERT_TRUE(pty.wait_for("Press any key to continue . . ."));
    pty.type("x");
    ASSERT_TRUE(pty.wait_for("[c:\\ir]: "));
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for("[TEMP]: "));
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for("[Y]: "));
    pty.type("n");
    for (int asked = 1; asked <= 3; ++asked) {
        ASSERT_TRUE(pty.wait_for("CONTINUE (Y\\N) [N]: ", asked)) << pty.screen.substr(0, 2000);
        pty.type("Y");
    }
    int status = pty.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string line = " new record(s) created from file: NOTES";
    const std::string last = '\r' + std::to_string(records) + line + "\r\n";
    EXPECT_NE(pty.screen.find(last), std::string::npos);
    int shown = converter_pty::count_of(line, pty.screen);
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, records / 10);
    std::optional<std::string> output = read_file(pty.root.path / "QV" / "TEMP.WD");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(converter_pty::count_of(std::string(1, '\0') + "\x4e\x09\x04", *output), records);
}

// "cls" sends the terminal's own clear string, and nothing to a terminal that cannot clear: no
// escape bytes for it to print.
TEST(ConverterTerminalType, ClearsOnlyATerminalThatCan) {
    struct type_case {
        const char* name;
        std::optional<std::string> term;
        std::string clear;
    };
    const type_case cases[] = {
        {"xterm", "xterm", xterm_clear},
        {"vt100, its padding left out", "vt100", "\x1b[H\x1b[J"},
        {"dumb", "dumb", ""},
        {"TERM unset", std::nullopt, ""},
        {"TERM empty", "", ""},
        {"unknown to terminfo", "qv-no-such-terminal", ""},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.name);
        converter_pty pty;
        ASSERT_TRUE(pty.open());
        pty.start({{"TERM", c.term}});
        ASSERT_TRUE(pty.wait_for("Press any key to continue . . ."));
        pty.type("x");
        ASSERT_TRUE(pty.wait_for("[c:\\ir]: "));
        EXPECT_EQ(pty.screen.rfind(c.clear + "Welcome to IR-TO-QV", 0), 0u) << pty.screen;
        EXPECT_NE(pty.screen.find("Press any key to continue . . .\r\n" + c.clear +
                                  "\r\nInstant Recall is"),
                  std::string::npos)
            << pty.screen;
        if (c.clear.empty()) {
            EXPECT_EQ(pty.screen.find('\x1b'), std::string::npos) << pty.screen;
        }
    }
}

} // namespace
