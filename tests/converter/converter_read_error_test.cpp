// A report that cannot be read to its end fails the run as a file that cannot be written does:
// the text read so far is not the report, so the older output stays byte for byte, no work file
// is left, the console names the report, and the status is the file failure's. The runs are the
// program's own, in this process, so that the host fault for tests strikes the report's reads:
// in the text stream's first block, in a block read ahead by the block reader, and at the last
// byte.
#include "console_capture.h"
#include "converter/block_reader.h"
#include "converter/converter_run.h"
#include "converter/host_drives.h"
#include "converter_reports.h"
#include "exitguard/exit_guard.h"
#include "hostdos/dos_files.h"
#include "hostdos/text_stream.h"
#include "read_fault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using qv::converter::reader_block_bytes;
using qv::hostdos::text_block_bytes;

// Not a window-data file a run could write: no run can leave these bytes by chance.
const std::string old_output =
    "NORM " + std::string(27, '\0') + nul + window_header + "an older conversion, kept" + nul;

struct in_process_run {
    int status = -1;
    std::string console;
};

class ConverterReadError : public converter_run_fixture {
  protected:
    // The run as main has it, with the read fault set once the drives are up; everything reset
    // afterwards (the fault with the files).
    in_process_run run_here(const std::string& script, const std::string& faulty_report,
                            std::uint64_t from_byte) {
        in_process_run result;
        std::string message;
        const std::string drives = "C=" + root.path.string();
        EXPECT_TRUE(qv::converter::start_drives(drives.c_str(), nullptr, message)) << message;
        if (!faulty_report.empty()) {
            qv::test::fail_dos_reads("C:\\ir\\" + faulty_report, from_byte);
        }
        {
            console_capture capture(script);
            qv::converter::converter_reset();
            result.status = qv::converter::run_converter();
            result.console = capture.text();
        }
        qv::converter::converter_reset();
        qv::exitguard::exit_guard_reset();
        qv::hostdos::dos_files_reset();
        return result;
    }

    std::set<std::string> names_in_qv() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(qv()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// A report of records, on the disk, at least `least` bytes long.
std::string long_report(const std::string& heading, const std::string& record, std::size_t least) {
    std::string text = dos_text(heading);
    for (int n = 0; text.size() < least; ++n) {
        text += dos_text(record + " " + std::to_string(n) + "\n   a second line\n" +
                         std::string(40, '-') + "\n");
    }
    return text;
}

TEST_F(ConverterReadError, AReadErrorKeepsTheOldOutputAndFails) {
    const std::string notes_long = long_report(notes_heading, "Call the bank", 3'300'000);
    const std::string people_long =
        long_report(people_heading, "Ann Lee          555-1234     FRIEND", 200'000);
    const std::string tasks_long =
        long_report(tasks_heading, "1    File taxes      04/15/91     HOME", 2'600'000);
    // Bytes of the reports that lie on the disk past the stream's first block, and in a block
    // the reader reads ahead after its first.
    ASSERT_GT(notes_long.size(), text_block_bytes + 2 * reader_block_bytes + 1000);
    ASSERT_GT(tasks_long.size(), text_block_bytes + 2 * reader_block_bytes);

    struct read_case {
        const char* name;
        std::string report;       // the report read in error
        std::uint64_t from_byte;  // its first byte that cannot be read
        bool long_reports;        // the long NOTES, PEOPLE and TASKS; else the short ones
        const char* last_counter; // the counter line last written before the failure
    };
    const read_case cases[] = {
        {"NOTES, its first byte", "notes", 0, false, nullptr},
        {"NOTES, in the first block", "notes", 20, false, nullptr},
        {"NOTES long, in the first block", "notes", 70'000, true, nullptr},
        {"NOTES long, the first byte after the stream's block", "notes", text_block_bytes, true,
         "from file: NOTES"},
        {"NOTES long, in a later block read ahead", "notes",
         text_block_bytes + 2 * reader_block_bytes + 999, true, "from file: NOTES"},
        {"NOTES long, its last byte", "notes", notes_long.size() - 1, true, "from file: NOTES"},
        {"PEOPLE, in the first block", "people", dos_text(people_heading).size() + 5, false,
         "from file: NOTES"},
        {"PEOPLE, its last byte", "people", dos_text(people_report).size() - 1, false,
         "from file: NOTES"},
        {"PEOPLE long, in the first block read ahead", "people", 150'000, true,
         "from file: PEOPLE"},
        {"SCHEDULE, its last byte", "schedule", dos_text(schedule_report).size() - 1, false,
         "from file: PEOPLE"},
        {"TASKS, in its heading", "tasks", 3, false, "from file: SCHEDULE"},
        {"TASKS long, in a later block read ahead", "tasks",
         text_block_bytes + 2 * reader_block_bytes + 17, true, "from file: TASKS"},
        {"TASKS long, its last byte", "tasks", tasks_long.size() - 1, true, "from file: TASKS"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(qv());
        fs::create_directory(qv());
        write_file(qv() / "TEMP.WD", old_output);
        all_reports();
        if (c.long_reports) {
            write_file(ir() / "notes", notes_long);
            write_file(ir() / "people", people_long);
            write_file(ir() / "tasks", tasks_long);
        }

        in_process_run result = run_here(answers("", "", "Y"), c.report, c.from_byte);
        EXPECT_EQ(result.status, qv::converter::status_file_failed);
        const std::string failure = "\n\nC:\\ir\\" + c.report + " could not be read.\n";
        EXPECT_TRUE(result.console.ends_with(failure)) << result.console.substr(
            result.console.size() - std::min<std::size_t>(result.console.size(), 300));
        if (result.console.ends_with(failure)) {
            // The records of the reports before it, and those read of it, were counted as ever.
            const std::string before =
                result.console.substr(0, result.console.size() - failure.size());
            const std::size_t counter = before.rfind("from file: ");
            if (c.last_counter == nullptr) {
                EXPECT_EQ(counter, std::string::npos) << before;
            } else if (counter == std::string::npos) {
                ADD_FAILURE() << "no record counted: " << before;
            } else {
                EXPECT_EQ(before.substr(counter, before.find('\n', counter) - counter),
                          c.last_counter);
            }
        }
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in_qv(), std::set<std::string>{"TEMP.WD"});
        EXPECT_FALSE(hold_left());

        // The same reports read whole: the run ends well and replaces the old output, with
        // the bytes and the console of the program itself.
        write_file(qv() / "TEMP.WD", old_output);
        in_process_run whole = run_here(answers("", "", "Y"), "", 0);
        EXPECT_EQ(whole.status, 0);
        const std::optional<std::string> whole_output = output();
        write_file(qv() / "TEMP.WD", old_output);
        converter_result program = run(answers("", "", "Y"));
        EXPECT_EQ(program.status, 0) << program.errors;
        EXPECT_EQ(whole.console, program.console);
        EXPECT_EQ(whole_output, output());
        EXPECT_NE(whole_output, old_output);
        EXPECT_FALSE(hold_left());
    }
}

// With no older output a report that cannot be read leaves none: the work file goes.
TEST_F(ConverterReadError, AReadErrorWithNoOlderOutputLeavesNone) {
    all_reports();
    write_file(ir() / "schedule",
               long_report(schedule_heading, "12/01/91     10:00    Dentist", 1'500'000));
    in_process_run result = run_here(answers("", "", "N"), "schedule", 1'400'000);
    EXPECT_EQ(result.status, qv::converter::status_file_failed);
    EXPECT_TRUE(result.console.ends_with(" from file: SCHEDULE\n\nC:\\ir\\schedule could not "
                                         "be read.\n"))
        << result.console.substr(result.console.size() - 300);
    EXPECT_TRUE(fs::is_empty(qv()));
    EXPECT_FALSE(hold_left());
}

} // namespace

// A DOS file's size has 32 bits: a report of 4 GiB or more (sparse here) is one the program
// cannot read, never the text its size less 4 GiB would hold. The run fails as above, at the
// report, whichever it is, with the older output kept.
TEST_F(ConverterReadError, AReportOfFourGibOrMoreCannotBeRead) {
    constexpr std::uintmax_t four_gib = std::uintmax_t{1} << 32;
    for (const char* large : {"notes", "tasks"}) {
        SCOPED_TRACE(large);
        write_file(qv() / "TEMP.WD", old_output);
        all_reports();
        fs::resize_file(ir() / large, four_gib + fs::file_size(ir() / large));
        converter_result program = run(answers("", "", "Y"));
        EXPECT_EQ(program.status, qv::converter::status_file_failed) << program.errors;
        const std::string failure = "\n\nC:\\ir\\" + std::string(large) + " could not be read.\n";
        EXPECT_TRUE(program.console.ends_with(failure)) << program.console.substr(
            program.console.size() - std::min<std::size_t>(program.console.size(), 300));
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in_qv(), std::set<std::string>{"TEMP.WD"});
        EXPECT_FALSE(hold_left());
        fs::remove(ir() / large);
    }
}
