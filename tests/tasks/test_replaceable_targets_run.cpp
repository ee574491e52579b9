// Only a file that can be replaced is replaced: the installer headless on temporary drives, each
// case a target that is read-only (its owner may not write it; the tests run as root, whom the
// mode bits stop all the same), a directory, or a file the user may not open. Saves, the
// conversions and the copy refuse it as a file that cannot be created, naming it; the copy asks
// no overwrite question about it; and the target keeps its bytes and its mode.
#include "headless_run.h"
#include "px_file_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const std::string cannot_create = "cannot be created";
const std::string already_exists = "already exists";
const std::string hold_name = "HOLD$$$$";

enum class obstacle { read_only, directory, unopenable };

struct refused_case {
    const char* name;
    std::string target;               // below C:'s directory, where the obstacle stands
    obstacle what;                    // unopenable: mode 600, the run as nobody
    bool copy;                        // A: holds the disk, the run starts there
    std::string keys;                 // the dump of interest is the first
    std::string status;               // the status line of that dump begins so
    std::set<std::string> may_change; // files below C: the run writes before it meets the target
};

[[maybe_unused]] void PrintTo(const refused_case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<refused_case>& info) {
    return info.param.name;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Every entry below `dir`: its bytes (a directory's are "<dir>") and its mode.
std::map<std::string, std::string> entries_below(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        const mode_t mode = mode_of(entry.path());
        std::string bytes = S_ISDIR(mode) ? "<dir>" : read_file(entry.path());
        found[name] = bytes + " mode " + std::to_string(mode & 07777);
    }
    return found;
}

struct TargetsNotReplaced : ::testing::TestWithParam<refused_case> {};

// C: holds the disk's files at its root (the installation), PX\NOTE.PX, and in QV NOTE.WD and
// GLOBAL.GA.
TEST_P(TargetsNotReplaced, RefusedAsACreateFailureNamingTheTarget) {
    const refused_case& c = GetParam();
    const bool unprivileged = c.what == obstacle::unopenable;
    if (unprivileged && !why_no_unprivileged_run().empty())
        GTEST_SKIP() << why_no_unprivileged_run();
    temp_dir root;
    const fs::path a = root.path / "a";
    const fs::path drive = root.path / "c";
    copy_disk_to(a);
    copy_disk_to(drive);
    fs::create_directories(drive / "PX");
    fs::create_directories(drive / "QV");
    write_file(drive / "PX" / "NOTE.PX", px_one_note(2000));
    fs::copy_file(drive / "NOTE.WD", drive / "QV" / "NOTE.WD");
    fs::copy_file(drive / "GLOBAL.GA", drive / "QV" / "GLOBAL.GA");
    open_to_everyone(root.path);
    const fs::path target = drive / c.target;
    switch (c.what) {
    case obstacle::read_only: ::chmod(target.c_str(), 0444); break;
    case obstacle::directory:
        fs::remove(target);
        fs::create_directories(target / "INSIDE");
        write_file(target / "INSIDE" / "KEEP.TXT", "kept");
        break;
    // The user may neither read nor write it: it is root's alone.
    case obstacle::unopenable: ::chmod(target.c_str(), 0600); break;
    }
    const auto before = entries_below(drive);

    const std::string mounts =
        c.copy ? "A=" + a.string() + ";C=" + drive.string() : "C=" + drive.string();
    const headless_run r = run_headless(mounts, c.copy ? "A:\\" : "C:\\", c.keys, unprivileged);
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(r.shows(0, cannot_create)) << r.status(0);
    EXPECT_EQ(r.status(0).rfind(c.status, 0), 0u) << r.status(0);
    EXPECT_FALSE(r.any_shows(already_exists)) << "no question about what cannot be replaced";

    // Every entry as it was, bytes and mode; named, not shown, where one is not.
    const auto after = entries_below(drive);
    std::set<std::string> changed;
    for (const auto& [name, was] : before) {
        const auto now = after.find(name);
        if (now == after.end() || now->second != was) changed.insert(name);
    }
    for (const auto& [name, is] : after)
        if (before.count(name) == 0) changed.insert(name);
    for (const std::string& name : c.may_change) changed.erase(name);
    EXPECT_EQ(changed, std::set<std::string>{});
    EXPECT_EQ(after.count(hold_name), 0u);
}

const refused_case refused_cases[] = {
    {"ModemSaveOverReadOnlyGlobalGa",
     "GLOBAL.GA",
     obstacle::read_only,
     false,
     "D <dump> <Esc> <Esc> x",
     "  (C:\\GLOBAL.GA)",
     {}},
    {"PrinterSaveOverReadOnlyNormLa",
     "NORM.LA",
     obstacle::read_only,
     false,
     "C J <dump> <Esc> <Esc> x",
     "  (C:\\NORM.LA)",
     {"GLOBAL.GA"}},
    {"ColourSaveOverReadOnlyScreen",
     "SCREEN",
     obstacle::read_only,
     false,
     "E I S 1 2 <Enter> <dump> <Esc> <Esc> <Esc> x",
     "  (C:\\SCREEN)",
     {}},
    {"ConversionOverReadOnlyWindowFile",
     "QV/NOTE.WD",
     obstacle::read_only,
     false,
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     "  (C:\\QV\\NOTE.WD)",
     {}},
    {"BackConversionOverReadOnlyPxFile",
     "PX/NOTE.PX",
     obstacle::read_only,
     false,
     "G <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x",
     "  (C:\\PX\\NOTE.PX)",
     {}},
    // The copy meets GLOBAL.GA first: no question 240, 161 with its path, and the task ends.
    {"CopyOntoReadOnlyFile",
     "GLOBAL.GA",
     obstacle::read_only,
     true,
     "a a c <Space> y <wait:50> <dump> <Esc> x",
     "  (C:GLOBAL.GA)",
     {}},
    {"CopyOntoDirectory",
     "GLOBAL.GA",
     obstacle::directory,
     true,
     "a a c <Space> y <wait:50> <dump> <Esc> x",
     "  (C:GLOBAL.GA)",
     {}},
    {"CopyOntoFileTheUserMayNotOpen",
     "GLOBAL.GA",
     obstacle::unopenable,
     true,
     "a a c <Space> y <wait:50> <dump> <Esc> x",
     "  (C:GLOBAL.GA)",
     {}},
    {"CopyIntoQvOntoReadOnlyFile",
     "QV/GLOBAL.GA",
     obstacle::read_only,
     true,
     "b a c <Space> y <wait:50> <dump> <Esc> x",
     "  (C:\\QV\\GLOBAL.GA)",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TargetsNotReplaced, ::testing::ValuesIn(refused_cases), case_name);

// The store-size step after F is quiet: a read-only GLOBAL.GA is named on the status line under
// the closing message, and keeps its bytes and mode; the conversion's own file is written.
TEST(StoreSizeStep, LeavesAReadOnlyGlobalGaAsItWas) {
    temp_dir root;
    const fs::path drive = root.path / "c";
    copy_disk_to(drive);
    fs::create_directories(drive / "PX");
    fs::create_directories(drive / "QV");
    write_file(drive / "PX" / "NOTE.PX", px_one_note(30000));
    ::chmod((drive / "GLOBAL.GA").c_str(), 0444);
    const std::string global = read_file(drive / "GLOBAL.GA");

    const headless_run r = run_headless("C=" + drive.string(), "C:\\",
                                        "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_TRUE(r.shows(0, "The conversion is complete.")) << r.status(0);
    EXPECT_EQ(r.status(0).rfind(" Store size not stored (C:\\GLOBAL.GA)", 0), 0u) << r.status(0);
    EXPECT_EQ(read_file(drive / "GLOBAL.GA"), global);
    EXPECT_EQ(mode_of(drive / "GLOBAL.GA") & 07777, 0444u);
    EXPECT_TRUE(fs::exists(drive / "QV" / "NOTE.WD"));
    EXPECT_FALSE(fs::exists(drive / hold_name));
}

} // namespace
