/*
 * Checks the console's line input, single keys, pause and screen clearing twice: on a script read
 * from a pipe, and on a pseudo-terminal. The script tests feed a console_capture and compare the
 * values returned and the echo. The terminal tests that need keys start a thread that types on the
 * master side once the slave is in raw mode, run a console call on the main thread and join the
 * typist; the echo is then read from the master. Both kinds set the global `console`, which is
 * reset before and after each test.
 */
#include "console_capture.h"
#include "converter/terminal_clear.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include <string>
#include <thread>

using namespace qv::converter;

namespace {

// Two reads per case: with "ABCDEFGHIJ\nxy\n" and 7, the first gives ABCDEFG and drops HIJ, so
// that the second starts at xy. Past the end of input a read gives an empty line.
TEST(ScriptConsole, LinesEndAtLineFeeds) {
    struct line_case {
        const char* name;
        std::string script;
        std::size_t max_chars;
        std::string first;
        std::string second;
    };
    const line_case cases[] = {
        {"two lines", "abc\nde\n", 79, "abc", "de"},
        {"carriage return before the line feed dropped", "abc\r\nde\r\n", 79, "abc", "de"},
        {"inner carriage return kept", "a\rb\n", 79, "a\rb", ""},
        {"cut to the length, rest of the line dropped", "ABCDEFGHIJ\nxy\n", 7, "ABCDEFG", "xy"},
        {"exactly the length", "ABCDEFG\n", 7, "ABCDEFG", ""},
        {"empty line", "\nnext\n", 79, "", "next"},
        {"last line without a line feed", "abc", 79, "abc", ""},
        {"end of input", "", 79, "", ""},
    };
    for (const line_case& c : cases) {
        console_capture capture(c.script);
        EXPECT_EQ(read_line(c.max_chars), c.first) << c.name;
        EXPECT_EQ(read_line(c.max_chars), c.second) << c.name;
        EXPECT_EQ(capture.text(), c.first + c.second) << c.name << ": echo";
    }
}

// Either line end byte counts as Enter (13), so "\r\n" answers two questions; Enter is not echoed.
TEST(ScriptConsole, KeyIsTheNextByte) {
    struct key_case {
        const char* name;
        std::string script;
        int first;
        int second;
        std::string echo;
    };
    const key_case cases[] = {
        {"letters", "nY", 'n', 'Y', "nY"},
        {"line feed is Enter", "\nY", 13, 'Y', "Y"},
        {"carriage return is Enter", "\r\n", 13, 13, ""},
        {"end of input answers Enter", "", 13, 13, ""},
        {"one byte then the end", "y", 'y', 13, "y"},
    };
    for (const key_case& c : cases) {
        console_capture capture(c.script);
        EXPECT_EQ(read_key_echo(), c.first) << c.name;
        EXPECT_EQ(read_key_echo(), c.second) << c.name;
        EXPECT_EQ(capture.text(), c.echo) << c.name;
    }
}

// x goes to the pause unechoed, and y is left for the line read after it.
TEST(ScriptConsole, PauseTakesOneByte) {
    console_capture capture("xy\n");
    run_pause();
    EXPECT_EQ(capture.text(), "Press any key to continue . . .\n");
    EXPECT_EQ(read_line(79), "y");
}

TEST(ScriptConsole, PauseAtTheEndOfInputGoesOn) {
    console_capture capture("");
    run_pause();
    EXPECT_EQ(capture.text(), "Press any key to continue . . .\n");
}

TEST(ScriptConsole, ClsWritesNothing) {
    console_capture capture("");
    run_cls();
    EXPECT_EQ(capture.text(), "");
}

// The console on a pseudo-terminal: keys are typed on the master side once the console has put
// the terminal in raw mode (typed earlier, the terminal's own line editing would take them), and
// the echo is read back there.
class TerminalConsole : public ::testing::Test {
  protected:
    int master = -1;
    int slave = -1;
    // Has a descriptor of its own from dup(), so that closing the stream leaves `slave` open.
    std::FILE* slave_out = nullptr;
    termios before{};

    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        slave_out = fdopen(dup(slave), "w");
        console_reset();
        console.in_fd = slave;
        console.out = slave_out;
        console.terminal = true;
        console.screen = true;
        console.cls_sequence = terminal_clear_sequence("xterm");
    }
    void TearDown() override {
        std::fclose(slave_out);
        console_reset();
        close(slave);
        close(master);
    }

    // Types `keys` when the console reads raw, then `later` after a pause.
    std::thread typist(std::string keys, std::string later = {}) {
        // The strings are copied into the thread, which outlives this call; it also uses the
        // fixture, so a test must join it before it ends.
        return std::thread([this, keys, later] {
            termios now{};
            // Polls up to 5000 times a millisecond apart, about five seconds, then types all the
            // same.
            for (int i = 0; i < 5000; ++i) {
                if (tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) break;
                usleep(1000);
            }
            send(keys);
            if (!later.empty()) {
                usleep(150000);
                send(later);
            }
        });
    }

    void send(const std::string& keys) {
        ssize_t written = write(master, keys.data(), keys.size());
        EXPECT_EQ(written, static_cast<ssize_t>(keys.size()));
    }

    // Everything the console wrote so far.
    std::string screen() {
        // The echo may still sit in the stream's buffer; after the flush, 100 ms without output
        // counts as the end.
        std::fflush(slave_out);
        std::string text;
        pollfd waiting{master, POLLIN, 0};
        char chunk[256];
        while (poll(&waiting, 1, 100) > 0) {
            ssize_t count = read(master, chunk, sizeof chunk);
            if (count <= 0) break;
            text.append(chunk, static_cast<std::size_t>(count));
        }
        return text;
    }

    // Raw mode must not outlive the call: line editing, input translation and the minimum read
    // count have to be as SetUp found them.
    void expect_restored(const char* name) {
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << name;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << name;
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]) << name;
    }
};

// Erasing one character echoes "\b \b": back, blank, back. For "ab\b\bc" that is two erasures and
// then c; with 7 characters allowed, ABCDEFGHI rings the bell twice, for H and I.
TEST_F(TerminalConsole, LineEditing) {
    struct edit_case {
        const char* name;
        std::string keys;
        std::string later;
        std::size_t max_chars;
        std::string line;
        std::string echo;
    };
    const edit_case cases[] = {
        {"backspace erases", "c:\\irx\x7f\r", "", 79, "c:\\ir", "c:\\irx\b \b"},
        {"control-H erases", "ab\b\bc\r", "", 79, "c", "ab\b \b\b \bc"},
        {"backspace on an empty line",
         "\x7f"
         "a\r",
         "", 79, "a", "a"},
        {"extra characters refused with a bell", "ABCDEFGHI\r", "", 7, "ABCDEFG", "ABCDEFG\a\a"},
        // A lone Esc is told from a cursor key by the pause after it.
        {"Esc clears the line", "abc\x1b", "xy\r", 79, "xy", "abc\b \b\b \b\b \bxy"},
        {"cursor and function keys ignored", "a\x1b[D\x1b[15~\x1bOPb\r", "", 79, "ab", "ab"},
        {"line feed ends the line too", "ok\n", "", 79, "ok", "ok"},
    };
    for (const edit_case& c : cases) {
        std::thread keys = typist(c.keys, c.later);
        EXPECT_EQ(read_line(c.max_chars), c.line) << c.name;
        keys.join();
        EXPECT_EQ(screen(), c.echo) << c.name;
        expect_restored(c.name);
    }
}

// A cursor key sends several bytes but counts as one key, returned as 0 and not echoed.
TEST_F(TerminalConsole, KeyWithEcho) {
    struct key_case {
        const char* name;
        std::string keys;
        int key;
        std::string echo;
    };
    const key_case cases[] = {
        {"letter echoed", "n", 'n', "n"},
        {"Enter", "\r", 13, ""},
        {"cursor key", "\x1b[A", 0, ""},
    };
    for (const key_case& c : cases) {
        std::thread keys = typist(c.keys);
        EXPECT_EQ(read_key_echo(), c.key) << c.name;
        keys.join();
        EXPECT_EQ(screen(), c.echo) << c.name;
        expect_restored(c.name);
    }
}

TEST_F(TerminalConsole, PauseWaitsForOneKeyAndKeepsTypeAhead) {
    std::thread keys = typist("\x1bOPz");
    // The pause swallows the whole sequence Esc O P as one key; z must survive the return to the
    // old terminal modes and answer the next question.
    run_pause();
    keys.join();
    // The terminal's output processing turns the line feed into "\r\n".
    EXPECT_EQ(screen(), "Press any key to continue . . .\r\n");
    expect_restored("pause");
    EXPECT_EQ(read_key_echo(), 'z');
}

TEST_F(TerminalConsole, ClsClearsAndHomes) {
    run_cls();
    EXPECT_EQ(screen(), "\x1b[H\x1b[2J");
}

// Output into a file while a person types: no escape codes land in the file, keys stay raw.
TEST_F(TerminalConsole, ClsWritesNothingWhenOutputIsNoTerminal) {
    // `terminal` stays true, so keys are still read raw while the clear sequence is held back.
    console.screen = false;
    run_cls();
    EXPECT_EQ(screen(), "");
    std::thread keys = typist("n");
    EXPECT_EQ(read_key_echo(), 'n');
    keys.join();
}

} // namespace
