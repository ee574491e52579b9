// The real installer, headless, on temporary drives: start-up checks, the menu and its ends.
#include "installer_fixture.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>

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

    void SetUp() override {
        env["QV_DRIVES"] = "C=" + drive_c.path.string();
        env["QV_SCREEN"] = (output.path / "screen.txt").string();
        env["QV_TRACE"] = (output.path / "trace.txt").string();
        write_file(drive_c.path / "MENU.WD", minimal_message_file());
    }

    installer_run run(const std::string& keys) {
        env["QV_KEYS"] = keys;
        installer_run r;
        r.result = run_program(QV_INSTALLER_BIN, env);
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
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(menu.lines[row], repeat(shade, 80)) << row;
    EXPECT_EQ(menu.lines[24], " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
    EXPECT_EQ(menu.attributes[1], repeat("07", 80));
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

} // namespace
