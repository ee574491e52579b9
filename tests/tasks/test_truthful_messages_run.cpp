// What the installer says is true: headless runs on temporary drives, each case the screen a
// user gets after a task (the box it shows, the status line, what it never claims) and the
// files that prove it.
#include "headless_run.h"
#include "px_file_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const std::string cannot_open = "cannot be opened";
const std::string cannot_create = "cannot be created";
const std::string written_in_full = "could not be written in full";
const std::string complete = "The conversion is complete.";

// The drives of a case: `a` and `c` as host directories with their mount options.
struct drives {
    fs::path a;
    fs::path c;
};

struct said_case {
    const char* name;
    std::function<void(const drives& d)> prepare;
    std::string a_options; // empty: no A: mounted
    std::string c_options;
    std::string current;
    std::string keys;
    std::size_t dump; // the dump the texts below are looked for in
    std::vector<std::string> shown;
    std::vector<std::string> never_shown; // in any dump
    std::string status_starts;            // the status line of that dump begins so, if given
    std::function<void(const drives& d)> check;
};

// Failures name the case, not its bytes.
[[maybe_unused]] void PrintTo(const said_case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<said_case>& info) {
    return info.param.name;
}

struct TruthfulMessages : ::testing::TestWithParam<said_case> {};

// A: and C: both hold the disk's files (C: as after a copy), C:\PX the older notes.
TEST_P(TruthfulMessages, TheScreenSaysWhatHappened) {
    const said_case& c = GetParam();
    temp_dir root;
    const drives d{root.path / "a", root.path / "c"};
    for (const fs::path& dir : {d.a, d.c}) copy_disk_to(dir);
    fs::create_directories(d.c / "PX");
    fs::create_directories(d.c / "QV");
    if (c.prepare) c.prepare(d);
    std::string mounts = "C=" + d.c.string() + c.c_options;
    if (!c.a_options.empty()) mounts = "A=" + d.a.string() + c.a_options + ";" + mounts;

    const headless_run r = run_headless(mounts, c.current, c.keys);
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_LT(c.dump, r.dumps.size());
    for (const std::string& text : c.shown) EXPECT_TRUE(r.shows(c.dump, text)) << text;
    for (const std::string& text : c.never_shown) EXPECT_FALSE(r.any_shows(text)) << text;
    if (!c.status_starts.empty()) {
        EXPECT_EQ(r.status(c.dump).rfind(c.status_starts, 0), 0u) << r.status(c.dump);
    }
    if (c.check) c.check(d);
}

void screen_unchanged(const drives& d) {
    EXPECT_EQ(read_file(d.c / "SCREEN"), read_file(disk / "SCREEN"));
}

// SCREEN of the disk holds the 8 factory sets: a save can add set 9, no higher.
void set_nine_added(const drives& d) {
    const std::string screen = read_file(d.c / "SCREEN");
    ASSERT_EQ(screen.size(), 9u * 32);
    EXPECT_EQ(screen.substr(0, 8 * 32), read_file(disk / "SCREEN"));
}

const said_case said_cases[] = {
    // & and * are changes: Esc offers the save, and Esc at the number leaves without it.
    {"AmpersandThenEscAsksTheSave",
     nullptr,
     "",
     "",
     "C:\\",
     "E & <Esc> <dump> <Esc> x",
     0,
     {"Save the colour set"},
     {},
     " (9) Number, 9 to 9:",
     screen_unchanged},
    {"StarThenEscAsksTheSave",
     nullptr,
     "",
     "",
     "C:\\",
     "E * <Esc> <dump> <Esc> x",
     0,
     {"Save the colour set"},
     {},
     " (9) Number, 9 to 9:",
     screen_unchanged},
    // "12" is brought to 9, the highest the file can take: the prompt says so, and the status
    // line names the set written.
    {"SetTwelveIsSavedAsNineAndSaysSo",
     nullptr,
     "",
     "",
     "C:\\",
     "E I S <dump> 1 2 <Enter> <dump> <Esc> x",
     1,
     {},
     {},
     " Element 1 of 11: text of windows - saved as set 9",
     set_nine_added},
    // The save on leaving goes straight back to the menu: the prompt's answer named the set.
    {"SaveOnLeavingGoesBackToTheMenu",
     nullptr,
     "",
     "",
     "C:\\",
     "E I <Esc> 1 2 <Enter> <dump> x",
     0,
     {"X  Leave the installation"},
     {"Colour set 9 saved"},
     " QUORVEL Installation - Select menu letter",
     set_nine_added},
    // With set 8 current (loaded with L) the proposal is 9, the one number the prompt states.
    {"SetEightCurrentProposesNine",
     nullptr,
     "",
     "",
     "C:\\",
     "E L 8 <Enter> I <Esc> <dump> <Enter> <dump> x",
     1,
     {"X  Leave the installation"},
     {"(8) Number"},
     " QUORVEL Installation - Select menu letter",
     [](const drives& d) {
         set_nine_added(d);
         // Set 8's colours with the text of windows made intense, marked as made in colour.
         std::string expected = read_file(disk / "SCREEN").substr(7 * 32, 32);
         expected[0] = 2;
         expected[4] = static_cast<char>(expected[4] ^ 0x08);
         expected.replace(16, 16, std::string(16, '\0'));
         EXPECT_EQ(read_file(d.c / "SCREEN").substr(8 * 32), expected);
     }},
    // The store-size step: nothing to size is no error; a GLOBAL.GA it cannot write is named
    // on the status line under the closing message.
    {"ConversionWithoutNotePx",
     [](const drives& d) { write_file(d.c / "PX" / "OTHER.PX", px_one_note(100)); },
     "",
     "",
     "C:\\",
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     0,
     {complete},
     {cannot_open},
     "",
     [](const drives& d) {
         EXPECT_EQ(read_file(d.c / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"));
     }},
    {"ConversionInTheLaunchersLayout",
     [](const drives& d) { write_file(d.c / "PX" / "NOTE.PX", px_one_note(30000)); },
     ",ro",
     "",
     "A:\\",
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     0,
     {complete},
     {cannot_create, cannot_open, written_in_full},
     " Store size not stored (A:\\GLOBAL.GA)",
     [](const drives& d) {
         EXPECT_TRUE(fs::exists(d.c / "QV" / "NOTE.WD"));
         EXPECT_EQ(read_file(d.a / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"));
     }},
    // Failures name the file being written, never the hold file.
    {"WriteProtectedSaveNamesGlobalGa",
     nullptr,
     "",
     ",ro",
     "C:\\",
     "D <dump> <Esc> <Esc> x",
     0,
     {cannot_create},
     {"HOLD$$$$"},
     "  (C:\\GLOBAL.GA)",
     nullptr},
    {"FullDriveSaveNamesGlobalGa",
     nullptr,
     "",
     ",free=0",
     "C:\\",
     "D <dump> <Esc> <Esc> x",
     0,
     {written_in_full},
     {"HOLD$$$$"},
     "  (C:\\GLOBAL.GA)",
     nullptr},
    // N at 170 is the user's choice: said so, not a failure to read or write.
    {"DeclinedGlobalGaSaysNothingWasStored",
     [](const drives& d) { fs::remove(d.c / "GLOBAL.GA"); },
     "",
     "",
     "C:\\",
     "D <Esc> N <dump> <Esc> x",
     0,
     {"Nothing was stored: you chose not to create the"},
     {"could not be read or"},
     "",
     [](const drives& d) { EXPECT_FALSE(fs::exists(d.c / "GLOBAL.GA")); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, TruthfulMessages, ::testing::ValuesIn(said_cases), case_name);

} // namespace
