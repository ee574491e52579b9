// The installer headless converting notes that other tools wrote: F on a PX file edited where LF
// alone ends a line gives the window-data file of its CR LF twin, and G on a window-data file of
// its header alone writes a PX file without notes and goes on with the next file.
#include "headless_run.h"
#include "installer_fixture.h"
#include "px_file_builder.h"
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

struct PxConversionRun : ::testing::Test {
    temp_dir root;
    fs::path c_drive = root.path / "C";
    fs::path d_drive = root.path / "D";

    void SetUp() override { make_conversion_drives(c_drive, d_drive); }

    program_result run(const std::string& keys, std::vector<screen_dump>* dumps = nullptr) {
        headless_run r =
            run_headless("C=" + c_drive.string() + ";D=" + d_drive.string(), "D:\\", keys);
        if (dumps != nullptr) *dumps = std::move(r.dumps);
        return r.result;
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
