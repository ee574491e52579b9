// Menu keys A and B on the built disk, headless: the disk as A:, an empty C:, files compared
// byte for byte and the screens the copy leaves.
#include "headless_run.h"
#include "setting_block.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// The built disk is only read here. The installer gets a copy of it as A:, so these files stay a
// reference that no run can change.
const fs::path disk = QV_DISK_DIR;
const std::string menu_line = "A  Copy the disk to a drive's current directory";
// Only the case of "Copy" differs, so a search for one line never finds the other. Whichever is on
// the screen tells which MENU.WD the menu was read from.
const std::string patched_menu_line = "A  COPY the disk to a drive's current directory";

// Sorted, because a directory iterator gives names in no fixed order and the lists are compared as
// whole vectors. Subdirectories are not filtered out, so the disk must be flat; the copy in SetUp
// needs that too.
std::vector<std::string> disk_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A missing directory gives an empty list instead of an exception, so "never made" and "made but
// empty" look alike here. Subdirectories are left out, and a test that cares about them has to
// check separately.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed stat gives 0, so two missing files would compare equal. The result means something only
// once the files are known to exist.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct FileCopyRun : ::testing::Test {
    temp_dir root{"qv-copy-"};
    fs::path a = root.path / "a";
    fs::path c = root.path / "c";

    void SetUp() override {
        fs::create_directory(a);
        fs::create_directory(c);
        for (const std::string& name : disk_names()) fs::copy_file(disk / name, a / name);
    }

    // The installer with A: the disk copy (current), C: `c` with `c_options`, and `more` mounts.
    headless_run run(const std::string& keys, const std::string& c_options = "",
                     const std::string& more = "") const {
        return run_headless("A=" + a.string() + ";C=" + c.string() + c_options + more, "A:\\",
                            keys);
    }

    // Every file of the disk in `dir`, byte for byte, and nothing else.
    static void expect_disk_in(const fs::path& dir) {
        // Comparing the whole list of names also catches a hold file left behind, which would
        // stand in it as an extra name.
        EXPECT_EQ(names_in(dir), disk_names());
        for (const std::string& name : disk_names())
            EXPECT_EQ(read_file(dir / name), read_file(disk / name)) << name;
    }

    // A MENU.WD whose menu differs from the disk's in one word (same length, same index).
    static std::string patched_menu() {
        // The replacement has the length of the original, so everything behind it keeps its
        // offset. If the disk's menu lacks the line, the text comes back unchanged and the test
        // that looks for the patched line fails.
        std::string menu = read_file(disk / "MENU.WD");
        std::size_t at = menu.find(menu_line);
        if (at != std::string::npos) menu.replace(at, patched_menu_line.size(), patched_menu_line);
        return menu;
    }
};

TEST_F(FileCopyRun, KeyBCopiesEveryFileIntoQvAndSwitchesToIt) {
    headless_run r = run("b a c <Space> <wait:50> <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    expect_disk_in(c / "QV");
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "All files have been copied.")) << r.dumps[0].lines[12];
    // The last progress line: a blank, the source, " -> ", the target.
    EXPECT_EQ(r.dumps[0].lines[24].rfind("  A:SCREEN -> C:\\QV\\SCREEN  ", 0), 0u)
        << r.dumps[0].lines[24];
    EXPECT_TRUE(r.shows(1, menu_line));
}

TEST_F(FileCopyRun, TasksAfterTheCopyWriteTheCopiedSettings) {
    // The printer set-up that follows the copy reads and writes C:\QV, never the disk the
    // copy came from.
    headless_run r = run("b a c <Space> <wait:50> q c j <wait:1> <dump> q x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 2u) << "the one asked for and the final screen";
    EXPECT_TRUE(r.shows(0, "The set-up is finished."));
    EXPECT_EQ(read_file(c / "QV" / "GLOBAL.GA"), bytes_of(record_with(j_printer_texts())))
        << "the three J texts after the block's eight NULs, in order";
    EXPECT_EQ(read_file(c / "QV" / "NORM.LA"), disk_local_with_layout(disk, 60, 1))
        << "page length 60, the words at 30, 32 and 40 set to 1";
    for (const char* name : {"GLOBAL.GA", "NORM.LA"})
        EXPECT_EQ(read_file(a / name), read_file(disk / name)) << name << " on A: untouched";
}

TEST_F(FileCopyRun, LaterMessagesComeFromTheCopiedMessageFile) {
    // C:\QV already holds a MENU.WD with a changed menu, kept at 240: once the copy is done the
    // menu is read from there, not from A:.
    write_file(c / "QV" / "MENU.WD", patched_menu());
    headless_run r = run("b a c <Space> y <wait:1> <dump> n <wait:50> <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 4u);
    EXPECT_TRUE(r.shows(0, "Replace it? (Y/N)"));
    EXPECT_EQ(r.dumps[0].lines[24].rfind(" C:\\QV\\MENU.WD", 0), 0u) << r.dumps[0].lines[24];
    EXPECT_TRUE(r.shows(1, "All files have been copied."));
    EXPECT_EQ(read_file(c / "QV" / "MENU.WD"), patched_menu()) << "N kept the old file";
    for (const std::string& name : disk_names()) {
        if (name != "MENU.WD") {
            EXPECT_EQ(read_file(c / "QV" / name), read_file(disk / name)) << name;
        }
    }
    EXPECT_TRUE(r.shows(2, patched_menu_line)) << r.dumps[2].lines[12];
}

TEST_F(FileCopyRun, KeyACopiesIntoTheCurrentDirectoryOfTheTarget) {
    headless_run r = run("a a c <Space> <wait:50> <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    expect_disk_in(c);
    EXPECT_FALSE(fs::exists(c / "QV"));
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "All files have been copied."));
    EXPECT_EQ(r.dumps[0].lines[24].rfind("  A:SCREEN -> C:SCREEN  ", 0), 0u);
}

TEST_F(FileCopyRun, TargetWithFilesIsAskedAndNoCopiesNothing) {
    write_file(c / "OLD.TXT", "old");
    for (const char* answer : {"n", "<Esc>"}) {
        SCOPED_TRACE(answer);
        headless_run r = run(std::string("a a c <Space> <dump> ") + answer + " <wait:1> <dump> x");
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        ASSERT_EQ(r.dumps.size(), 3u);
        EXPECT_TRUE(r.shows(0, "The target directory already holds files."));
        EXPECT_TRUE(r.shows(1, menu_line));
        EXPECT_EQ(names_in(c), std::vector<std::string>{"OLD.TXT"});
    }
}

TEST_F(FileCopyRun, EscDuringTheCopyStopsAfterTheCurrentFile) {
    headless_run r = run("b a c <Space> <Esc> <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(names_in(c / "QV"), std::vector<std::string>{"GLOBAL.GA"});
    EXPECT_EQ(read_file(c / "QV" / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"));
    // The Esc ended the copy, not the installer: the menu came back and waited for the x.
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_TRUE(r.shows(0, menu_line));
}

TEST_F(FileCopyRun, OtherKeysDuringTheCopyAreSwallowed) {
    headless_run r = run("b a c <Space> q <wait:50> <dump> z <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    expect_disk_in(c / "QV");
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "All files have been copied."));
    EXPECT_TRUE(r.shows(1, menu_line));
}

TEST_F(FileCopyRun, SameDirectoryIsRefusedAndNothingIsTruncated) {
    struct same_case {
        const char* what;
        const char* keys;
        const char* more_mounts;
        bool qv_holds_disk;
    };
    const same_case cases[] = {
        {"key A, A to A", "a a a <Space>", "", false},
        {"key B, C to C with the files in C:\\QV", "b c c <Space>", "", true},
        {"key A, two letters on one directory", "a a d <Space>", "D", false},
    };
    for (const same_case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(c);
        fs::create_directory(c);
        if (k.qv_holds_disk) {
            fs::create_directory(c / "QV");
            for (const std::string& name : disk_names())
                fs::copy_file(disk / name, c / "QV" / name);
        }
        const std::string more = *k.more_mounts != 0 ? ";D=" + a.string() : "";
        headless_run r = run(std::string(k.keys) + " <dump> <Esc> <wait:1> <dump> x", "", more);
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        ASSERT_EQ(r.dumps.size(), 3u);
        EXPECT_TRUE(r.shows(0, "Source and target are the same directory"));
        EXPECT_TRUE(r.shows(1, menu_line));
        expect_disk_in(a);
        if (k.qv_holds_disk) expect_disk_in(c / "QV");
    }
}

TEST_F(FileCopyRun, FileLinkedIntoBothDirectoriesIsSkipped) {
    fs::create_directory(c / "QV");
    fs::create_hard_link(a / "NOTE.WD", c / "QV" / "NOTE.WD");
    // No question for NOTE.WD: the q after 219's y would be refused there and the script end.
    headless_run r = run("b a c <Space> y <wait:50> <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    expect_disk_in(c / "QV");
    EXPECT_EQ(inode_of(c / "QV" / "NOTE.WD"), inode_of(a / "NOTE.WD"));
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "All files have been copied."));
}

TEST_F(FileCopyRun, FullTargetKeepsEveryFileWhole) {
    // 4 KB free: GLOBAL.GA fits, MENU.WD (over 9 KB) does not.
    ASSERT_GT(fs::file_size(disk / "MENU.WD"), 4096u);
    headless_run r = run("b a c <Space> <wait:50> <dump> <Esc> <wait:1> <dump> x", ",free=4");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "could not be written in full"));
    EXPECT_NE(r.dumps[0].lines[24].find("(C:\\QV\\MENU.WD)"), std::string::npos)
        << r.dumps[0].lines[24];
    EXPECT_TRUE(r.shows(1, menu_line)) << "the installer goes on";
    EXPECT_EQ(names_in(c / "QV"), std::vector<std::string>{"GLOBAL.GA"});
    EXPECT_EQ(read_file(c / "QV" / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"));
}

// Files of every size against the installer's buffer and the host's blocks (empty, one byte,
// a buffer and one, larger than a host block) among the disk's: each copy is its source byte
// for byte.
TEST_F(FileCopyRun, FilesOfEverySizeCopyByteForByte) {
    std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"EMPTY.DAT", 0},      {"ONE.DAT", 1},        {"BUFFER.DAT", 4746},
        {"BLOCK.DAT", 131072}, {"LARGE.DAT", 300007}, {"ODD.DAT", 3 * 131072 + 4745}};
    for (const auto& [name, size] : sizes) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + i / 997 + name.size()) % 256);
        write_file(a / name, bytes);
    }
    headless_run r = run("b a c <Space> <wait:50> <dump> q <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(r.shows(0, "All files have been copied."));
    std::vector<std::string> expected = disk_names();
    for (const auto& entry : sizes) expected.push_back(entry.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(c / "QV"), expected);
    for (const std::string& name : expected)
        EXPECT_TRUE(read_file(c / "QV" / name) == read_file(a / name)) << name;
}

// A host that refuses the copy's bytes part way (its file size limit, with SIGXFSZ ignored) is
// reported as a write that failed, naming the target, whichever call finds the refusal: the
// installed file stays as it was and no hold file is left.
TEST_F(FileCopyRun, WritesTheHostRefusesLeaveTheTargetAsItWas) {
    std::string big(400000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 253);
    write_file(a / "BIG.BIN", big);
    write_file(c / "QV" / "BIG.BIN", "the installed file");
    temp_dir output;
    const fs::path screen = output.path / "screen.txt";
    // 256 blocks of 512 bytes: the disk's files and the screen dumps fit, BIG.BIN does not.
    program_result result = run_program_with_args(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 256 && exec \"$0\"", QV_INSTALLER_BIN},
        {{"QV_DRIVES", "A=" + a.string() + ";C=" + c.string()},
         {"QV_CURRENT", "A:\\"},
         {"QV_KEYS", "b a c <Space> y <wait:1> y <wait:50> <dump> <Esc> <wait:1> <dump> x"},
         {"QV_SCREEN", screen.string()}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<screen_dump> dumps = all_screen_dumps(read_file(screen));
    ASSERT_EQ(dumps.size(), 3u);
    bool reported = false;
    for (const std::string& line : dumps[0].lines)
        reported = reported || line.find("could not be written in full") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_NE(dumps[0].lines[24].find("(C:\\QV\\BIG.BIN)"), std::string::npos)
        << dumps[0].lines[24];
    EXPECT_EQ(read_file(c / "QV" / "BIG.BIN"), "the installed file");
    EXPECT_EQ(names_in(c / "QV"), std::vector<std::string>{"BIG.BIN"});
}

TEST_F(FileCopyRun, TargetThatCouldNotBeReplacedStaysAsItWas) {
    write_file(c / "QV" / "MENU.WD", "the installed menu file");
    headless_run r =
        run("b a c <Space> y <wait:1> y <wait:50> <dump> <Esc> <wait:1> <dump> x", ",free=4");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "could not be written in full"));
    EXPECT_EQ(read_file(c / "QV" / "MENU.WD"), "the installed menu file");
    EXPECT_EQ(names_in(c / "QV"), (std::vector<std::string>{"GLOBAL.GA", "MENU.WD"}));
    EXPECT_TRUE(r.shows(1, menu_line));
}

TEST_F(FileCopyRun, WriteProtectedTargetCopiesNothing) {
    struct protected_case {
        const char* what;
        const char* keys;
        const char* path_shown; // empty: the task ends without a message
        bool qv_exists;
    };
    const protected_case cases[] = {
        {"key A", "a a c <Space> <wait:50>", "(C:GLOBAL.GA)", false},
        {"key B into an existing \\QV", "b a c <Space> y <wait:50>", "(C:\\QV\\GLOBAL.GA)", true},
        {"key B, \\QV cannot be made", "b a c <Space>", "", false},
    };
    for (const protected_case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(c);
        fs::create_directory(c);
        if (k.qv_exists) write_file(c / "QV" / "MENU.WD", "old");
        const bool reported = *k.path_shown != 0;
        headless_run r = run(
            std::string(k.keys) + (reported ? " <dump> <Esc>" : "") + " <wait:1> <dump> x", ",ro");
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        ASSERT_EQ(r.dumps.size(), reported ? 3u : 2u);
        if (reported) {
            EXPECT_TRUE(r.shows(0, "cannot be created"));
            EXPECT_NE(r.dumps[0].lines[24].find(k.path_shown), std::string::npos)
                << r.dumps[0].lines[24];
        }
        EXPECT_TRUE(r.shows(reported ? 1 : 0, menu_line));
        if (k.qv_exists) {
            EXPECT_EQ(names_in(c / "QV"), std::vector<std::string>{"MENU.WD"});
            EXPECT_EQ(read_file(c / "QV" / "MENU.WD"), "old");
        } else {
            EXPECT_TRUE(fs::is_empty(c));
        }
    }
}

TEST_F(FileCopyRun, SourceWithoutFilesSwitchesNothing) {
    // C: holds a MENU.WD with a changed menu: had the empty copy made C: the data directory,
    // the menu would be read from it afterwards.
    write_file(c / "MENU.WD", patched_menu());
    fs::create_directory(root.path / "empty");
    struct source_case {
        const char* what;
        const char* keys;
        const char* path_shown;
    };
    const source_case cases[] = {
        {"source drive not mounted", "a b c <Space> y <wait:50>", "(B:*.*)"},
        {"source drive empty", "a e c <Space> y <wait:50>", "(E:*.*)"},
    };
    for (const source_case& k : cases) {
        SCOPED_TRACE(k.what);
        headless_run r = run(std::string(k.keys) + " <dump> <Esc> <wait:1> <dump> x", "",
                             ";E=" + (root.path / "empty").string());
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        ASSERT_EQ(r.dumps.size(), 3u);
        EXPECT_TRUE(r.shows(0, "cannot be opened"));
        EXPECT_NE(r.dumps[0].lines[24].find(k.path_shown), std::string::npos)
            << r.dumps[0].lines[24];
        EXPECT_FALSE(r.any_shows("All files have been copied."));
        EXPECT_TRUE(r.shows(1, menu_line)) << r.dumps[1].lines[12];
        EXPECT_EQ(names_in(c), std::vector<std::string>{"MENU.WD"});
        EXPECT_EQ(read_file(c / "MENU.WD"), patched_menu());
    }
}

// Long file work is progress, never a stall: a 200 MB file (sparse at the source) takes far more
// file operations than the headless guard allows looks with nothing happening, and the copy
// still ends as a copy does.
TEST_F(FileCopyRun, LongCopyIsNeverTakenForAStall) {
    constexpr std::uintmax_t big_bytes = 200u << 20;
    {
        std::ofstream big(a / "BIG.DAT", std::ios::binary);
        big << "head";
    }
    fs::resize_file(a / "BIG.DAT", big_bytes);
    headless_run r = run("b a c <Space> <wait:50> <dump> q <wait:1> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(r.shows(0, "All files have been copied.")) << r.dumps[0].lines[12];
    ASSERT_EQ(fs::file_size(c / "QV" / "BIG.DAT"), big_bytes);
    const program_result same = run_program_with_args(
        "/usr/bin/cmp", {(a / "BIG.DAT").string(), (c / "QV" / "BIG.DAT").string()}, {});
    EXPECT_EQ(same.exit_code, 0) << same.out << same.err;
    EXPECT_FALSE(fs::exists(c / "QV" / "HOLD$$$$"));
}

} // namespace
