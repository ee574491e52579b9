// The real installer, headless, on temporary drives: start-up checks, the menu and its ends.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::platform;
using namespace qv::test;

namespace fs = std::filesystem;

namespace {

struct installer_run {
    program_result result;
    screen_dump screen;
    int dumps = 0;
    std::string trace;
};

struct InstallerStart : ::testing::Test {
    temp_dir drive_c;
    temp_dir output;
    std::map<std::string, std::string> env;
    int limit_seconds = 60; // a run still going then is killed

    void SetUp() override {
        env["QV_DRIVES"] = "C=" + drive_c.path.string();
        env["QV_SCREEN"] = (output.path / "screen.txt").string();
        env["QV_TRACE"] = (output.path / "trace.txt").string();
        write_file(drive_c.path / "MENU.WD", minimal_message_file());
    }

    // The drive has no SCREEN: the menu loop reports it (147, with the path) and waits for Esc
    // before the menu comes up.
    installer_run run(const std::string& keys, const std::string& program = QV_INSTALLER_BIN) {
        env["QV_KEYS"] = "<Esc> " + keys;
        installer_run r;
        r.result = run_program(program, env, "", "", limit_seconds);
        std::string dumps = read_file(output.path / "screen.txt");
        r.dumps = count_screen_dumps(dumps);
        last_screen_dump(dumps, r.screen);
        r.trace = read_file(output.path / "trace.txt");
        return r;
    }
};

const std::string shade = "\u2591"; // the work-area pattern, character 176

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(InstallerStart, MenuShowsTitleOnPatternedWorkArea) {
    auto r = run("<dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps, 2); // the one asked for and the final one
    std::string dumps = read_file(output.path / "screen.txt");
    screen_dump menu;
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
    EXPECT_EQ(menu.header, "--- screen 1: mode 3, page 0, cursor row 25 col 80");
    EXPECT_EQ(menu.lines[0], std::string(80, ' '));
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(menu.lines[row], repeat(shade, 80)) << row;
    // Message 39 (30 x 3) in the bottom-right corner: frame from column 49 and screen row 20 to
    // column 80 and row 24, in the message colours (built-in: 07).
    const std::string left = repeat(shade, 48);
    EXPECT_EQ(menu.lines[19], left + "\u2554" + repeat("\u2550", 30) + "\u2557");
    EXPECT_EQ(menu.lines[20], left + "\u2551Installation menu" + std::string(13, ' ') + "\u2551");
    EXPECT_EQ(menu.lines[21], left + "\u2551" + std::string(30, ' ') + "\u2551");
    EXPECT_EQ(menu.lines[23], left + "\u255A" + repeat("\u2550", 30) + "\u255D");
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(menu.attributes[row], repeat("07", 80)) << row;
    EXPECT_EQ(menu.lines[24], " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
    EXPECT_EQ(menu.attributes[24], repeat("78", 80));
}

TEST_F(InstallerStart, EscAndXEndWithStatusZero) {
    for (const char* keys : {"<Esc>", "x", "X", "a b <F2> x"}) {
        auto r = run(keys);
        EXPECT_EQ(r.result.exit_code, 0) << keys << ": " << r.result.err;
        EXPECT_NE(r.trace.find("exit 0"), std::string::npos) << keys;
        // The end clears the status line in attribute 7.
        EXPECT_EQ(r.screen.attributes[24], repeat("07", 80)) << keys;
    }
}

TEST_F(InstallerStart, FunctionKeyIsRefusedWithTheRefusalTone) {
    auto r = run("<F1> <Esc>");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_NE(r.trace.find("tone 800 1\n"), std::string::npos) << r.trace;
}

TEST_F(InstallerStart, VersionKeyShowsTheVersionAndSwallowsTheNextKey) {
    auto r = run("r <dump> x <wait:1> <Esc>");
    // x only dismisses the version; Esc then ends.
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    std::string dumps = read_file(output.path / "screen.txt");
    screen_dump shown;
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.find("--- screen 2")), shown));
    EXPECT_EQ(shown.lines[24].substr(0, 6), " 1.12 ");
    EXPECT_NE(r.trace.find("tone 1400 1"), std::string::npos);
}

TEST_F(InstallerStart, UsedUpScriptEndsWithStatusThree) {
    auto r = run("a");
    EXPECT_EQ(r.result.exit_code, 3);
    EXPECT_NE(r.result.err.find("key script exhausted"), std::string::npos);
    EXPECT_EQ(r.dumps, 1);
}

TEST_F(InstallerStart, MalformedScriptIsRefusedBeforeStart) {
    auto r = run("a <Bogus> x");
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.err.find("<Bogus>"), std::string::npos) << r.result.err;
    EXPECT_EQ(r.dumps, 0);
}

TEST_F(InstallerStart, IllFormedUtf8InTheScriptIsRefusedBeforeStart) {
    for (const char* token : {"\xE0\x83\x87", "\xED\xA0\x80"}) { // overlong, surrogate
        SCOPED_TRACE(token);
        auto r = run(std::string("a ") + token + " x");
        EXPECT_EQ(r.result.exit_code, 2);
        EXPECT_NE(r.result.err.find(token), std::string::npos) << r.result.err;
        EXPECT_EQ(r.dumps, 0);
    }
}

TEST_F(InstallerStart, OldDosStops) {
    env["QV_DOS_VERSION"] = "1.0";
    auto r = run("x");
    EXPECT_EQ(r.result.exit_code, 1);
    EXPECT_EQ(r.screen.lines[24], "Wrong DOS" + std::string(71, ' '));
    EXPECT_EQ(r.screen.attributes[24], repeat("07", 80));
    EXPECT_NE(r.trace.find("exit 1"), std::string::npos);
}

TEST_F(InstallerStart, CurrentDirectoryOfTwentyTwoCharactersIsABadPath) {
    fs::create_directories(drive_c.path / "ABCDEFGH" / "ABCDEFGH" / "ABCD");
    fs::create_directories(drive_c.path / "ABCDEFGH" / "ABCDEFGH" / "ABC");
    write_file(drive_c.path / "ABCDEFGH" / "ABCDEFGH" / "ABC" / "MENU.WD", minimal_message_file());

    env["QV_CURRENT"] = "C:\\ABCDEFGH\\ABCDEFGH\\ABCD";
    auto bad = run("x");
    EXPECT_EQ(bad.result.exit_code, 1);
    EXPECT_EQ(bad.screen.lines[24], "Bad Path" + std::string(72, ' '));

    env["QV_CURRENT"] = "C:\\ABCDEFGH\\ABCDEFGH\\ABC"; // 21 characters
    auto good = run("x");
    EXPECT_EQ(good.result.exit_code, 0) << good.result.err;
    EXPECT_EQ(good.screen.lines[24], std::string(80, ' '));
}

TEST_F(InstallerStart, MissingMessageFileStops) {
    fs::remove(drive_c.path / "MENU.WD");
    fs::create_directories(drive_c.path / "QV");
    write_file(drive_c.path / "QV" / "MENU.WD", minimal_message_file()); // elsewhere: not used
    auto r = run("x");
    EXPECT_EQ(r.result.exit_code, 1);
    EXPECT_EQ(r.screen.lines[24], "Cant find MENU.WD" + std::string(63, ' '));
}

// Started directly with no QV_DRIVES, the installer has only the current directory as C:: the
// fatal stop is told as ever, then what to start instead. Configured drives get no such line.
TEST_F(InstallerStart, NoDrivesConfiguredAddsWhatToStart) {
    const std::string hint =
        "installer: QV_DRIVES is not set, so the current directory was C: and no drive held the "
        "distribution disk; start quorvel-installer, which mounts the disk as A:, or set "
        "QV_DRIVES (such as A=disk,ro;C=.)\n";
    temp_dir empty;
    env.erase("QV_DRIVES");
    env["QV_KEYS"] = "x";
    program_result unset = run_program(QV_INSTALLER_BIN, env, "", empty.path.string());
    EXPECT_EQ(unset.exit_code, 1);
    EXPECT_EQ(unset.err, "installer: Cant find MENU.WD\n" + hint);

    // The current directory holds the disk: no fatal stop, no hint.
    write_file(empty.path / "MENU.WD", minimal_message_file());
    env["QV_KEYS"] = "<Esc> x";
    program_result found = run_program(QV_INSTALLER_BIN, env, "", empty.path.string());
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.err, "");

    fs::remove(empty.path / "MENU.WD");
    env["QV_DRIVES"] = "C=" + empty.path.string();
    program_result given = run_program(QV_INSTALLER_BIN, env, "", empty.path.string());
    EXPECT_EQ(given.exit_code, 1);
    EXPECT_EQ(given.err, "installer: Cant find MENU.WD\n");
}

TEST_F(InstallerStart, SmallMemoryIsFull) {
    env["QV_MEMORY_KB"] = "100";
    auto r = run("x");
    EXPECT_EQ(r.result.exit_code, 1);
    EXPECT_EQ(r.screen.lines[24], "Memory full" + std::string(69, ' '));
}

TEST_F(InstallerStart, ExpandedMemoryHoldsTheStoreAndIsReleased) {
    env["QV_EMS_PAGES"] = "8";
    auto r = run("x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    auto allocate = r.trace.find("ems-allocate 5 ");
    auto release = r.trace.find("ems-release ");
    ASSERT_NE(allocate, std::string::npos) << r.trace;
    ASSERT_NE(release, std::string::npos) << r.trace;
    EXPECT_LT(allocate, release);
    EXPECT_LT(release, r.trace.find("exit 0"));
}

TEST_F(InstallerStart, ConventionalStoreAllocatesNoExpandedMemory) {
    auto r = run("x");
    EXPECT_EQ(r.result.exit_code, 0);
    EXPECT_EQ(r.trace.find("ems-"), std::string::npos);
}

// Nothing hangs: a program that waits by looking for a key, with no clock read between the
// looks (the version prompt), still lets a <wait:N> run down, and the run ends at once.
TEST_F(InstallerStart, WaitsAtAPromptThatOnlyLooksRunDown) {
    struct waiting_script {
        const char* keys;
        int dumps;
    };
    limit_seconds = 10; // a hang, with a generous margin over the second allowed
    const waiting_script scripts[] = {
        {"r <wait:1> x <Esc>", 1},
        {"r <wait:1> <dump> x <Esc>", 2},
        {"r <wait:1100> <dump> x <wait:3> <Esc>", 2},
        // The longest wait costs no more than a short one, at the prompt and in the menu.
        {"r <wait:100000000> <dump> x <wait:100000000> <Esc>", 2},
    };
    for (const waiting_script& w : scripts) {
        SCOPED_TRACE(w.keys);
        fs::remove(output.path / "screen.txt");
        auto r = run(w.keys);
        EXPECT_FALSE(r.result.timed_out);
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        EXPECT_EQ(r.result.err, "");
        EXPECT_LT(r.result.seconds, 1.0);
        EXPECT_EQ(r.dumps, w.dumps);
        if (w.dumps < 2) continue;
        // The wait ran down while the version was shown; x then dismissed it.
        std::string dumps = read_file(output.path / "screen.txt");
        screen_dump shown;
        ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.find("--- screen 2")), shown));
        EXPECT_EQ(shown.lines[24].substr(0, 6), " 1.12 ");
    }
}

// Errors: every refusal names its variable and cuts a long token; every fatal stop and every
// output that cannot be written says so on standard error.
TEST_F(InstallerStart, FaultsAreToldOnStandardError) {
    struct fault {
        const char* name;
        std::map<std::string, std::string> settings;
        std::string keys;
        int status;
        std::string err; // the whole of standard error; a trailing '*' matches any rest
    };
    const std::string out = output.path.string();
    const std::string long_value(60, '7');
    const fault faults[] = {
        {"missing MENU.WD", {}, "x", 1, "installer: Cant find MENU.WD\n"},
        {"old DOS", {{"QV_DOS_VERSION", "1.0"}}, "x", 1, "installer: Wrong DOS\n"},
        {"small memory", {{"QV_MEMORY_KB", "100"}}, "x", 1, "installer: Memory full\n"},
        {"no drive",
         {{"QV_DRIVES", ""}},
         "x",
         2,
         "installer: QV_DRIVES: no drive given (LETTER=directory, joined by ';')\n"},
        {"empty QV_CURRENT",
         {{"QV_CURRENT", ""}},
         "x",
         2,
         "installer: QV_CURRENT: bad value \"\"\n"},
        {"unknown key", {}, "a <bogus> x", 2, "installer: QV_KEYS: unknown key <bogus>\n"},
        {"long unknown key",
         {},
         "<" + std::string(60, 'k') + ">",
         2,
         "installer: QV_KEYS: unknown key <" + std::string(39, 'k') + "...\n"},
        {"bad wait",
         {},
         "<wait:0>",
         2,
         "installer: QV_KEYS: bad wait (1 to 100000000 ticks) <wait:0>\n"},
        {"unclosed quote", {}, "\"abc", 2, "installer: QV_KEYS: unclosed quote \"abc\n"},
        {"long setting",
         {{"QV_MEMORY_KB", long_value}},
         "x",
         2,
         "installer: QV_MEMORY_KB: bad value \"" + long_value.substr(0, 40) + "...\"\n"},
        {"bad mount",
         {{"QV_DRIVES", "C"}},
         "x",
         2,
         "installer: QV_DRIVES: \"C\": not LETTER=directory\n"},
        {"screen in a missing directory",
         {{"QV_SCREEN", out + "/none/screen.txt"}},
         "x",
         2,
         "installer: QV_SCREEN: cannot write " + out +
             "/none/screen.txt: No such file or directory\n"},
        {"screen is a directory",
         {{"QV_SCREEN", out}},
         "x",
         2,
         "installer: QV_SCREEN: cannot write " + out + ": Is a directory\n"},
        {"screen takes no writes",
         {{"QV_SCREEN", "/proc/version"}},
         "x",
         2,
         "installer: QV_SCREEN: cannot write /proc/version: *"},
        {"trace in a missing directory",
         {{"QV_TRACE", out + "/none/trace.txt"}},
         "x",
         2,
         "installer: QV_TRACE: cannot write " + out +
             "/none/trace.txt: No such file or directory\n"},
        {"trace is a directory",
         {{"QV_TRACE", out}},
         "x",
         2,
         "installer: QV_TRACE: cannot write " + out + ": Is a directory\n"},
        {"trace takes no writes",
         {{"QV_TRACE", "/proc/version"}},
         "x",
         2,
         "installer: QV_TRACE: cannot write /proc/version: *"},
        {"screen is a FIFO nothing reads",
         {{"QV_SCREEN", out + "/fifo"}},
         "x",
         2,
         "installer: QV_SCREEN: cannot write " + out + "/fifo: it is a FIFO that nothing reads\n"},
        {"trace is a FIFO nothing reads",
         {{"QV_TRACE", out + "/fifo"}},
         "x",
         2,
         "installer: QV_TRACE: cannot write " + out + "/fifo: it is a FIFO that nothing reads\n"},
        {"screen on a full device",
         {{"QV_SCREEN", "/dev/full"}},
         "x",
         5,
         "installer: QV_SCREEN: cannot write /dev/full: No space left on device\n"},
        {"screen on a full device at a dump",
         {{"QV_SCREEN", "/dev/full"}},
         "<dump> x",
         5,
         "installer: QV_SCREEN: cannot write /dev/full: No space left on device\n"},
        {"trace on a full device",
         {{"QV_TRACE", "/dev/full"}},
         "x",
         5,
         "installer: QV_TRACE: cannot write /dev/full: No space left on device\n"},
    };
    ASSERT_EQ(::mkfifo((output.path / "fifo").c_str(), 0600), 0);
    limit_seconds = 20; // a FIFO that holds up the start fails the case instead of the suite
    const auto saved_env = env;
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        env = saved_env;
        for (const auto& [name, value] : f.settings) env[name] = value;
        fs::remove(output.path / "screen.txt");
        if (std::string(f.name) == "missing MENU.WD") fs::remove(drive_c.path / "MENU.WD");
        auto r = run(f.keys);
        write_file(drive_c.path / "MENU.WD", minimal_message_file());
        EXPECT_FALSE(r.result.timed_out);
        EXPECT_EQ(r.result.exit_code, f.status);
        if (f.err.ends_with('*')) {
            const std::string head = f.err.substr(0, f.err.size() - 1);
            EXPECT_EQ(r.result.err.substr(0, head.size()), head) << r.result.err;
            EXPECT_EQ(std::count(r.result.err.begin(), r.result.err.end(), '\n'), 1)
                << r.result.err;
        } else {
            EXPECT_EQ(r.result.err, f.err);
        }
        // A refused start leaves no screen dump; a fatal stop ends with its final one.
        if (f.status == 2) {
            EXPECT_EQ(r.dumps, 0);
        } else if (f.status == 1) {
            EXPECT_EQ(r.dumps, 1);
        }
    }
}

// A FIFO that a reader holds open takes the dumps and the trace like a file.
TEST_F(InstallerStart, FifoWithAReaderTakesTheDumpsAndTheTrace) {
    const fs::path screen = output.path / "screen.fifo";
    const fs::path trace = output.path / "trace.fifo";
    ASSERT_EQ(::mkfifo(screen.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    const int screen_reader = ::open(screen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int trace_reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(screen_reader, 0);
    ASSERT_GE(trace_reader, 0);
    env["QV_SCREEN"] = screen.string();
    env["QV_TRACE"] = trace.string();
    limit_seconds = 20;
    auto r = run("x"); // one final dump and a few trace lines: well inside a pipe's buffer
    auto drain = [](int fd) {
        std::string text;
        char block[4096];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) text.append(block, n);
        ::close(fd);
        return text;
    };
    const std::string dumps = drain(screen_reader);
    const std::string lines = drain(trace_reader);
    EXPECT_FALSE(r.result.timed_out);
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(count_screen_dumps(dumps), 1);
    EXPECT_TRUE(lines.ends_with("exit 0\n")) << lines;
}

// A dump that fails after a good start (here a file-size limit) ends the run with status 5.
TEST_F(InstallerStart, DumpThatFailsLaterEndsTheRun) {
    const fs::path wrapper = output.path / "limited.sh";
    write_file(wrapper, "#!/bin/sh\ntrap '' XFSZ\nulimit -f 4\nexec \"$QV_INSTALLER\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    env["QV_INSTALLER"] = QV_INSTALLER_BIN;
    auto r = run("<dump> x", wrapper.string());
    EXPECT_EQ(r.result.exit_code, 5);
    EXPECT_EQ(r.result.err, "installer: QV_SCREEN: cannot write " +
                                (output.path / "screen.txt").string() + ": File too large\n");
    EXPECT_LE(fs::file_size(output.path / "screen.txt"), 4096u);
    // The run ended at the failed dump: x was never taken.
    EXPECT_NE(r.trace.find("exit 5"), std::string::npos) << r.trace;
}

} // namespace
