// The installer in a real terminal: an 80 x 25 tmux pane shows the title and the pattern, X ends
// it, and the shell's terminal settings are as they were.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace qv::platform;
using namespace qv::test;

namespace {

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
    ASSERT_EQ(
        std::system((tmux +
                     " new-session -d -x 80 -y 25 -s qv 'LANG=C.UTF-8 TERM=xterm-256color bash " +
                     d + "/run.sh'")
                        .c_str()),
        0);
    std::string pane;
    // The drive has no SCREEN: its report waits for Esc before the menu.
    bool reported = wait_for(
        [&] {
            pane = capture(tmux + " capture-pane -p -t qv");
            return pane.find("(C:\\SCREEN)   Press <Esc>") != std::string::npos;
        },
        10);
    EXPECT_TRUE(reported) << pane;
    std::system((tmux + " send-keys -t qv Escape").c_str());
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
    ASSERT_EQ(
        std::system((tmux +
                     " new-session -d -x 80 -y 25 -s qv 'LANG=C.UTF-8 TERM=xterm-256color bash " +
                     d + "/run.sh'")
                        .c_str()),
        0);
    bool ended = wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10);
    std::string pane = capture(tmux + " capture-pane -p -t qv");
    std::system((tmux + " kill-server").c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(read_file(dir.path / "status"), "1\n");
    EXPECT_NE(pane.find("installer: Cant find MENU.WD"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("QV_DRIVES is not set"), std::string::npos) << pane;
}

// Started directly with no QV_DRIVES: after the terminal is given back, the fatal text and then
// the line saying what to start, both on the shell's screen.
TEST(TerminalFrontEnd, FatalStopWithNoDrivesSaysWhatToStart) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    temp_dir dir; // the current directory, with no MENU.WD
    std::string server = unique_name("qv-fatal-");
    std::string tmux = "tmux -L " + server + " -f /dev/null";
    std::string d = dir.path.string();
    write_file(dir.path / "run.sh", "cd " + d + " && env -u QV_DRIVES " + QV_INSTALLER_BIN +
                                        "; echo $? > " + d + "/status; sleep 30\n");
    ASSERT_EQ(
        std::system((tmux +
                     " new-session -d -x 200 -y 25 -s qv 'LANG=C.UTF-8 TERM=xterm-256color bash " +
                     d + "/run.sh'")
                        .c_str()),
        0);
    bool ended = wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10);
    std::string pane = capture(tmux + " capture-pane -p -t qv");
    std::system((tmux + " kill-server").c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(read_file(dir.path / "status"), "1\n");
    const auto fatal = pane.find("installer: Cant find MENU.WD\n");
    ASSERT_NE(fatal, std::string::npos) << pane;
    EXPECT_NE(pane.find("installer: QV_DRIVES is not set", fatal), std::string::npos) << pane;
    EXPECT_NE(pane.find("start quorvel-installer"), std::string::npos) << pane;
}

} // namespace

namespace {

// The drives of these runs have no SCREEN: its report waits for Esc before the menu.
bool dismiss_screen_report(const tmux_session& session) {
    if (!session.pane_shows("(C:\\SCREEN)   Press <Esc>")) return false;
    session.send("Escape");
    return true;
}

// The shell around the installer: records the terminal's modes before and after, the
// installer's process id, its standard error and its exit status, then idles so that the
// pane stays for inspection.
std::filesystem::path write_run_script(const temp_dir& dir, const std::string& environment) {
    const std::string d = dir.path.string();
    const std::string script = "ulimit -c 0; stty -g > " + d + "/before; (echo $BASHPID > " + d +
                               "/pid; exec env " + environment + " QV_DRIVES=C=" + d + " " +
                               QV_INSTALLER_BIN + " 2> " + d + "/err); echo $? > " + d +
                               "/status; stty -a > " + d + "/modes; stty -g > " + d +
                               "/after; sleep 30\n";
    write_file(dir.path / "run.sh", script);
    return dir.path / "run.sh";
}

bool ended(const temp_dir& dir) {
    return wait_for([&] { return !read_file(dir.path / "after").empty(); }, 10);
}

// The shell's terminal is as it was: the same modes, line editing and echo on, the main
// screen back in view.
void expect_terminal_given_back(const temp_dir& dir, const tmux_session& session) {
    EXPECT_EQ(read_file(dir.path / "after"), read_file(dir.path / "before"));
    const std::string modes = " " + read_file(dir.path / "modes");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_FALSE(session.alternate_screen_on());
    const std::string pane = session.pane();
    EXPECT_EQ(pane.find("QUORVEL Installation"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Please enlarge"), std::string::npos) << pane;
}

// Signals: whatever ends the installer, the shell gets its terminal back.
TEST(TerminalFrontEnd, SignalsThatEndTheInstallerGiveTheTerminalBack) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct ending {
        const char* name;
        int signal;
    };
    const ending endings[] = {
        {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM},
        {"ABRT", SIGABRT}, {"PIPE", SIGPIPE}, {"SEGV", SIGSEGV},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.name);
        temp_dir dir;
        write_file(dir.path / "MENU.WD", minimal_message_file());
        tmux_session session(std::string("signal-") + e.name);
        ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 25));
        ASSERT_TRUE(dismiss_screen_report(session)) << session.pane();
        ASSERT_TRUE(session.pane_shows("QUORVEL Installation - Select menu letter"))
            << session.pane();
        EXPECT_TRUE(session.alternate_screen_on());
        const pid_t pid = std::atoi(read_file(dir.path / "pid").c_str());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, e.signal), 0);
        ASSERT_TRUE(ended(dir)) << session.pane();
        EXPECT_EQ(read_file(dir.path / "status"), std::to_string(128 + e.signal) + "\n");
        expect_terminal_given_back(dir, session);
    }
}

// 79 x 24 is one column short: the request to enlarge says both sizes, and Esc or Ctrl-C
// leaves it with status 1.
TEST(TerminalFrontEnd, TooSmallTerminalCanBeLeft) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    for (const char* key : {"Escape", "C-c"}) {
        SCOPED_TRACE(key);
        temp_dir dir;
        write_file(dir.path / "MENU.WD", minimal_message_file());
        tmux_session session("small");
        ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 24, 79));
        ASSERT_TRUE(session.pane_shows("It is now 79 x 24.")) << session.pane();
        const std::string notice = session.pane();
        EXPECT_NE(notice.find("to at least 80 x 24 characters."), std::string::npos) << notice;
        EXPECT_NE(notice.find("Press Esc or Ctrl-C to leave."), std::string::npos) << notice;
        session.send("x"); // typed blind: dropped
        session.send(key);
        ASSERT_TRUE(ended(dir)) << session.pane();
        EXPECT_EQ(read_file(dir.path / "status"), "1\n");
        EXPECT_EQ(read_file(dir.path / "err"),
                  "installer: left at the request to enlarge the terminal to 80 x 24\n");
        expect_terminal_given_back(dir, session);
    }
}

// However small the terminal, the way out of the request stays in view, broken into lines
// that fit, and works.
TEST(TerminalFrontEnd, WayOutOfTheRequestShowsAtAnySize) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_file(dir.path / "MENU.WD", minimal_message_file());
    tmux_session session("tiny");
    ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 3, 20));
    ASSERT_TRUE(session.pane_shows("Press Esc or Ctrl-C")) << session.pane();
    const std::string notice = session.pane();
    EXPECT_NE(notice.find("to leave."), std::string::npos) << notice;
    EXPECT_NE(notice.find("It is now 20 x 3."), std::string::npos) << notice;
    session.send("Escape");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "1\n");
}

TEST(TerminalFrontEnd, EnlargedTerminalGoesOnToTheMenu) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_file(dir.path / "MENU.WD", minimal_message_file());
    tmux_session session("enlarged");
    ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 23));
    ASSERT_TRUE(session.pane_shows("It is now 80 x 23.")) << session.pane();
    session.resize(25);
    ASSERT_TRUE(dismiss_screen_report(session)) << session.pane();
    ASSERT_TRUE(session.pane_shows("QUORVEL Installation - Select menu letter")) << session.pane();
    session.send("X");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    expect_terminal_given_back(dir, session);
}

// Errors: a terminal type that cannot drive the screen is named as the cause.
TEST(TerminalFrontEnd, TerminalTypeThatCannotServeIsNamed) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct terminal_type {
        const char* environment;
        std::string err;
    };
    const std::string hint = "; set QV_KEYS for a headless run\n";
    const terminal_type types[] = {
        {"-u TERM", "installer: TERM is not set: the screen needs the terminal's type (such as "
                    "TERM=xterm-256color)" +
                        hint},
        {"TERM=", "installer: TERM is not set: the screen needs the terminal's type (such as "
                  "TERM=xterm-256color)" +
                      hint},
        {"TERM=dumb",
         "installer: TERM=dumb cannot place the cursor, which the screen needs" + hint},
        {"TERM=no-such-terminal-qv",
         "installer: TERM=no-such-terminal-qv is not in the terminal database" + hint},
    };
    for (const terminal_type& t : types) {
        SCOPED_TRACE(t.environment);
        temp_dir dir;
        write_file(dir.path / "MENU.WD", minimal_message_file());
        tmux_session session("term");
        ASSERT_TRUE(session.start(write_run_script(dir, t.environment), 25));
        ASSERT_TRUE(ended(dir)) << session.pane();
        EXPECT_EQ(read_file(dir.path / "status"), "2\n");
        EXPECT_EQ(read_file(dir.path / "err"), t.err);
        EXPECT_EQ(read_file(dir.path / "after"), read_file(dir.path / "before"));
    }
}

const std::string title = " QUORVEL Installation - Select menu letter";
const std::string shade = "\u2591";

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// On a 100 x 30 terminal the 80 x 25 screen stands 10 columns in and 2 rows down: its top row
// (blank) on pane row 2, the pattern on rows 3 to 25, the title on row 26, nothing around it.
bool shows_centred_screen(const std::vector<std::string>& lines) {
    if (lines.size() < 27) return false;
    const std::string margin(10, ' ');
    // The work area's upper rows: the menu box stands in the bottom-right corner.
    for (int row = 3; row <= 17; ++row)
        if (lines[row] != margin + repeated(shade, 80)) return false;
    return lines[26].rfind(margin + title, 0) == 0 && lines[0].empty() && lines[1].empty() &&
           lines[2].empty() && (lines.size() < 28 || lines[27].empty());
}

TEST(TerminalFrontEnd, LargerTerminalShowsTheScreenCentred) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_file(dir.path / "MENU.WD", minimal_message_file());
    tmux_session session("centred");
    ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 30, 100));
    ASSERT_TRUE(dismiss_screen_report(session)) << session.pane();
    std::vector<std::string> lines;
    EXPECT_TRUE(session.pane_lines_until(shows_centred_screen, lines)) << session.pane();
    session.send("X");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    expect_terminal_given_back(dir, session);
}

// A terminal that shrinks below 80 x 25 while the menu is shown gets the request to enlarge it
// in place of a torn picture; grown again, it shows the whole screen, centred, and the run goes
// on and ends as usual.
TEST(TerminalFrontEnd, ShrunkTerminalShowsANoticeAndGrownAgainTheScreen) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_file(dir.path / "MENU.WD", minimal_message_file());
    tmux_session session("shrink");
    ASSERT_TRUE(session.start(write_run_script(dir, "TERM=xterm-256color"), 30, 100));
    ASSERT_TRUE(dismiss_screen_report(session)) << session.pane();
    std::vector<std::string> lines;
    ASSERT_TRUE(session.pane_lines_until(shows_centred_screen, lines)) << session.pane();

    session.resize(20, 70);
    ASSERT_TRUE(session.pane_shows("It is now 70 x 20.")) << session.pane();
    const std::string notice = session.pane();
    EXPECT_NE(notice.find("Please enlarge the terminal"), std::string::npos) << notice;
    EXPECT_NE(notice.find("to at least 80 x 24 characters."), std::string::npos) << notice;
    EXPECT_EQ(notice.find("QUORVEL"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(shade), std::string::npos) << notice;

    session.resize(30, 100);
    EXPECT_TRUE(session.pane_lines_until(shows_centred_screen, lines)) << session.pane();
    EXPECT_EQ(session.pane().find("Please enlarge"), std::string::npos);

    session.send("X");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    EXPECT_EQ(read_file(dir.path / "err"), "");
    expect_terminal_given_back(dir, session);
}

namespace fs = std::filesystem;

// The built disk on drive C: (the directory of the run's own files).
void copy_disk(const temp_dir& dir) {
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), dir.path / entry.path().filename());
}

// 80 x 24: the same keys typed into an 80 x 25 and an 80 x 24 pane; at every step the shorter
// pane shows rows 2-25 of the other, the menu, a task and its end, and X ends both runs.
TEST(TerminalFrontEnd, EightyByTwentyFourShowsEverythingButTheBlankTopRow) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir full_dir;
    temp_dir short_dir;
    copy_disk(full_dir);
    copy_disk(short_dir);
    tmux_session full("full");
    tmux_session one_short("short");
    ASSERT_TRUE(full.start(write_run_script(full_dir, "TERM=xterm-256color"), 25));
    ASSERT_TRUE(one_short.start(write_run_script(short_dir, "TERM=xterm-256color"), 24));
    struct step {
        const char* keys; // typed into both, then
        const char* shown;
    };
    const step steps[] = {
        {"", "X  Leave the installation"},
        {"c", "Press the letter of your printer type:"},
        {"a", "The set-up is finished."},
        {"q", "X  Leave the installation"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.shown);
        if (*st.keys != '\0') {
            full.send(st.keys);
            one_short.send(st.keys);
        }
        ASSERT_TRUE(full.pane_shows(st.shown)) << full.pane();
        ASSERT_TRUE(one_short.pane_shows(st.shown)) << one_short.pane();
        std::vector<std::string> expected;
        std::vector<std::string> lines;
        // Both panes settle on the same picture, the top row dropped.
        const bool same = wait_for(
            [&] {
                expected = pane_lines(full.pane());
                lines = pane_lines(one_short.pane());
                if (expected.size() < 25 || lines.size() < 24) return false;
                return std::equal(lines.begin(), lines.begin() + 24, expected.begin() + 1);
            },
            10);
        EXPECT_TRUE(same) << full.pane() << "\n---\n" << one_short.pane();
        EXPECT_EQ(one_short.pane().find("Please enlarge"), std::string::npos);
    }
    full.send("X");
    one_short.send("X");
    ASSERT_TRUE(ended(full_dir)) << full.pane();
    ASSERT_TRUE(ended(short_dir)) << one_short.pane();
    EXPECT_EQ(read_file(full_dir.path / "status"), "0\n");
    EXPECT_EQ(read_file(short_dir.path / "status"), "0\n");
    EXPECT_EQ(read_file(short_dir.path / "err"), "");
    expect_terminal_given_back(short_dir, one_short);
}

// The Linux console has no alternate screen: after X the screen is cleared and the shell's
// next line starts clean at the bottom left.
TEST(TerminalFrontEnd, ConsoleWithoutAlternateScreenIsLeftClear) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : {"linux", "vt100"}) {
        SCOPED_TRACE(term);
        temp_dir dir;
        copy_disk(dir);
        const std::string d = dir.path.string();
        write_file(dir.path / "run.sh", "QV_DRIVES=C=" + d + " TERM=" + term + " " +
                                            QV_INSTALLER_BIN + "; s=$?; printf 'rc=%s\\n' $s; " +
                                            "echo $s > " + d + "/status; sleep 30\n");
        tmux_session session(std::string("console-") + term);
        ASSERT_TRUE(session.start(dir.path / "run.sh", 25));
        ASSERT_TRUE(session.pane_shows("Select menu letter")) << session.pane();
        session.send("X");
        ASSERT_TRUE(wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10));
        EXPECT_EQ(read_file(dir.path / "status"), "0\n");
        ASSERT_TRUE(session.pane_shows("rc=0")) << session.pane();
        std::vector<std::string> shown;
        for (const std::string& line : pane_lines(session.pane()))
            if (line.find_first_not_of(' ') != std::string::npos) shown.push_back(line);
        EXPECT_EQ(shown, std::vector<std::string>({"rc=0"})) << session.pane();
    }
}

// An arrow key whose ESC comes 50 ms before the rest (ssh over a slow line) is one key: at the
// menu it neither ends the installer nor starts a task, in the colour set-up it moves one
// element down. Esc alone still leaves, at once after the escape delay.
TEST(TerminalFrontEnd, ArrowKeySplitOverASlowLinkIsOneKey) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    copy_disk(dir);
    tmux_session session("slow");
    ASSERT_TRUE(session.start(write_run_script(dir, "-u ESCDELAY TERM=xterm-256color"), 25));
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    // One tmux command sequence, so that the pause is the sleep's and no client's start-up.
    const auto split_down = [&] {
        session.send("Escape \\; run-shell 'sleep 0.05' \\; send-keys -t qv -l '[B'");
    };
    const auto still_running = [&] { return read_file(dir.path / "status").empty(); };

    split_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(still_running());
    EXPECT_TRUE(session.pane_shows("QUORVEL Installation - Select menu letter", 1))
        << session.pane();
    EXPECT_EQ(session.pane().find("Type the letter of t"), std::string::npos) << session.pane();

    session.send("E");
    ASSERT_TRUE(session.pane_shows("Element 1 of 11")) << session.pane();
    split_down();
    ASSERT_TRUE(session.pane_shows("Element 2 of 11")) << session.pane();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(session.pane_shows("Element 2 of 11", 1)) << session.pane();
    EXPECT_TRUE(still_running());

    // Esc alone: the set-up ends (nothing changed, nothing saved), then the installer.
    session.send("Escape");
    ASSERT_TRUE(session.pane_shows("QUORVEL Installation - Select menu letter")) << session.pane();
    const auto sent = std::chrono::steady_clock::now();
    session.send("Escape");
    ASSERT_TRUE(ended(dir)) << session.pane();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    expect_terminal_given_back(dir, session);
}

// vt100 in a locale without UTF-8: the frames reach the terminal in its line-drawing set (SO,
// then the VT100 characters), and nothing above 7Fh is sent.
TEST(TerminalFrontEnd, FramesInTheLineDrawingSetWithoutUtf8) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    copy_disk(dir);
    const std::string d = dir.path.string();
    // The run waits until the pane's output is recorded.
    write_file(dir.path / "run.sh", "while [ ! -e " + d + "/go ]; do sleep 0.05; done; " +
                                        "LC_ALL=C TERM=vt100 QV_DRIVES=C=" + d + " " +
                                        QV_INSTALLER_BIN + "; echo $? > " + d +
                                        "/status; sleep 30\n");
    tmux_session session("vt100");
    ASSERT_TRUE(session.start(dir.path / "run.sh", 25));
    ASSERT_EQ(std::system((session.tmux + " pipe-pane -o -t qv 'cat >> " + d + "/bytes'").c_str()),
              0);
    write_file(dir.path / "go", "");
    ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
    const std::string pane = session.pane();
    session.send("X");
    ASSERT_TRUE(wait_for([&] { return !read_file(dir.path / "status").empty(); }, 10));
    EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    const std::string bytes = read_file(dir.path / "bytes");
    // The line-drawing set is chosen for G1 and shifted in: the pattern's checker board, then
    // the menu's frame (corners and the double line drawn single), its text out of the set.
    EXPECT_NE(bytes.find("\x1b)0"), std::string::npos);
    EXPECT_NE(bytes.find("\x0e" + std::string(80, 'a')), std::string::npos);
    EXPECT_NE(bytes.find("a\x1b[1mlqqqqqqqqqqqqqqqqqqqq"), std::string::npos);
    EXPECT_NE(bytes.find("qqqqqqqqk"), std::string::npos);
    // The title is in highlight U, bright and underlined in set 7 (bright alone was the current
    // window's text, in which it did not show): the frame's bright stays, the underline is added.
    EXPECT_NE(bytes.find("a\x1b[1mx\x1b[4m\x0fQUORVEL 1.12 INSTALLATION"), std::string::npos);
    for (const char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 7Fh";
    EXPECT_NE(pane.find("lqqqqqqqqqqqqqqqqqqqqqqqq"), std::string::npos) << pane;
}

// Whether a rendition sequence (ESC [ ... m) in `text` sets a foreground or background colour
// other than the default.
bool sets_a_colour(const std::string& text) {
    for (std::size_t at = text.find("\x1b["); at != std::string::npos;
         at = text.find("\x1b[", at + 1)) {
        std::vector<int> numbers{0};
        std::size_t i = at + 2;
        for (; i < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ';');
             ++i) {
            if (text[i] == ';')
                numbers.push_back(0);
            else
                numbers.back() = numbers.back() * 10 + (text[i] - '0');
        }
        if (i >= text.size() || text[i] != 'm') continue;
        for (const int n : numbers)
            if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) ||
                (n >= 100 && n <= 107))
                return true;
    }
    return false;
}

// No colours (xterm-mono), or colours refused (NO_COLOR): the installer finds a monochrome
// display and draws by its rules, so the desktop pattern, dark grey on a colour screen, shows.
TEST(TerminalFrontEnd, WithoutColoursThePatternShowsByTheMonochromeRules) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct colourless {
        const char* environment;
        bool pattern_shown;
    };
    // A video mode the user chose is kept: the colour screen's dark grey pattern cannot show.
    const colourless cases[] = {{"TERM=xterm-mono", true},
                                {"TERM=xterm-256color NO_COLOR=1", true},
                                {"TERM=xterm-mono QV_VIDEO_MODE=3", false}};
    for (const colourless& c : cases) {
        SCOPED_TRACE(c.environment);
        temp_dir dir;
        copy_disk(dir);
        tmux_session session("mono");
        ASSERT_TRUE(session.start(write_run_script(dir, c.environment), 25));
        ASSERT_TRUE(session.pane_shows("X  Leave the installation")) << session.pane();
        const std::vector<std::string> lines = pane_lines(session.pane());
        ASSERT_GE(lines.size(), 25u);
        EXPECT_EQ(lines[1], c.pattern_shown ? repeated(shade, 80) : std::string()) << lines[1];
        EXPECT_EQ(lines[24].rfind(title, 0), 0u) << lines[24];
        // Nothing in colour reaches the terminal: no foreground or background but the default.
        const std::string escapes = session.pane(true);
        EXPECT_FALSE(sets_a_colour(escapes)) << escapes;
        session.send("X");
        ASSERT_TRUE(ended(dir)) << session.pane();
        EXPECT_EQ(read_file(dir.path / "status"), "0\n");
    }
}

} // namespace
