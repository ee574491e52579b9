// The front end on a real (pseudo) terminal: taking it over, drawing, keys, the request to
// enlarge a small terminal, and giving the terminal back on every way out.
#include "platform/terminal.h"
#include "pty_program.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace qv::platform;
using namespace qv::test;

namespace {

using screen_cells = std::array<std::uint8_t, 4000>;

screen_cells hello_screen() {
    screen_cells cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    const std::string text = "HELLO";
    for (std::size_t i = 0; i < text.size(); ++i) cells[i * 2] = static_cast<std::uint8_t>(text[i]);
    return cells;
}

// Runs `body` in a child on a new pseudo-terminal whose TERM the writer knows.
pty_child start_terminal_child(unsigned short rows, unsigned short columns,
                               const std::function<int(int results_fd)>& body) {
    pty_child child = qv::test::start_on_pty(rows, columns, {{"TERM", "xterm-256color"}}, body);
    if (child.pid < 0) ADD_FAILURE() << "no pseudo-terminal or child process";
    return child;
}

bool read_until(pty_child& child, std::string_view text, std::size_t from = 0) {
    return read_pty_until(child, text, from);
}

void send(const pty_child& child, std::string_view bytes) {
    ASSERT_TRUE(write_to_pty(child, bytes));
}

// Collects the rest of the output until the child has ended; its wait status.
int finish(pty_child& child) {
    int status = 0;
    if (!wait_for_pty_child(child, status)) ADD_FAILURE() << "the child did not end";
    return status;
}

std::vector<std::uint16_t> reported_words(const pty_child& child) {
    std::vector<std::uint16_t> words;
    std::uint16_t word = 0;
    while (::read(child.results, &word, sizeof word) == sizeof word) words.push_back(word);
    return words;
}

void report(int fd, std::uint16_t word) {
    if (::write(fd, &word, sizeof word) != sizeof word) ::_exit(91);
}

termios modes_of(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return t;
}

void expect_same_modes(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
}

constexpr std::string_view enter_alternate = "\x1b[?1049h";
constexpr std::string_view leave_alternate = "\x1b[?1049l";

TEST(TerminalFrontEnd, RefusesWhenNotATerminal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::_exit(terminal_open() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalFrontEnd, DrawsDeliversKeysAndRestores) {
    pty_child child = start_terminal_child(25, 80, [](int results) {
        if (!terminal_open()) return 10;
        // The terminal is raw while it is ours.
        if ((modes_of(STDIN_FILENO).c_lflag & (ICANON | ECHO | ISIG)) != 0) return 11;
        const screen_cells cells = hello_screen();
        terminal_present(cells, false, 0, 5, true);
        for (int i = 0; i < 3; ++i) {
            std::uint16_t word = 0;
            if (!terminal_poll_key(word, 10000)) return 12;
            report(results, word);
        }
        std::uint16_t word = 0;
        if (terminal_poll_key(word, 0)) return 13;
        terminal_close();
        terminal_close();
        return 0;
    });
    // As made, before the child could make it raw: read now, the child may have done so already.
    const termios before = child.modes_before;
    ASSERT_TRUE(read_until(child, "HELLO"));
    EXPECT_NE(child.output.find(enter_alternate), std::string::npos);
    // A sequence split over two writes, then a lone Esc, then an Alt letter.
    send(child, "\x1b[1;");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    send(child, "5D");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send(child, "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send(child, "\x1bx");
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reported_words(child), std::vector<std::uint16_t>({0x7300, 0x011B, 0x2D00}));
    EXPECT_NE(child.output.find(leave_alternate), std::string::npos);
    expect_same_modes(modes_of(child.slave), before);
    close_pty_child(child);
}

TEST(TerminalFrontEnd, SmallTerminalAsksToBeEnlarged) {
    pty_child child = start_terminal_child(20, 60, [](int results) {
        if (!terminal_open()) return 10;
        const screen_cells cells = hello_screen();
        terminal_present(cells, false, 0, 0, false);
        std::uint16_t word = 0;
        if (!terminal_poll_key(word, 10000)) return 12;
        report(results, word);
        terminal_close();
        return 0;
    });
    ASSERT_TRUE(read_until(child, "enlarge"));
    EXPECT_NE(child.output.find("60 x 20"), std::string::npos);
    EXPECT_EQ(child.output.find("HELLO"), std::string::npos);
    // Typed while nothing can be seen: dropped.
    send(child, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t seen = child.output.size();
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(::ioctl(child.master, TIOCSWINSZ, &size), 0);
    ASSERT_TRUE(read_until(child, "HELLO", seen));
    send(child, "q");
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reported_words(child), std::vector<std::uint16_t>({0x1071}));
    close_pty_child(child);
}

// The request to enlarge says both sizes; Esc or Ctrl-C asks to leave, any other key is
// dropped, and the look ends at once.
TEST(TerminalFrontEnd, RequestToEnlargeCanBeLeft) {
    struct leaving {
        std::string_view name;
        std::string_view bytes;
    };
    const leaving keys[] = {{"Esc", "\x1b"}, {"Ctrl-C", "\x03"}};
    for (const leaving& k : keys) {
        SCOPED_TRACE(k.name);
        pty_child child = start_terminal_child(24, 80, [](int results) {
            if (!terminal_open()) return 10;
            const screen_cells cells = hello_screen();
            terminal_present(cells, false, 0, 0, false);
            std::uint16_t word = 0;
            if (terminal_poll_key(word, 10000)) return 12;
            report(results, terminal_leave_requested() ? 1 : 0);
            // Once asked, later looks return at once too.
            if (terminal_poll_key(word, 10000)) return 13;
            terminal_close();
            return 0;
        });
        ASSERT_TRUE(read_until(child, "Press Esc or Ctrl-C to leave."));
        EXPECT_NE(child.output.find("to at least 80 x 25 characters."), std::string::npos);
        EXPECT_NE(child.output.find("It is now 80 x 24."), std::string::npos);
        send(child, "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send(child, k.bytes);
        const auto sent = std::chrono::steady_clock::now();
        const int status = finish(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(reported_words(child), std::vector<std::uint16_t>({1}));
        close_pty_child(child);
    }
}

// 80 x 24: the screen's rows 2-25 are shown while its top row is blank, and keys come through;
// once the top row holds something the request to enlarge (to 80 x 25) takes its place, and
// blank again, the screen is back.
TEST(TerminalFrontEnd, OneRowShortShowsAllButABlankTopRow) {
    pty_child child = start_terminal_child(24, 80, [](int results) {
        if (!terminal_open()) return 10;
        screen_cells cells{};
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        const auto write_text = [&](int row, std::string_view text) {
            for (std::size_t i = 0; i < text.size(); ++i)
                cells[(static_cast<std::size_t>(row) * 80 + i) * 2] =
                    static_cast<std::uint8_t>(text[i]);
        };
        write_text(1, "SECOND");
        write_text(24, "BOTTOM");
        terminal_present(cells, false, 24, 79, false);
        std::uint16_t word = 0;
        if (!terminal_poll_key(word, 10000)) return 12;
        report(results, word);
        screen_cells top = cells;
        for (std::size_t i = 0; i < 3; ++i) top[i * 2] = 'T';
        terminal_present(top, false, 24, 79, false);
        write_text(1, "AGAIN!");
        terminal_present(cells, false, 24, 79, false);
        if (!terminal_poll_key(word, 10000)) return 13;
        report(results, word);
        terminal_close();
        return 0;
    });
    ASSERT_TRUE(read_until(child, "BOTTOM"));
    // Row 2 of the screen on the terminal's first row, row 25 on its last.
    EXPECT_NE(child.output.find("\x1b[H\x1b[2J\x1b[37m\x1b[40mSECOND"), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[24;1HBOTTOM"), std::string::npos);
    EXPECT_EQ(child.output.find("enlarge"), std::string::npos);
    send(child, "q");
    ASSERT_TRUE(read_until(child, "AGAIN!"));
    const std::size_t notice = child.output.find("to at least 80 x 25 characters.");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_NE(child.output.find("It is now 80 x 24."), std::string::npos);
    EXPECT_LT(notice, child.output.find("AGAIN!"));
    EXPECT_EQ(child.output.find("TTT"), std::string::npos) << "the top row is never shown";
    send(child, "w");
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reported_words(child), std::vector<std::uint16_t>({0x1071, 0x1177}));
    close_pty_child(child);
}

// The escape delay is ESCDELAY's (100 ms by default): ESC with its rest 50 ms later is one key,
// and a lone Esc is delivered once the delay has passed.
TEST(TerminalFrontEnd, EscapeDelayWaitsForTheRestOfASequence) {
    struct delay_case {
        std::string_view name;
        std::map<std::string, std::string> env;
        int pause_ms;
        std::vector<std::uint16_t> words;
    };
    const delay_case cases[] = {
        {"default, 50 ms", {{"TERM", "xterm-256color"}}, 50, {0x5000}},
        {"ESCDELAY=300, 150 ms", {{"TERM", "xterm-256color"}, {"ESCDELAY", "300"}}, 150, {0x5000}},
        {"ESCDELAY=10, 150 ms",
         {{"TERM", "xterm-256color"}, {"ESCDELAY", "10"}},
         150,
         {0x011B, 0x1A5B, 0x3042}},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t expected = c.words.size();
        pty_child child = qv::test::start_on_pty(25, 80, c.env, [expected](int results) {
            if (!terminal_open()) return 10;
            terminal_present(hello_screen(), false, 0, 0, false);
            for (std::size_t i = 0; i < expected; ++i) {
                std::uint16_t word = 0;
                if (!terminal_poll_key(word, 10000)) return 12;
                report(results, word);
            }
            terminal_close();
            return 0;
        });
        ASSERT_GE(child.pid, 0);
        ASSERT_TRUE(read_until(child, "HELLO"));
        send(child, "\x1b");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
        send(child, "[B");
        const int status = finish(child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(reported_words(child), c.words);
        close_pty_child(child);
    }
    // A lone Esc arrives once the default delay has passed, well within a second.
    pty_child child = start_terminal_child(25, 80, [](int results) {
        if (!terminal_open()) return 10;
        terminal_present(hello_screen(), false, 0, 0, false);
        std::uint16_t word = 0;
        if (!terminal_poll_key(word, 10000)) return 12;
        report(results, word);
        terminal_close();
        return 0;
    });
    ASSERT_TRUE(read_until(child, "HELLO"));
    send(child, "\x1b");
    const auto sent = std::chrono::steady_clock::now();
    const int status = finish(child);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reported_words(child), std::vector<std::uint16_t>({0x011B}));
    close_pty_child(child);
}

// A write to a page that takes none: a real fault, raised by the hardware, not sent.
// Under the address sanitizer a real fault goes on to its report, which ends the program with
// an exit status of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool fault_reported_by_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool fault_reported_by_sanitizer = true;
#else
constexpr bool fault_reported_by_sanitizer = false;
#endif
#else
constexpr bool fault_reported_by_sanitizer = false;
#endif

[[noreturn]] void fault_on_read_only_page() {
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
    ::_exit(13);
}

TEST(TerminalFrontEnd, RestoredOnExitAndOnSignals) {
    enum class way { exit, signal, fault };
    struct ending {
        std::string_view name;
        int signal; // 0: the program ends through std::exit(1)
        way how = way::signal;
    };
    const ending endings[] = {
        {"exit", 0, way::exit},
        {"SIGINT", SIGINT},
        {"SIGTERM", SIGTERM},
        {"SIGHUP", SIGHUP},
        {"SIGQUIT", SIGQUIT},
        {"SIGABRT", SIGABRT},
        {"SIGUSR1", SIGUSR1},
        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},
        {"SIGPIPE", SIGPIPE},
        {"SIGXCPU", SIGXCPU},
        {"SIGXFSZ", SIGXFSZ},
        {"SIGVTALRM", SIGVTALRM},
        {"SIGSYS", SIGSYS},
        {"SIGSEGV", SIGSEGV},
        {"SIGBUS", SIGBUS},
        {"SIGFPE", SIGFPE},
        {"SIGILL", SIGILL},
        {"a fault", SIGSEGV, way::fault},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.name);
        const way how = e.how;
        pty_child child = start_terminal_child(25, 80, [how](int) {
            // The default actions of several of these write a core file; not here.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (!terminal_open()) return 10;
            const screen_cells cells = hello_screen();
            terminal_present(cells, false, 0, 0, false);
            if (how == way::exit) std::exit(1);
            if (how == way::fault) fault_on_read_only_page();
            std::uint16_t word = 0;
            terminal_poll_key(word, -1);
            return 12;
        });
        // As made, before the child could make it raw: read now, the child may have done so
        // already.
        const termios before = child.modes_before;
        ASSERT_TRUE(read_until(child, "HELLO"));
        if (how == way::signal) ::kill(child.pid, e.signal);
        const int status = finish(child);
        if (how == way::exit) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
        } else if (how == way::fault && fault_reported_by_sanitizer) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_NE(WEXITSTATUS(status), 0);
            EXPECT_NE(WEXITSTATUS(status), 13);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), e.signal);
        }
        EXPECT_NE(child.output.find(leave_alternate, child.output.find("HELLO")),
                  std::string::npos);
        expect_same_modes(modes_of(child.slave), before);
        close_pty_child(child);
    }
}

// A terminal without an alternate screen is left cleared with the cursor at the bottom left of
// the size it has at the end, not of the size it had at the start: grown from 80 x 25 to
// 100 x 30 while a key was awaited, or just before the end with no look at the keys since.
TEST(TerminalFrontEnd, LeftClearedWithTheCursorAtTheBottomLeftOfTheNewSize) {
    for (const char* term : {"linux", "vt100", "ansi"}) {
        for (const bool looked : {true, false}) {
            SCOPED_TRACE(testing::Message() << term << (looked ? ", keys looked at" : ""));
            pty_child child = qv::test::start_on_pty(25, 80, {{"TERM", term}}, [looked](int) {
                if (!terminal_open()) return 10;
                terminal_present(hello_screen(), false, 0, 0, false);
                std::uint16_t word = 0;
                if (looked) {
                    if (!terminal_poll_key(word, 10000)) return 12;
                } else {
                    // The resize comes meanwhile; nothing asks for keys.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                    while (std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                terminal_close();
                return 0;
            });
            ASSERT_GE(child.pid, 0);
            ASSERT_TRUE(read_until(child, "HELLO"));
            const std::size_t seen = child.output.size();
            winsize size{};
            size.ws_row = 30;
            size.ws_col = 100;
            ASSERT_EQ(::ioctl(child.master, TIOCSWINSZ, &size), 0);
            if (looked) {
                // The picture comes again, centred on the new size, before the key.
                ASSERT_TRUE(read_until(child, "\x1b[3;11H", seen));
                ASSERT_TRUE(read_until(child, "HELLO", seen));
                send(child, "q");
            }
            const int status = finish(child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            const std::size_t cleared = child.output.rfind("\x1b[H\x1b[J");
            ASSERT_NE(cleared, std::string::npos);
            const std::string tail = child.output.substr(cleared + 6);
            EXPECT_EQ(tail.rfind("\x1b[30;1H", 0), 0u) << testing::PrintToString(tail);
            close_pty_child(child);
        }
    }
}

// The request to enlarge never fills a row to the last column of a terminal that wraps as soon
// as that column is printed (ansi): at its bottom row that would scroll the request away. A
// terminal that defers the wrap (xterm) takes the full width.
TEST(TerminalFrontEnd, RequestToEnlargeLeavesTheLastColumnOfATerminalThatWrapsAtOnce) {
    struct width_case {
        const char* term;
        std::string_view last_line;
    };
    const width_case cases[] = {{"ansi", "leave."},
                                {"xterm-256color", "Press Esc or Ctrl-C to leave."}};
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.term);
        // Two rows of 29 columns: the way out on both, its 29 characters just fill a row.
        pty_child child = qv::test::start_on_pty(2, 29, {{"TERM", c.term}}, [](int) {
            if (!terminal_open()) return 10;
            terminal_present(hello_screen(), false, 0, 0, false);
            std::uint16_t word = 0;
            terminal_poll_key(word, 10000);
            terminal_close();
            return terminal_leave_requested() ? 0 : 11;
        });
        ASSERT_GE(child.pid, 0);
        ASSERT_TRUE(read_until(child, c.last_line));
        EXPECT_EQ(child.output.find("HELLO"), std::string::npos);
        if (c.last_line.size() < 29) {
            EXPECT_EQ(child.output.find("to leave."), std::string::npos);
            EXPECT_NE(child.output.find("\x1b[2;12Hleave."), std::string::npos)
                << testing::PrintToString(child.output);
        }
        send(child, "\x1b");
        const int status = finish(child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        close_pty_child(child);
    }
}

} // namespace
