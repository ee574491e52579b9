// What the user had is never lost: the installer headless on temporary drives, each case a
// settings file it cannot read, a drive with no room, a stale hold file or a copy that moved
// the current directory, and the files compared byte for byte afterwards.
#include "headless_run.h"
#include "setting_block.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const std::string hold_name = "HOLD$$$$";
const std::string read_failed = "The file named below could not be read.";
const std::string not_stored = "Not all the settings were stored:";
const std::string create_it = "does not exist yet.";
const std::string finished = "The set-up is finished.";

void copy_disk_to(const fs::path& dir) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), dir / entry.path().filename());
}

// Every hold file below `dir`.
std::vector<std::string> hold_files_in(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename() == hold_name) found.push_back(entry.path().string());
    return found;
}

// A file the user may not open: mode 000, owned by someone else (the tests' root).
void make_unreadable(const fs::path& path) {
    fs::permissions(path, fs::perms::none);
}

// A settings file replaced by a directory holding a file.
void make_directory_at(const fs::path& path) {
    fs::remove(path);
    fs::create_directories(path / "INSIDE");
    write_file(path / "INSIDE" / "KEEP.TXT", "kept");
}

std::string px_notes(std::size_t text_bytes) {
    std::string text = "ARGS: 80\r\nNOTES:\x1D\r\n38 10 4\r\n";
    text += std::string(text_bytes, 'n');
    return text + "\x1D\r\n";
}

struct lost_case {
    const char* name;
    std::function<void(const fs::path& c)> prepare;
    std::string c_options;
    std::string keys;
    bool unprivileged;                // the installer runs as nobody
    std::set<std::string> may_change; // entries of C: a run may add or change
    std::string shown;                // a text some dump must show
    std::string never_shown;          // a text no dump may show
};

// Failures name the case, not its bytes.
[[maybe_unused]] void PrintTo(const lost_case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<lost_case>& info) {
    return info.param.name;
}

struct NothingLost : ::testing::TestWithParam<lost_case> {};

// C: holds the disk's files at its root (the installation) and PX\NOTE.PX.
TEST_P(NothingLost, FilesKeepTheirBytesAndNoHoldFileStays) {
    const lost_case& c = GetParam();
    if (c.unprivileged && !why_no_unprivileged_run().empty())
        GTEST_SKIP() << why_no_unprivileged_run();
    temp_dir root;
    const fs::path drive = root.path / "c";
    copy_disk_to(drive);
    fs::create_directories(drive / "PX");
    fs::create_directories(drive / "QV");
    write_file(drive / "PX" / "NOTE.PX", px_notes(2000));
    open_to_everyone(root.path);
    if (c.prepare) c.prepare(drive);
    const auto before = snapshot_tree(drive);

    const headless_run r =
        run_headless("C=" + drive.string() + c.c_options, "C:\\", c.keys, c.unprivileged);
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;

    auto after = snapshot_tree(drive);
    auto kept = before;
    for (const std::string& name : c.may_change) {
        after.erase(name);
        kept.erase(name);
    }
    EXPECT_EQ(after, kept) << "every file as it was, byte for byte";
    EXPECT_EQ(hold_files_in(drive), std::vector<std::string>{});
    if (!c.shown.empty()) {
        EXPECT_TRUE(r.any_shows(c.shown)) << c.shown;
    }
    if (!c.never_shown.empty()) {
        EXPECT_FALSE(r.any_shows(c.never_shown)) << c.never_shown;
    }
}

const lost_case lost_cases[] = {
    // A file that is there but cannot be opened is a read failure (154), then 190; the J that
    // would choose a printer finds no list to answer.
    {"UnreadableNormLaThenPrinter",
     [](const fs::path& c) { make_unreadable(c / "NORM.LA"); },
     "",
     "C <dump> <Esc> J <dump> <Esc> x",
     true,
     {},
     "(C:\\NORM.LA)",
     create_it},
    {"UnreadableGlobalGaThenPrinter",
     [](const fs::path& c) { make_unreadable(c / "GLOBAL.GA"); },
     "",
     "C <dump> <Esc> J <dump> <Esc> x",
     true,
     {},
     "(C:\\GLOBAL.GA)",
     create_it},
    {"UnreadableGlobalGaThenModem",
     [](const fs::path& c) { make_unreadable(c / "GLOBAL.GA"); },
     "",
     "D <dump> <Esc> <dump> <Esc> x",
     true,
     {},
     read_failed,
     create_it},
    {"NormLaIsADirectoryThenPrinter",
     [](const fs::path& c) { make_directory_at(c / "NORM.LA"); },
     "",
     "C <dump> <Esc> J <dump> <Esc> x",
     false,
     {},
     read_failed,
     finished},
    {"GlobalGaIsADirectoryThenModem",
     [](const fs::path& c) { make_directory_at(c / "GLOBAL.GA"); },
     "",
     "D <dump> <Esc> <dump> <Esc> x",
     false,
     {},
     read_failed,
     create_it},
    // The store-size step after F: the conversion's own file is new, GLOBAL.GA keeps its bytes.
    {"UnreadableGlobalGaThenConversion",
     [](const fs::path& c) {
         make_unreadable(c / "GLOBAL.GA");
         write_file(c / "PX" / "NOTE.PX", px_notes(30000));
     },
     "",
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     true,
     {"QV/NOTE.WD"},
     "The conversion is complete.",
     read_failed},
    // No room: the hold file made for the save goes again.
    {"ModemOnAFullDrive",
     nullptr,
     ",free=0",
     "D <dump> <Esc> <dump> <Esc> x",
     false,
     {},
     "could not be written in full",
     finished},
    {"PrinterOnAFullDrive",
     nullptr,
     ",free=0",
     "C J <dump> <Esc> <dump> <Esc> x",
     false,
     {},
     "could not be written in full",
     finished},
    {"ConversionOntoAFullDrive",
     [](const fs::path& c) { write_file(c / "PX" / "NOTE.PX", px_notes(40000)); },
     ",free=16",
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     false,
     {},
     "(C:\\QV\\NOTE.WD)",
     "The conversion is complete."},
};

INSTANTIATE_TEST_SUITE_P(Cases, NothingLost, ::testing::ValuesIn(lost_cases), case_name);

struct CopyRun : ::testing::Test {
    temp_dir root;
    fs::path a = root.path / "a";
    fs::path c = root.path / "c";
    void SetUp() override {
        copy_disk_to(a);
        fs::create_directories(c);
    }
    headless_run run(const std::string& keys, bool unprivileged = false) const {
        return run_headless("A=" + a.string() + ";C=" + c.string(), "A:\\", keys, unprivileged);
    }
};

// Key A into C:\, then a key B that stops at 219 (it has entered C:\QV): the printer set-up
// still reads and writes the installation in C:\, not the directory B left current.
TEST_F(CopyRun, SettingsFollowTheInstallationWhateverTheCurrentDirectory) {
    fs::create_directories(c / "QV");
    write_file(c / "QV" / "OLD.TXT", "the user's");
    const headless_run r =
        run("a a c <Space> <wait:50> q b a c <Space> n <dump> c j <wait:1> <dump> q x");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(1, finished)) << r.status(1);
    EXPECT_FALSE(r.any_shows(create_it)) << "the settings files were found where A put them";
    EXPECT_EQ(read_file(c / "GLOBAL.GA"), bytes_of(record_with(j_printer_texts())));
    EXPECT_EQ(read_file(c / "NORM.LA"), disk_local_with_layout(disk, 60, 1));
    const auto in_qv = snapshot_tree(c / "QV");
    EXPECT_EQ(in_qv, (std::map<std::string, std::string>{{"OLD.TXT", "the user's"}}));
}

// A hold file an earlier run left, on the disk and in the target: the copy takes every file of
// the disk but that one, and the saves after it are not stopped by it. The disk's is one the
// user may not read, so that a copy of it could not pass unseen (a copy of it would end the task
// with 147; one that went through would be consumed by the next file's rewrite).
TEST_F(CopyRun, StaleHoldFileIsNeitherCopiedNorBlocking) {
    if (!why_no_unprivileged_run().empty()) GTEST_SKIP() << why_no_unprivileged_run();
    write_file(a / hold_name, "left by a crash");
    fs::create_directories(c / "QV");
    write_file(c / "QV" / hold_name, "left by another crash");
    open_to_everyone(root.path);
    fs::permissions(a / hold_name, fs::perms::none);
    const headless_run r = run("b a c <Space> y <wait:50> <dump> q d <wait:1> <dump> q x", true);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(0, "All files have been copied.")) << r.status(0);
    EXPECT_TRUE(r.shows(1, finished)) << r.status(1);
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(c / "QV"))
        copied.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const auto& entry : fs::directory_iterator(disk))
        expected.insert(entry.path().filename().string());
    EXPECT_EQ(copied, expected) << "no hold file among them";
    for (const std::string& name : expected)
        if (name != "GLOBAL.GA") {
            EXPECT_EQ(read_file(c / "QV" / name), read_file(disk / name)) << name;
        }
    EXPECT_NE(read_file(c / "QV" / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"))
        << "the modem texts were stored";
    fs::permissions(a / hold_name, fs::perms::owner_read);
    EXPECT_EQ(read_file(a / hold_name), "left by a crash") << "the source is never touched";
}

} // namespace
