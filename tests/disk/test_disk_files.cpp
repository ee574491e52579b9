// The rest of the distribution disk as the build leaves it: SCREEN, GLOBAL.GA, NORM.LA and
// NOTE.WD read back with the installer's own readers (or, for NOTE.WD, walked as check_store
// walks a window-data file), each equal to what its source compiles to, and the installer
// started on the disk.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "tools/colour_sets_compiler.h"
#include "tools/note_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace qv::installer::store;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const fs::path sources = fs::path(QV_SOURCE_DIR) / "data";

std::uint8_t byte_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes.at(at));
}

TEST(DiskFiles, DiskHoldsTheFiveFilesOfTheProduct) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"GLOBAL.GA", "MENU.WD", "NORM.LA", "NOTE.WD", "SCREEN"}));
}

// --- SCREEN -------------------------------------------------------------------------------

struct ScreenFile : ::testing::Test {
    std::string file;

    void SetUp() override {
        file = read_file(disk / "SCREEN");
        reset_installer_on_drive(disk, ",ro");
    }

    std::uint8_t set_byte(int set, std::size_t i) const {
        return byte_at(file, static_cast<std::size_t>(set - 1) * 32 + i);
    }

    // load_colour_set with the current set number `asked`: the set it settled on, after
    // checking that the colour words hold that set's bytes.
    int load(bool colour, std::uint16_t asked) {
        colour_sets.colour_display = colour;
        colour_sets.number = asked;
        settings.local = builtin_local_record();
        for (std::size_t i = 0; i < 16; ++i) settings.local[local_colour_word(i) + 1] = 0xAB;
        if (load_colour_set(colour_set_choice::current) != 1) return 0;
        const int set = colour_sets.number;
        EXPECT_EQ(local_word(local_loaded_set), set);
        for (std::size_t i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(local_word(local_colour_word(i)), 0xAB00 | set_byte(set, i));
        }
        return set;
    }
};

TEST_F(ScreenFile, IsTheCompiledSourceOfEightSets) {
    std::string source = read_file(sources / "colours" / "screen.txt");
    qv::tools::compile_result r = qv::tools::compile_colour_sets(source);
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    EXPECT_EQ(file, r.bytes);
    EXPECT_EQ(file.size(), 8u * 32);
}

TEST_F(ScreenFile, ColourScreenLoadsEverySetAsAsked) {
    for (std::uint16_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(load(true, n), n);
    }
}

TEST_F(ScreenFile, MonochromeScreenLoadsOnlySetsSevenAndEight) {
    for (std::uint16_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(load(false, n), n < 7 ? 7 : n);
    }
}

TEST_F(ScreenFile, EachSetCarriesItsDisplayKindAndNothingBeyondItsElements) {
    for (int set = 1; set <= 8; ++set) {
        SCOPED_TRACE(set);
        EXPECT_EQ(set_byte(set, 0), set <= 6 ? 2 : 0);
        for (std::size_t i : {1, 2, 3}) EXPECT_EQ(set_byte(set, i), 0) << i;
        for (std::size_t i = 15; i < 32; ++i) EXPECT_EQ(set_byte(set, i), 0) << i;
    }
}

TEST_F(ScreenFile, MonochromeSetsUseOnlyWhatAMonochromeScreenShows) {
    const std::set<int> mono = {0x00, 0x01, 0x07, 0x09, 0x0F, 0x70};
    for (int set = 7; set <= 8; ++set)
        for (std::size_t word = 4; word <= 14; ++word)
            EXPECT_TRUE(mono.count(set_byte(set, word)))
                << "set " << set << " word " << word << ": " << int(set_byte(set, word));
}

// The colour set-up tidies the element it shows: frames on black, blue text on black, text
// on blue grey or white, no blink. A factory set comes through that unchanged.
std::uint8_t tidied(std::size_t word, std::uint8_t a) {
    int background = (a >> 4) & 7, intensity = (a >> 3) & 1, foreground = a & 7;
    if (word == 5 || word == 7 || word == 9) background = 0;
    if (word == 4 || word == 6 || word == 8) {
        if (foreground == 1) background = 0;
        if (background == 1) foreground = 7;
    }
    return static_cast<std::uint8_t>(background * 16 + intensity * 8 + foreground);
}

TEST_F(ScreenFile, ColourSetUpLeavesEveryFactorySetAsItIs) {
    for (int set = 1; set <= 8; ++set)
        for (std::size_t word = 4; word <= 14; ++word)
            EXPECT_EQ(tidied(word, set_byte(set, word)), set_byte(set, word))
                << "set " << set << " word " << word;
}

// Text, frames and the status line show on every set; highlights show over each text they
// mark (on a colour screen a highlight keeps the text's background).
TEST_F(ScreenFile, NothingThatCarriesTextIsInvisible) {
    for (int set = 1; set <= 8; ++set) {
        for (std::size_t word = 4; word <= 14; ++word) {
            if (word == 10) continue; // the work area's pattern may vanish
            const std::uint8_t a = set_byte(set, word);
            SCOPED_TRACE("set " + std::to_string(set) + " word " + std::to_string(word));
            EXPECT_NE(a & 0x0F, (a >> 4) & 0x07);
            if (set <= 6 && word >= 12) {
                for (std::size_t text : {4, 6, 8})
                    EXPECT_NE(a & 0x0F, (set_byte(set, text) >> 4) & 0x07) << text;
            }
        }
    }
}

// Every highlight shows in each text it marks: drawn there, it does not give the text the
// text's own look. On a colour screen a highlight keeps the text's background and brings its
// foreground; on a monochrome one it is drawn as it is. (Sets 4 and 7 once gave highlight S
// and U the current window's text look, yellow on black and bright: both now show.)
TEST_F(ScreenFile, EveryHighlightShowsInEachTextItMarks) {
    for (int set = 1; set <= 8; ++set) {
        for (std::size_t highlight = 12; highlight <= 14; ++highlight) {
            const std::uint8_t h = set_byte(set, highlight);
            for (std::size_t text : {4, 6, 8}) {
                const std::uint8_t t = set_byte(set, text);
                const int drawn = set <= 6 ? (t & 0xF0) | (h & 0x0F) : h;
                EXPECT_NE(drawn, t)
                    << "set " << set << " highlight word " << highlight << " in text word " << text;
            }
        }
    }
}

// --- GLOBAL.GA and NORM.LA ------------------------------------------------------------------

TEST(SettingsFilesOnDisk, AreTheBuiltInRecordsByteForByte) {
    const global_record global = builtin_global_record();
    const local_record local = builtin_local_record();
    EXPECT_EQ(read_file(disk / "GLOBAL.GA"),
              std::string(reinterpret_cast<const char*>(global.data()), global.size()));
    EXPECT_EQ(read_file(disk / "NORM.LA"),
              std::string(reinterpret_cast<const char*>(local.data()), local.size()));
}

TEST(SettingsFilesOnDisk, GlobalSettingsReadBackAsTheBuiltInRecord) {
    reset_installer_on_drive(disk, ",ro");
    settings.global.fill(0x5A);
    EXPECT_EQ(load_global_settings(), 1);
    EXPECT_EQ(settings.global, builtin_global_record());
}

// NORM.LA names no colour set (word 100 is 0), so its read loads the first set the screen may
// use from SCREEN; every other byte is the built-in record's.
TEST(SettingsFilesOnDisk, LocalSettingsReadBackAsTheBuiltInRecordWithTheFirstUsableSet) {
    const std::string screen = read_file(disk / "SCREEN");
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        reset_installer_on_drive(disk, ",ro");
        colour_sets.colour_display = colour;
        set_settings_name("NORM");
        settings.local.fill(0x5A);
        EXPECT_EQ(load_local_settings(), 1);
        EXPECT_FALSE(settings.local_is_new);

        const int set = colour ? 1 : 7;
        local_record expected = builtin_local_record();
        for (std::size_t i = 0; i < 16; ++i)
            expected[local_colour_word(i)] = byte_at(screen, (set - 1) * 32u + i);
        set_record_word(expected, local_loaded_set, static_cast<std::uint16_t>(set));
        EXPECT_EQ(settings.local, expected);
    }
}

TEST(SettingsFilesTool, WrongArgumentsAreRefused) {
    temp_dir dir;
    program_result r = run_program("/bin/sh", {{"TOOL", QV_SETTINGS_TOOL}}, "\"$TOOL\" GLOBAL.GA\n",
                                   dir.path.string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(SettingsFilesTool, UnwritableTargetFailsAndLeavesNothing) {
    temp_dir dir;
    program_result r = run_program("/bin/sh", {{"TOOL", QV_SETTINGS_TOOL}},
                                   "\"$TOOL\" none/GLOBAL.GA none/NORM.LA\n", dir.path.string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// --- NOTE.WD --------------------------------------------------------------------------------

struct window_seen {
    int width = 0;
    int height = 0;
    int flags = 0;
    std::vector<std::string> lines;
};

// Walks the file from its separator at 32 as check_store does: every NUL but the last opens a
// window whose header holds no 0, and the text runs to the next NUL.
bool walk_window_file(const std::string& file, std::vector<window_seen>& windows) {
    if (file.size() < 33 || file.back() != '\0' || file[32] != '\0') return false;
    for (std::size_t p = 32; p + 1 < file.size();) {
        if (p + 4 > file.size() - 1) return false;
        window_seen w{byte_at(file, p + 1), byte_at(file, p + 2), byte_at(file, p + 3), {}};
        if (w.width == 0 || w.height == 0 || w.flags == 0) return false;
        std::size_t end = file.find('\0', p + 1);
        std::string text = file.substr(p + 4, end - p - 4);
        for (std::size_t at = 0;;) {
            std::size_t next = text.find('\x01', at);
            w.lines.push_back(text.substr(at, next - at));
            if (next == std::string::npos) break;
            at = next + 1;
        }
        windows.push_back(w);
        p = end;
    }
    return true;
}

TEST(NoteFile, IsTheCompiledSource) {
    qv::tools::compile_result r =
        qv::tools::compile_note_file(read_file(sources / "notes" / "note.txt"));
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    EXPECT_EQ(read_file(disk / "NOTE.WD"), r.bytes);
}

TEST(NoteFile, IsASoundWindowDataFileOfThreeNotesForNorm) {
    const std::string file = read_file(disk / "NOTE.WD");
    EXPECT_EQ(file.substr(0, 32), "NORM" + std::string(28, '\0'));
    std::vector<window_seen> windows;
    ASSERT_TRUE(walk_window_file(file, windows));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].lines[0], "Shopping list");
    EXPECT_EQ(windows[1].lines[0], "Phone numbers");
    EXPECT_EQ(windows[2].lines[0], "To do this week");
    for (const window_seen& w : windows) {
        SCOPED_TRACE(w.lines[0]);
        EXPECT_EQ(w.flags, 4); // as every new window
        EXPECT_LE(w.width, 78);
        EXPECT_LE(w.height, 21);
        EXPECT_LE(w.lines.size(), static_cast<std::size_t>(w.height));
        for (const std::string& line : w.lines) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(w.width)) << line;
            // Plain text: no attribute escape, so a conversion to PX keeps every character.
            EXPECT_EQ(line.find('\x02'), std::string::npos) << line;
        }
    }
}

// The desktop puts the current window (the last) first, then the ones before it, each at the
// first free place: columns of 20 cells left to right, rows top down, a box taking
// (width + 1) / 20 + 1 columns and height + 2 of the 23 rows. All three notes find a place.
TEST(NoteFile, AllThreeNotesStandOnTheDesktopTogether) {
    std::vector<window_seen> windows;
    ASSERT_TRUE(walk_window_file(read_file(disk / "NOTE.WD"), windows));
    std::array<std::array<int, 4>, 23> grid{};
    int number = 0;
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        ++number;
        const int columns = (w->width + 1) / 20 + 1;
        const int rows = w->height + 2;
        bool placed = false;
        for (int i = 0; i <= 4 - columns && !placed; ++i) {
            for (int j = 0; j <= 23 - rows && !placed; ++j) {
                bool free = true;
                for (int r = j; r < j + rows; ++r)
                    for (int c = i; c < i + columns; ++c) free = free && grid[r][c] == 0;
                if (!free) continue;
                for (int r = j; r < j + rows; ++r)
                    for (int c = i; c < i + columns; ++c) grid[r][c] = number;
                placed = true;
            }
        }
        EXPECT_TRUE(placed) << w->lines[0];
    }
}

// --- The installer on the disk --------------------------------------------------------------

std::string hex_row(std::uint8_t attribute) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", attribute);
    std::string row;
    for (int i = 0; i < 80; ++i) row += hex;
    return row;
}

// Started on the write-protected disk as A:, the installer loads the first set its screen may
// use from SCREEN and shows the menu in it; Esc ends the run with status 0.
TEST(DiskRun, MenuComesUpInTheFactoryColoursAndEscEndsIt) {
    const std::string screen = read_file(disk / "SCREEN");
    const struct {
        const char* mode;
        int set;
    } cases[] = {{"3", 1}, {"7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        temp_dir drive_c;
        temp_dir output;
        fs::path dumps_path = output.path / "screen.txt";
        program_result r =
            run_program(QV_INSTALLER_BIN,
                        {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + drive_c.path.string()},
                         {"QV_CURRENT", "A:\\"},
                         {"QV_VIDEO_MODE", c.mode},
                         {"QV_KEYS", "<dump> <Esc>"},
                         {"QV_SCREEN", dumps_path.string()}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::string dumps = read_file(dumps_path);
        ASSERT_EQ(count_screen_dumps(dumps), 2) << dumps;
        screen_dump menu;
        ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
        EXPECT_EQ(menu.lines[24],
                  " QUORVEL Installation - Select menu letter" + std::string(38, ' '));
        const std::size_t record = static_cast<std::size_t>(c.set - 1) * 32;
        EXPECT_EQ(menu.attributes[24], hex_row(byte_at(screen, record + 11)));
        // The work area in the background colour, but for the menu box (47 x 12) in the
        // bottom-right corner: its frame from column 32 and screen row 11 in the message frame
        // colour.
        const std::string background = hex_row(byte_at(screen, record + 10));
        const std::string frame = hex_row(byte_at(screen, record + 9)).substr(0, 2);
        for (int row = 1; row <= 9; ++row) EXPECT_EQ(menu.attributes[row], background) << row;
        for (int row = 10; row <= 23; ++row) {
            EXPECT_EQ(menu.attributes[row].substr(0, 62), background.substr(0, 62)) << row;
            EXPECT_EQ(menu.attributes[row].substr(62, 2), frame) << row;
            EXPECT_EQ(menu.attributes[row].substr(158, 2), frame) << row;
        }
        EXPECT_EQ(menu.attributes[10].substr(62), hex_row(byte_at(screen, record + 9)).substr(62));
        EXPECT_TRUE(fs::is_empty(drive_c.path));
    }
}

} // namespace
