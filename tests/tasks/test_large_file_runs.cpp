// Files of 4 GiB or more in whole runs of the installer. A DOS file's size has 32 bits, so a
// longer host file is one the installer cannot read: every task that meets one reports a read
// failure with its path and leaves it whole, where its size less 4 GiB would have passed for the
// file (a settings record of the right length, eight colour sets, a small copy). The files are
// sparse: they take no room on the disk.
#include "headless_run.h"
#include "px_file_builder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t four_gib = std::uintmax_t{1} << 32;
const std::string read_failed = "The file named below could not be read.";

// The first `count` bytes of a file, without reading the rest of a large one.
std::string head_of(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// `head` at the start of a file that is then made `size` bytes long, the rest a hole.
void write_sparse(const fs::path& path, const std::string& head, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    write_file(path, head);
    fs::resize_file(path, size);
}

struct large_case {
    const char* name;
    const char* large_file; // below the run's root, made 4 GiB + extra bytes long
    std::uintmax_t extra_bytes;
    // The bytes it starts with: what its size less 4 GiB would hold.
    std::function<std::string()> head;
    const char* keys;
    std::size_t failure_dump;  // the dump that shows the read failure
    const char* shown_path;    // in parentheses on that dump's status line
    const char* never_shown;   // the task's success
    const char* never_written; // below the root: no copy, no conversion
};

const std::vector<large_case> large_cases = {
    {"GLOBAL.GA of 4 GiB + 398 bytes, the modem set-up (key D)", "C/GLOBAL.GA", 398,
     [] { return read_file(fs::path(QV_DISK_DIR) / "GLOBAL.GA"); }, "D <dump> <Esc> <dump> <Esc> x",
     0, "(C:\\GLOBAL.GA)", "The set-up is finished.", "C/HOLD$$$$"},
    // The start reads the colour set from SCREEN and reports it first; then a save as set 9.
    {"SCREEN of 4 GiB + 256 bytes, a colour save (key E)", "C/SCREEN", 256,
     [] { return read_file(fs::path(QV_DISK_DIR) / "SCREEN"); },
     "<dump> <Esc> E & S 9 <Enter> <dump> <Esc> <Esc> x", 1, "(C:\\SCREEN)", " - saved as set",
     "C/HOLD$$$$"},
    {"a copy source of 4 GiB + 10 bytes (key B)", "A/BIG.DAT", 10, [] { return "big"; },
     "b a c <Space> <wait:50> <dump> <Esc> <wait:1> <dump> x", 0, "(A:BIG.DAT)",
     "All files have been copied.", "C/QV/BIG.DAT"},
    {"a PX file of 4 GiB + 20 bytes, key F", "C/PX/NOTE.PX", 20,
     [] { return px_front() + "40 12 4\r\nfirst" + gs + "\r\n"; },
     "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", 0, "(C:\\PX\\NOTE.PX)",
     "The conversion is complete.", "C/QV/NOTE.WD"},
    {"a window-data file of 4 GiB + 40 bytes, key G", "C/QV/NOTE.WD", 40,
     [] { return settings_header("NORM") + window(40, 12, 4, "first") + nul; },
     "G <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", 0, "(C:\\QV\\NOTE.WD)",
     "The conversion is complete.", "C/PX/NOTE.PX"},
};

TEST(LargeFileRun, AFileOfFourGibOrMoreIsAReadFailureAndStaysWhole) {
    for (const large_case& c : large_cases) {
        SCOPED_TRACE(c.name);
        temp_dir root;
        const fs::path a = root.path / "A";
        const fs::path c_drive = root.path / "C";
        copy_disk_to(a);
        copy_disk_to(c_drive);
        fs::create_directories(c_drive / "PX");
        fs::create_directories(c_drive / "QV");
        const fs::path large = root.path / c.large_file;
        const std::string head = c.head();
        write_sparse(large, head, four_gib + c.extra_bytes);
        const std::string current = std::string(c.large_file).starts_with("A/") ? "A:\\" : "C:\\";

        const headless_run r =
            run_headless("A=" + a.string() + ";C=" + c_drive.string(), current, c.keys);
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        EXPECT_TRUE(r.shows(c.failure_dump, read_failed));
        EXPECT_NE(r.status(c.failure_dump).find(c.shown_path), std::string::npos)
            << r.status(c.failure_dump);
        EXPECT_FALSE(r.any_shows(c.never_shown));
        EXPECT_EQ(fs::file_size(large), four_gib + c.extra_bytes) << "not cut";
        EXPECT_EQ(head_of(large, head.size()), head);
        EXPECT_FALSE(fs::exists(root.path / c.never_written));
        EXPECT_FALSE(fs::exists(large.parent_path() / "HOLD$$$$"));
    }
}

// Before messages can be shown a file that cannot be read stops the start: a message file of
// 4 GiB or more is no message file.
TEST(LargeFileRun, AMessageFileOfFourGibOrMoreStopsTheStart) {
    temp_dir root;
    copy_disk_to(root.path);
    const std::string menu = read_file(root.path / "MENU.WD");
    fs::resize_file(root.path / "MENU.WD", four_gib + menu.size());
    const headless_run r = run_headless("C=" + root.path.string(), "C:\\", "x");
    EXPECT_EQ(r.result.exit_code, 1);
    EXPECT_NE(r.result.err.find("Cant find MENU.WD"), std::string::npos) << r.result.err;
    EXPECT_EQ(fs::file_size(root.path / "MENU.WD"), four_gib + menu.size());
}

} // namespace
