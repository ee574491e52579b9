// The installer headless converting notes that other tools wrote: F on a PX file edited where LF
// alone ends a line gives the window-data file of its CR LF twin, and G on a window-data file of
// its header alone writes a PX file without notes and goes on with the next file.
#include "installer_fixture.h"
#include "run_program.h"
#include "screen_dumps.h"

#include "hostdos/dos_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const std::string gs = "\x1D";
const std::string nul(1, '\0');

// The fixed part the writer puts before the notes.
std::string px_front() {
    std::string text = "ARGS: 80\r\n";
    for (const char* row :
         {"1 28 176 18 10 1 101 0 2 5 ", "2 0 66 0 2 1 1 1 254 46 ", "1 3 5 1 2 3 3 20 5 0 ",
          "25 1 2 1 0 27 7 7 15 15 ", "7 7 7 120 7 7 15 120 1 1 ", "1 1 1 1 1 1 1 1 1 1 ",
          "1 1 1 1 1 1 1 0 1 1 ", "16 32 7181 250 1 2 1 8 16 32 "})
        text += std::string(row) + "\r\n";
    text += "\r\nSTRINGS:\r\n-\r\n-\r\n-\r\n-\r\n-\r\n-\r\nq\r\n-\r\n-\r\n-\r\n-\r\n";
    return text + "NOTES:" + gs + "\r\n";
}

std::string lf_only(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

std::string settings_header(const std::string& name) {
    return name + std::string(32 - name.size(), '\0');
}

std::string window(int width, int height, int flags, const std::string& text) {
    return nul + static_cast<char>(width) + static_cast<char>(height) + static_cast<char>(flags) +
           text;
}

struct PxConversionRun : ::testing::Test {
    temp_dir root;
    fs::path c_drive = root.path / "C";
    fs::path d_drive = root.path / "D";

    void SetUp() override {
        fs::create_directories(c_drive / "PX");
        fs::create_directories(c_drive / "QV");
        fs::create_directories(d_drive);
        for (const char* name : {"MENU.WD", "GLOBAL.GA", "NORM.LA", "SCREEN"})
            fs::copy_file(disk / name, d_drive / name);
    }

    program_result run(const std::string& keys, std::vector<screen_dump>* dumps = nullptr) {
        temp_dir output;
        const fs::path screen = output.path / "screen.txt";
        program_result result = run_program(
            QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + c_drive.string() + ";D=" + d_drive.string()},
                               {"QV_CURRENT", "D:\\"},
                               {"QV_KEYS", keys},
                               {"QV_SCREEN", screen.string()}});
        if (dumps != nullptr) *dumps = all_screen_dumps(read_file(screen));
        return result;
    }

    // The names the directory search gives for the pattern, in its order.
    std::vector<std::string> search_order(const char* pattern) {
        reset_installer_on_drive(c_drive);
        std::vector<std::string> order;
        qv::hostdos::dos_search search;
        std::string name;
        for (bool found = qv::hostdos::dos_find_first(pattern, 0, search, name); found;
             found = qv::hostdos::dos_find_next(search, name))
            order.push_back(name);
        return order;
    }
};

bool screen_shows(const screen_dump& dump, const std::string& text) {
    for (const std::string& line : dump.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(PxConversionRun, LfOnlyFileConvertsAsItsCrLfTwin) {
    const std::string notes = "40 12 4\r\nShopping\r\nbread\r\n\r\nmilk" + gs + "\r\n" +
                              "38 10 4\r\nOne line" + gs + "\r\n" + "no numbers\r\n" + gs +
                              "\r\n\r\n" + "78 21 5\r\n" + std::string(3000, 'w') +
                              "\r\nlast line\r\n" + gs + "\r\n";
    const std::string twin = px_front() + notes;
    write_file(c_drive / "PX" / "TWIN.PX", twin);
    write_file(c_drive / "PX" / "NOTE.PX", lf_only(twin));

    std::vector<screen_dump> dumps;
    const program_result f = run("F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", &dumps);
    ASSERT_EQ(f.exit_code, 0) << f.err;
    const std::string expected = settings_header("NORM") +
                                 window(40, 12, 4, "Shopping\1bread\1\1milk") +
                                 window(38, 10, 4, "One line") + window(38, 10, 4, "") +
                                 window(78, 21, 5, std::string(3000, 'w') + "\1last line\1") + nul;
    EXPECT_EQ(read_file(c_drive / "QV" / "TWIN.WD"), expected);
    EXPECT_EQ(read_file(c_drive / "QV" / "NOTE.WD"), expected) << "the LF-only file";
    ASSERT_FALSE(dumps.empty());
    EXPECT_NE(dumps.front().lines[24].find("Press <Esc>"), std::string::npos)
        << "the closing message waits for Esc";
}

TEST_F(PxConversionRun, HeaderOnlyWindowFileIsAnEmptyStore) {
    const std::string notes = settings_header("NORM") + window(20, 5, 4, "Call back\1tomorrow") +
                              window(38, 10, 4, "x") + nul;
    write_file(c_drive / "QV" / "NOTE.WD", notes);
    write_file(c_drive / "QV" / "WORK.WD", notes);
    // A name for the header-only file that the search does not give last, so that the files
    // after it show the conversion going on.
    std::string empty;
    for (int i = 0; i < 10 && empty.empty(); ++i) {
        const std::string name = "EMPTY" + std::to_string(i) + ".WD";
        write_file(c_drive / "QV" / name, settings_header("NORM"));
        const std::vector<std::string> order = search_order("C:\\QV\\*.WD");
        ASSERT_EQ(order.size(), 3U);
        if (order.back() != name)
            empty = name;
        else
            fs::remove(c_drive / "QV" / name);
    }
    ASSERT_FALSE(empty.empty()) << "the search gave every name last";

    std::vector<screen_dump> dumps;
    const program_result g = run("G <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", &dumps);
    ASSERT_EQ(g.exit_code, 0) << g.err;
    const std::string empty_px = empty.substr(0, empty.size() - 2) + "PX";
    EXPECT_EQ(read_file(c_drive / "PX" / empty_px), px_front()) << "no notes";
    const std::string px =
        px_front() + "20 5 4\r\nCall back\r\ntomorrow" + gs + "\r\n" + "38 10 4\r\nx" + gs + "\r\n";
    EXPECT_EQ(read_file(c_drive / "PX" / "NOTE.PX"), px);
    EXPECT_EQ(read_file(c_drive / "PX" / "WORK.PX"), px);
    EXPECT_EQ(read_file(c_drive / "QV" / empty), settings_header("NORM")) << "the source stays";
    ASSERT_FALSE(dumps.empty());
    EXPECT_TRUE(screen_shows(dumps.front(), "Press <Esc>"));
}

} // namespace
