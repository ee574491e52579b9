// The video session of a whole run, headless: the menu in the session's mode, and at the end
// the mode, page, cursor, shape and screen found at start put back.
#include "installer_fixture.h"

#include "formats/settings_records_format.h"
#include "message_file_builder.h"
#include "run_program.h"
#include "screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

struct run_case {
    const char* name;
    const char* video_mode;
    bool mono_graphics;
    std::vector<std::string> events; // mode sets, cursor shapes, screen copies, in order
    const char* menu_header;         // the menu, dumped in the session
    const char* final_header;        // the end of the run
    bool restored;
};

const run_case run_cases[] = {
    {"mode 3",
     "3",
     false,
     {"cursor-shape 0607", "screen-save B800", "screen-restore B800", "cursor-shape 0607"},
     "mode 3, page 0, cursor row 25 col 80",
     "mode 3, page 0, cursor row 1 col 1",
     true},
    {"mode 7",
     "7",
     false,
     {"cursor-shape 0C0D", "screen-save B000", "screen-restore B000", "cursor-shape 0B0C"},
     "mode 7, page 0, cursor row 25 col 80",
     "mode 7, page 0, cursor row 1 col 1",
     true},
    {"mode 7 in graphics",
     "7",
     true,
     {"video-mode 7 direct", "cursor-shape 0C0D", "screen-save B000", "screen-restore B000",
      "video-mode 224 direct", "cursor-shape 0B0C"},
     "mode 7, page 0, cursor row 25 col 80",
     "mode 224, page 0, cursor row 1 col 1",
     true},
    {"mode 1",
     "1",
     false,
     {"video-mode 3 bios", "cursor-shape 0607", "screen-save B800", "screen-restore B800",
      "video-mode 1 bios", "cursor-shape 0607"},
     "mode 3, page 0, cursor row 25 col 80",
     "mode 1, page 0, cursor row 1 col 1",
     true},
    {"mode 6",
     "6",
     false,
     {"video-mode 3 bios", "cursor-shape 0607", "screen-save B800", "screen-restore B800",
      "video-mode 6 direct", "cursor-shape 0607"},
     "mode 3, page 0, cursor row 25 col 80",
     "mode 6, page 0, cursor row 1 col 1",
     true},
    {"mode 19",
     "19",
     false,
     {"video-mode 3 bios", "cursor-shape 0607", "video-mode 19 bios", "cursor-shape 0607"},
     "mode 3, page 0, cursor row 25 col 80",
     "mode 19, page 0, cursor row 1 col 1",
     false},
};

std::vector<std::string> session_events(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        for (const char* prefix : {"video-mode", "cursor-shape", "screen-", "page"})
            if (line.starts_with(prefix)) out.push_back(line);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Settings whose work-area character differs from the one start-up paints with before it
// reads them, so that the last screen tells whether the screen of the session's start came back.
std::string global_settings_with_dots() {
    auto record = qv::formats::builtin_global_record();
    qv::formats::set_record_word(record, qv::formats::global_background_char, '.');
    return std::string(record.begin(), record.end());
}

const std::string shade = "\u2591"; // start-up's work-area character, 176

TEST(VideoSessionRun, ModesFoundAreSetForTheMenuAndPutBack) {
    for (const run_case& c : run_cases) {
        SCOPED_TRACE(c.name);
        temp_dir drive;
        temp_dir output;
        write_file(drive.path / "MENU.WD", minimal_message_file());
        write_file(drive.path / "GLOBAL.GA", global_settings_with_dots());
        const std::map<std::string, std::string> env = {
            {"QV_DRIVES", "C=" + drive.path.string()},
            {"QV_KEYS", "<Esc> <dump> x"}, // Esc: the missing SCREEN reported
            {"QV_VIDEO_MODE", c.video_mode},
            {"QV_MONO_GRAPHICS", c.mono_graphics ? "1" : "0"},
            {"QV_SCREEN", (output.path / "screen.txt").string()},
            {"QV_TRACE", (output.path / "trace.txt").string()},
        };
        const program_result r = run_program(QV_INSTALLER_BIN, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string trace = read_file(output.path / "trace.txt");
        EXPECT_EQ(session_events(trace), c.events) << trace;
        EXPECT_TRUE(trace.ends_with("exit 0\n")) << trace;

        const std::string dumps = read_file(output.path / "screen.txt");
        ASSERT_EQ(count_screen_dumps(dumps), 2);
        screen_dump menu;
        screen_dump last;
        ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
        ASSERT_TRUE(last_screen_dump(dumps, last));
        EXPECT_EQ(menu.header, std::string("--- screen 1: ") + c.menu_header);
        EXPECT_EQ(last.header, std::string("--- screen 2: ") + c.final_header);
        EXPECT_EQ(menu.lines[1], std::string(80, '.'));
        EXPECT_EQ(last.lines[1], c.restored ? repeat(shade, 80) : std::string(80, '.'));
        // The status line is cleared in attribute 7 at the very end in every case.
        EXPECT_EQ(last.attributes[24], repeat("07", 80));
    }
}

TEST(VideoSessionRun, EscAndXEndTheSessionAlike) {
    for (const char* key : {"x", "X", "<Esc>"}) {
        SCOPED_TRACE(key);
        temp_dir drive;
        temp_dir output;
        write_file(drive.path / "MENU.WD", minimal_message_file());
        const std::map<std::string, std::string> env = {
            {"QV_DRIVES", "C=" + drive.path.string()},
            // a starts the copy, whose first question the Esc answers.
            {"QV_KEYS", std::string("<Esc> a <Esc> ") + key},
            {"QV_VIDEO_MODE", "6"},
            {"QV_TRACE", (output.path / "trace.txt").string()},
        };
        const program_result r = run_program(QV_INSTALLER_BIN, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string trace = read_file(output.path / "trace.txt");
        EXPECT_EQ(session_events(trace),
                  (std::vector<std::string>{"video-mode 3 bios", "cursor-shape 0607",
                                            "screen-save B800", "screen-restore B800",
                                            "video-mode 6 direct", "cursor-shape 0607"}))
            << trace;
    }
}

} // namespace
