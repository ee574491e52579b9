// Test helper: Instant Recall reports as they are printed, the windows they must give, the
// program's dialogue, and a fixture that runs IR-TO-QV on a temporary C: drive with IR and QV.
#pragma once

#include "converter_process.h"
#include "window_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// "NORM ", 27 NULs, the first separator and the first window header.
inline const std::string file_start = "NORM " + std::string(27, '\0') + nul + window_header;

// Report texts as Instant Recall prints them (line ends become CR LF on disk).
inline const std::string notes_heading = "NOTES 12:30 Report\n\n";
// The people, schedule and tasks headings share one shape: title line, dashes, column line,
// dashes. Records start right after the second dash line, so a heading printed alone is a report
// without records.
inline const std::string people_heading =
    "Instant-Recall 12:30 People\n----------\nNAME AND ADDRESS TELEPHONE CATEGORY\n----------\n";
inline const std::string schedule_heading = "Instant-Recall 12:30 Schedule\n----------\nDATE TIME "
                                            "SCHEDULE DESCRIPTION CATEGORY\n----------\n";
inline const std::string tasks_heading =
    "Instant-Recall 12:30 Tasks\n----------\nPRI TASK DESCRIPTION DATE CATEGORY\n----------\n";

inline const std::string notes_report = notes_heading + "Call the bank\n----------\n";
// Each record ends with its own dash line, so the three dash lines after the heading give three
// windows. Ann's record has a second, indented line to show what becomes of a line end inside a
// record.
inline const std::string people_report = people_heading +
                                         "Ann Lee          555-1234     FRIEND\n   12 Oak Street\n"
                                         "----------\n"
                                         "Bob Ray          555-9876     WORK\n----------\n"
                                         "Cy Day           555-0000     FAMILY\n----------\n";
inline const std::string schedule_report =
    schedule_heading + "12/01/91     10:00    Dentist              HEALTH\n----------\n";
inline const std::string tasks_report =
    tasks_heading + "1    File taxes      04/15/91     HOME\n----------\n";

// The expected windows leave out what stands before the first record: the header of the first
// window, and its label line when labels are on, have to be put in front for a comparison. The
// final NUL closes the last window.
inline const std::string notes_windows = "Call the bank" + nul;
// With labels on, each later window opens with window_header, people_later and a line break. The
// indent before "12 Oak Street" is gone and the line end before it has become line_break.
inline const std::string people_windows =
    "Ann Lee          555-1234     FRIEND" + line_break + "12 Oak Street" + nul + window_header +
    people_later + line_break + "Bob Ray          555-9876     WORK" + nul + window_header +
    people_later + line_break + "Cy Day           555-0000     FAMILY" + nul;
inline const std::string people_plain = "Ann Lee          555-1234     FRIEND" + line_break +
                                        "12 Oak Street" + nul + window_header +
                                        "Bob Ray          555-9876     WORK" + nul + window_header +
                                        "Cy Day           555-0000     FAMILY" + nul;
inline const std::string schedule_windows =
    "12/01/91     10:00    Dentist              HEALTH" + nul;
inline const std::string tasks_windows = "1    File taxes      04/15/91     HOME" + nul;

// Puts a CR before each LF and copies all else, so "a\nb" becomes "a\r\nb". Text that already has
// CR LF must not be passed in, as its line ends would become CR CR LF.
inline std::string dos_text(const std::string& text) {
    std::string disk;
    for (char c : text) {
        if (c == '\n') disk += '\r';
        disk += c;
    }
    return disk;
}

// A key for "pause", the directory line, the name line and the header key.
inline std::string answers(const std::string& directory, const std::string& name,
                           const std::string& header) {
    // No line end follows the header, as that question takes one key and not a line. answers("",
    // "", "n") gives "\n\n\nn", which accepts the default directory and name.
    return "\n" + directory + "\n" + name + "\n" + header;
}

// Holds only what the program prints: no typed key or line is echoed between the questions, and
// the line ends are bare LF.
inline const std::string dialogue =
    "Welcome to IR-TO-QV, Quorvel's Instant Recall(tm) to Quorvel\nconversion utility.\n\n\t\t"
    "Instant Recall is a registered trademark of Chronologic Corp.\n\n"
    "Press any key to continue . . .\n"
    "\nInstant Recall is normally loaded in a subdirectory named IR."
    "\nPress <ENTER> to accept the default drive and path information, or enter"
    "\nthe correct drive and path information. [c:\\ir]: "
    "\n\nYou must give the converted file a unique named [eg. TEMP]."
    "\nEnter the filename [TEMP]: "
    "\n\nInstant Recall separates its records into note items, task items,"
    "\nschedule items, and people items.  You can maintain Instant Recall's"
    "\nreport column heading as a one line label on the first line of each"
    "\nrecord.  This label will make it easier to group similar records."
    "\n\nDo you wish the converted records to have this header (Y/N) ? [Y]: ";

inline std::string missing_dialogue(const std::string& path) {
    return "\n\n" + path +
           " could not be opened.\n\nIf this file was intentionally left out then answer "
           "<Y>es below.  If \nthis error was not expected, and you would like to restart "
           "this\nprocedure, enter <N>o below.\n\n\t\tCONTINUE (Y\\N) [N]: ";
}

// The directory root stands for drive C:, with IR for the reports and QV for the result. A test
// writes its reports first, then calls run, then looks at output and hold_left.
class converter_run_fixture : public ::testing::Test {
  protected:
    temp_dir root;

    std::filesystem::path ir() const { return root.path / "IR"; }
    std::filesystem::path qv() const { return root.path / "QV"; }

    void SetUp() override {
        // With an empty root path, ir() and qv() would be the relative names IR and QV, and the
        // directories would be made in the current directory.
        ASSERT_FALSE(root.path.empty());
        std::filesystem::create_directory(ir());
        std::filesystem::create_directory(qv());
    }

    void report(const std::string& name, const std::string& text) {
        write_file(ir() / name, dos_text(text));
    }

    void all_reports() {
        report("notes", notes_report);
        report("people", people_report);
        report("schedule", schedule_report);
        report("tasks", tasks_report);
    }

    // Reports with nothing after their headings, so that only NOTES gives windows.
    void notes_only(const std::string& notes_body) {
        // The body goes to disk as given, without dos_text, so the caller supplies its own CR LF
        // and can also test lone line ends or odd bytes.
        write_file(ir() / "notes", dos_text(notes_heading) + notes_body);
        report("people", people_heading);
        report("schedule", schedule_heading);
        report("tasks", tasks_heading);
    }

    converter_result run(const std::string& input, std::vector<environment_change> changes = {}) {
        // QV_DRIVES makes root the program's C: drive, so c:\ir is the IR directory under root.
        // The caller's changes go after these two entries, in their given order.
        std::vector<environment_change> environment = {{"QV_DRIVES", "C=" + root.path.string()},
                                                       {"QV_CURRENT", std::nullopt}};
        environment.insert(environment.end(), changes.begin(), changes.end());
        return run_converter_binary(input, environment);
    }

    std::optional<std::string> output(const std::string& host_name = "TEMP.WD") const {
        return read_file(qv() / host_name);
    }

    bool hold_left() const { return std::filesystem::exists(root.path / "HOLD.$$$"); }
};
