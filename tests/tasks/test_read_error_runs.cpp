// The installer headless in this process, converting notes while a read of one source fails in
// the middle of the file (a fault no host file gives at will, set in hostdos once the machine is
// built): the failure is reported as a read failure with the file's path, that file's destination
// is left as it was, the task ends there, and the files before it stay converted.
#include "headless_run.h"
#include "program_end.h"
#include "px_file_builder.h"
#include "read_fault.h"
#include "screen_dumps.h"
#include "temp_dir.h"

#include "hostdos/dos_files.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const std::string read_failed = "The file named below could not be read.";
const std::string conversion_done = "The conversion is complete.";

// More than the largest block a file moves through (32000 bytes), so that the fault at
// fault_from_byte strikes the second read, after a whole first block was read.
const std::string long_text(40000, 'n');
constexpr std::uint64_t fault_from_byte = 33000;

struct ReadErrorRun : ::testing::Test {
    temp_dir root;
    fs::path c_drive = root.path / "C";
    fs::path d_drive = root.path / "D";

    void SetUp() override { make_conversion_drives(c_drive, d_drive); }

    // A headless run of the whole installer from D:\, the reads of `faulty` failing from
    // fault_from_byte on.
    headless_run run(const std::string& keys, const char* faulty) {
        temp_dir output;
        const fs::path screen = output.path / "screen.txt";
        qv::platform::host_settings host;
        host.drives = "C=" + c_drive.string() + ";D=" + d_drive.string();
        host.current = "D:\\";
        host.headless = true;
        host.keys = keys;
        host.screen_path = screen.string();
        headless_run r;
        qv::platform::start_refusal refusal;
        if (!qv::platform::machine_start(host, refusal)) {
            ADD_FAILURE() << refusal.message;
            return r;
        }
        qv::installer::startup::installer_reset();
        qv::test::fail_dos_reads(faulty, fault_from_byte);
        catch_program_end catcher{qv::platform::program_end_hook};
        try {
            qv::installer::startup::installer_main();
        } catch (const program_ended& end) {
            r.result.exit_code = end.exit_code;
        }
        r.dumps = all_screen_dumps(read_file_if_present(screen).value_or(""));
        return r;
    }
};

TEST_F(ReadErrorRun, PxReadErrorIsAReadFailureNotTheEndOfTheNotes) {
    const std::string small = px_front() + "40 12 4\r\nfirst" + gs + "\r\n";
    write_file(c_drive / "PX" / "A.PX", small);
    write_file(c_drive / "PX" / "NOTE.PX", px_front() + "40 12 4\r\n" + long_text + gs + "\r\n");
    write_file(c_drive / "PX" / "Z.PX", small);
    write_file(c_drive / "QV" / "NOTE.WD", "the old destination");

    const headless_run r =
        run("F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", "C:\\PX\\NOTE.PX");
    EXPECT_EQ(r.result.exit_code, 0);
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(r.shows(0, read_failed));
    EXPECT_NE(r.status(0).find("(C:\\PX\\NOTE.PX)"), std::string::npos) << r.status(0);
    EXPECT_FALSE(r.any_shows(conversion_done));

    EXPECT_EQ(read_file(c_drive / "QV" / "A.WD"),
              settings_header("NORM") + window(40, 12, 4, "first") + nul)
        << "the file before stays converted";
    EXPECT_EQ(read_file(c_drive / "QV" / "NOTE.WD"), "the old destination");
    EXPECT_FALSE(fs::exists(c_drive / "QV" / "Z.WD")) << "the task ended at the failure";
    EXPECT_FALSE(fs::exists(c_drive / "QV" / "HOLD$$$$"));
}

// The other direction loads window-data files, whose read errors were failures already: the
// same report, and the PX destination kept.
TEST_F(ReadErrorRun, WindowDataReadErrorIsAReadFailure) {
    write_file(c_drive / "QV" / "NOTE.WD",
               settings_header("NORM") + window(40, 12, 4, long_text) + nul);
    write_file(c_drive / "PX" / "NOTE.PX", "the old destination");

    const headless_run r =
        run("G <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", "C:\\QV\\NOTE.WD");
    EXPECT_EQ(r.result.exit_code, 0);
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(r.shows(0, read_failed));
    EXPECT_NE(r.status(0).find("(C:\\QV\\NOTE.WD)"), std::string::npos) << r.status(0);
    EXPECT_FALSE(r.any_shows(conversion_done));
    EXPECT_EQ(read_file(c_drive / "PX" / "NOTE.PX"), "the old destination");
    EXPECT_FALSE(fs::exists(c_drive / "PX" / "HOLD$$$$"));
}

} // namespace
