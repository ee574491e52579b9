// The installer headless converting notes: F turns a directory of PX files into window-data
// files in C:\QV, G turns them back into PX files, the store size follows NOTE.WD, and a
// directory too long for a file's path is refused where it is typed.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"

#include "hostdos/dos_files.h"
#include "tasks/note_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;
using namespace qv::installer::tasks;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const std::string gs = "\x1D";
const std::string nul(1, '\0');

// The fixed part the writer puts before the notes, from the layout's rules.
std::string px_front() {
    std::string text = "ARGS: 80\r\n";
    for (const char* row :
         {"1 28 176 18 10 1 101 0 2 5 ", "2 0 66 0 2 1 1 1 254 46 ", "1 3 5 1 2 3 3 20 5 0 ",
          "25 1 2 1 0 27 7 7 15 15 ", "7 7 7 120 7 7 15 120 1 1 ", "1 1 1 1 1 1 1 1 1 1 ",
          "1 1 1 1 1 1 1 0 1 1 ", "16 32 7181 250 1 2 1 8 16 32 "})
        text += std::string(row) + "\r\n";
    text += "\r\nSTRINGS:\r\n";
    for (const char* line : {"-", "-", "-", "-", "-", "-", "q", "-", "-", "-", "-"})
        text += std::string(line) + "\r\n";
    return text + "NOTES:" + gs + "\r\n";
}

struct note {
    int width, height, flags;
    std::vector<std::string> lines;
};

std::string px_note(const note& n) {
    std::string text = std::to_string(n.width) + " " + std::to_string(n.height) + " " +
                       std::to_string(n.flags) + "\r\n";
    for (std::size_t i = 0; i < n.lines.size(); ++i)
        text += n.lines[i] + (i + 1 < n.lines.size() ? "\r\n" : "");
    return text + gs + "\r\n";
}

std::string px_file(const std::vector<note>& notes) {
    std::string text = px_front();
    for (const note& n : notes) text += px_note(n);
    return text;
}

// The window-data file the notes make: the settings name NORM, a window per note, a final NUL.
std::string wd_file(const std::vector<note>& notes) {
    std::string text = "NORM" + std::string(28, '\0');
    for (const note& n : notes) {
        text += nul + static_cast<char>(n.width) + static_cast<char>(n.height) +
                static_cast<char>(n.flags);
        for (std::size_t i = 0; i < n.lines.size(); ++i)
            text += n.lines[i] + (i + 1 < n.lines.size() ? "\1" : "");
    }
    return text + nul;
}

// Big enough for the store size to follow it: 21 KB of notes give 20 + 3.
std::vector<note> main_notes() {
    std::vector<note> notes = {
        {40, 12, 4, {"Shopping", "bread", "milk"}}, {38, 10, 4, {"One line"}}, {78, 21, 5, {""}}};
    for (int i = 0; i < 20; ++i)
        notes.push_back({60, 15, 4, {"Note " + std::to_string(i), std::string(1000, 'a' + i)}});
    return notes;
}

const std::vector<note> work_notes = {{20, 5, 4, {"Call back", "", "tomorrow"}},
                                      {255, 1, 255, {"wide"}}};

struct run_output {
    program_result result;
    std::vector<screen_dump> dumps;
    std::string trace;
};

struct NoteConversionRun : ::testing::Test {
    temp_dir root;
    fs::path c_drive = root.path / "C";
    fs::path d_drive = root.path / "D";

    void SetUp() override {
        fs::create_directories(c_drive / "PX");
        fs::create_directories(c_drive / "QV");
        fs::create_directories(c_drive / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCC");
        // The product's files where the installer runs from, as after a copy.
        fs::create_directories(d_drive);
        for (const char* name : {"MENU.WD", "GLOBAL.GA", "NORM.LA", "SCREEN"})
            fs::copy_file(disk / name, d_drive / name);
        write_file(c_drive / "PX" / "NOTE.PX", px_file(main_notes()));
        write_file(c_drive / "PX" / "WORK.PX", px_file(work_notes));
    }

    run_output run(const std::string& keys) {
        temp_dir output;
        const fs::path screen = output.path / "screen.txt";
        const fs::path trace = output.path / "trace.txt";
        run_output r;
        r.result = run_program(QV_INSTALLER_BIN,
                               {{"QV_DRIVES", "C=" + c_drive.string() + ";D=" + d_drive.string()},
                                {"QV_CURRENT", "D:\\"},
                                {"QV_KEYS", keys},
                                {"QV_SCREEN", screen.string()},
                                {"QV_TRACE", trace.string()}});
        r.dumps = all_screen_dumps(read_file(screen));
        r.trace = read_file(trace);
        return r;
    }

    std::uint16_t store_size_setting() {
        const std::string global = read_file(d_drive / "GLOBAL.GA");
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(global.at(36)) |
                                          static_cast<std::uint8_t>(global.at(37)) << 8);
    }
};

int count_lines_starting(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

TEST_F(NoteConversionRun, FThenGConvertsEveryFileBothWays) {
    // F: both directories as offered; the Esc after a pause answers the closing message.
    run_output f = run("F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>");
    ASSERT_EQ(f.result.exit_code, 0) << f.result.err;
    EXPECT_EQ(read_file(c_drive / "QV" / "NOTE.WD"), wd_file(main_notes()));
    EXPECT_EQ(read_file(c_drive / "QV" / "WORK.WD"), wd_file(work_notes));
    EXPECT_FALSE(fs::exists(c_drive / "QV" / "HOLD$$$$"));
    ASSERT_FALSE(f.dumps.empty());
    EXPECT_NE(f.dumps.front().lines[24].find("Press <Esc>"), std::string::npos)
        << "the closing message waits for Esc";
    // NOTE.WD lies in Quorvel's directory, where the conversion wrote it.
    const auto note_wd_bytes = fs::file_size(c_drive / "QV" / "NOTE.WD");
    EXPECT_EQ(store_size_setting(), note_wd_bytes / 1024 + 3);
    EXPECT_GT(store_size_setting(), 20);
    EXPECT_EQ(count_lines_starting(f.trace, "tone "), 0) << "nothing was refused";

    // G into a directory of 29 characters, the longest that holds every file name; one of 30
    // is refused first and the question asked again.
    fs::remove(d_drive / "GLOBAL.GA");
    fs::copy_file(disk / "GLOBAL.GA", d_drive / "GLOBAL.GA");
    run_output g = run("G <Space> \"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\" <Enter> <dump> "
                       "\"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC\" <Enter> <Enter> <wait:1> <Esc> <Esc>");
    ASSERT_EQ(g.result.exit_code, 0) << g.result.err;
    ASSERT_FALSE(g.dumps.empty());
    EXPECT_EQ(g.dumps.front().lines[24].find("(C:\\PX\\) > "), 1U)
        << "the directory is asked again, with the one it had";
    EXPECT_EQ(count_lines_starting(g.trace, "tone "), 1) << "one refusal signal";
    const fs::path back = c_drive / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCC";
    EXPECT_EQ(read_file(back / "NOTE.PX"), px_file(main_notes()));
    EXPECT_EQ(read_file(back / "WORK.PX"), px_file(work_notes));
    EXPECT_FALSE(fs::exists(c_drive / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCCC"));
    EXPECT_EQ(store_size_setting(), note_wd_bytes / 1024 + 3);
}

// The store-size step never writes over a GLOBAL.GA that could not be read: its wrong length
// is reported, the file stays as it was, and the conversion itself is done.
TEST_F(NoteConversionRun, StoreSizeLeavesAnUnreadableGlobalFileAlone) {
    const std::string cut = read_file(disk / "GLOBAL.GA").substr(0, 397);
    write_file(d_drive / "GLOBAL.GA", cut);
    run_output f = run("F <Space> <Enter> <Enter> <wait:1> <Esc> <Esc> <Esc> <Esc>");
    ASSERT_EQ(f.result.exit_code, 0) << f.result.err;
    EXPECT_EQ(read_file(c_drive / "QV" / "NOTE.WD"), wd_file(main_notes()));
    EXPECT_EQ(read_file(d_drive / "GLOBAL.GA"), cut);
}

// A file too large for the store: reported with its path, nothing written for it, the files
// converted before it kept, and the task ended there.
TEST_F(NoteConversionRun, TooLargeFileIsReportedAndNotWritten) {
    write_file(c_drive / "PX" / "ZBIG.PX", px_file({{40, 12, 4, {std::string(80000, 'x')}}}));
    // The order the directory search gives, which the conversion follows.
    reset_installer_on_drive(c_drive);
    std::vector<std::string> order;
    qv::hostdos::dos_search search;
    std::string name;
    for (bool found = qv::hostdos::dos_find_first("C:\\PX\\*.PX", 0, search, name); found;
         found = qv::hostdos::dos_find_next(search, name))
        order.push_back(name);
    ASSERT_EQ(order.size(), 3U);

    // The error box waits for its Esc, then the menu is back.
    run_output f = run("F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <dump> <Esc>");
    ASSERT_EQ(f.result.exit_code, 0) << f.result.err;
    ASSERT_GE(f.dumps.size(), 2U);
    bool box_shown = false;
    for (const std::string& line : f.dumps[0].lines)
        if (line.find("This file is too large to be loaded into memory.") != std::string::npos)
            box_shown = true;
    EXPECT_TRUE(box_shown);
    EXPECT_NE(f.dumps[0].lines[24].find("(C:\\PX\\ZBIG.PX)"), std::string::npos);
    EXPECT_FALSE(fs::exists(c_drive / "QV" / "ZBIG.WD"));
    bool before_big = true;
    for (const std::string& found : order) {
        SCOPED_TRACE(found);
        if (found == "ZBIG.PX") {
            before_big = false;
            continue;
        }
        const fs::path wd = c_drive / "QV" / (found.substr(0, found.size() - 2) + "WD");
        if (!before_big) {
            EXPECT_FALSE(fs::exists(wd)) << "the task ended at the file too large";
            continue;
        }
        EXPECT_EQ(read_file(wd), wd_file(found == "NOTE.PX" ? main_notes() : work_notes));
    }
    EXPECT_NE(f.dumps[1].lines[11].find("QUORVEL 1.12 INSTALLATION"), std::string::npos)
        << "back at the menu";
}

// Converting many files is file work from first to last, never a stall: 20 files of about 61 KB
// each, read a byte at a time, take far more file operations than the headless guard allows
// looks with nothing happening.
TEST_F(NoteConversionRun, TwentyLargeFilesAreNeverTakenForAStall) {
    std::vector<note> notes;
    for (int i = 0; i < 60; ++i)
        notes.push_back(
            {60, 15, 4, {"Note " + std::to_string(i), std::string(1000, 'a' + i % 26)}});
    std::vector<std::string> names;
    for (int file = 1; file <= 20; ++file) {
        std::string name = "P" + std::string(file < 10 ? "0" : "") + std::to_string(file);
        notes.front().lines.front() = "File " + name;
        write_file(c_drive / "PX" / (name + ".PX"), px_file(notes));
        names.push_back(name);
    }
    ASSERT_GT(fs::file_size(c_drive / "PX" / "P01.PX"), 61000u);
    run_output f = run("F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>");
    EXPECT_EQ(f.result.exit_code, 0) << f.result.err;
    EXPECT_EQ(f.result.err, "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        notes.front().lines.front() = "File " + name;
        // Compared whole, not printed: a 60 KB difference would bury the report.
        EXPECT_TRUE(read_file(c_drive / "QV" / (name + ".WD")) == wd_file(notes));
    }
    EXPECT_EQ(read_file(c_drive / "QV" / "NOTE.WD"), wd_file(main_notes()));
}

TEST(NoteConversionNames, DestinationNamesAndDirectories) {
    struct name_case {
        const char* found;
        const char* extension;
        const char* destination;
    };
    for (const name_case c :
         {name_case{"NOTE.PX", "WD", "NOTE.WD"}, name_case{"REPORT.WD", "PX", "REPORT.PX"},
          name_case{"A.PX", "WD", "A.WD"}, name_case{"ABCDEFGH.WD", "PX", "ABCDEFGH.PX"}}) {
        SCOPED_TRACE(c.found);
        std::array<char, longest_found_name + 1> dest{};
        make_destination_name(dest.data(), dest.size(), c.found, c.extension);
        EXPECT_STREQ(dest.data(), c.destination);
    }

    struct dir_case {
        const char* typed;
        const char* ended;
        bool fits;
    };
    const std::string d28 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC";
    for (const dir_case c :
         {dir_case{"C:\\PX", "C:\\PX\\", true}, dir_case{"C:\\PX\\", "C:\\PX\\", true},
          dir_case{"C:", "C:", true}, dir_case{"", "\\", true},
          dir_case{d28.c_str(), "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC\\", true},
          dir_case{"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC", "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\", false},
          dir_case{"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\", "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\",
                   false},
          dir_case{"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCCD", "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCCD\\",
                   false}}) {
        SCOPED_TRACE(c.typed);
        directory_text dir{};
        std::strncpy(dir.data(), c.typed, longest_directory);
        end_directory(dir);
        EXPECT_STREQ(dir.data(), c.ended);
        EXPECT_EQ(directory_fits(dir.data()), c.fits);
    }
}

TEST(NoteConversionNames, StoreSizeFollowsTheFile) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0, 20},       {1023, 20},  {17 * 1024 + 1023, 20}, {18 * 1024, 21},
        {100000, 100}, {71680, 73}, {0xFFFFFFFFu, 65535}};
    for (const auto& [bytes, size] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(store_size_for(bytes), size);
    }
}

} // namespace
