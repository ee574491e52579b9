// End-to-end runs of IR-TO-QV: reports on a temporary C: drive, answers from a pipe, the
// window-data file compared byte for byte with what the reports must give.
#include "converter_reports.h"
#include "reference_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using ConverterRun = converter_run_fixture;

// Labels on: every window begins with the label of its report. window_header stands between
// windows, also where one report gives way to the next, but not before the first window, which
// file_start has already opened.
TEST_F(ConverterRun, FourReportsWithLabels) {
    all_reports();
    // Empty answers accept the defaults, so the reports come from C:\ir and the output goes to
    // TEMP.WD in the qv directory.
    converter_result result = run(answers("", "", "Y"));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(output(), file_start + notes_label + line_break + notes_windows + window_header +
                            people_first + line_break + people_windows + window_header +
                            schedule_label + line_break + schedule_windows + window_header +
                            tasks_label + line_break + tasks_windows);
    // The console is compared whole, so the order of the steps counts too. The count is rewritten
    // in place after a carriage return, which is why PEOPLE with its three records shows 1, 2 and
    // 3 on one line.
    EXPECT_EQ(result.console, dialogue + "Y\n\n Processing files for conversion...\n"
                                         "\r1 new record(s) created from file: NOTES"
                                         "\n Processing files for conversion...\n"
                                         "\r1 new record(s) created from file: PEOPLE"
                                         "\r2 new record(s) created from file: PEOPLE"
                                         "\r3 new record(s) created from file: PEOPLE"
                                         "\n Processing files for conversion...\n"
                                         "\r1 new record(s) created from file: SCHEDULE"
                                         "\n Processing files for conversion...\n"
                                         "\r1 new record(s) created from file: TASKS\n");
    EXPECT_FALSE(hold_left());
}

// The sample reports the kit installs (data/examples): every record a window, the page break
// gone, as the plain reading of the rules converts them.
TEST_F(ConverterRun, TheKitsSampleReportsGiveEveryRecordAsAWindow) {
    // Filled with the same bytes as the drive, so that the reference and the converter work from
    // equal input. The order of names must stay that of the set, since i indexes both.
    reference::report_set set;
    const char* const names[] = {"notes", "people", "schedule", "tasks"};
    for (std::size_t i = 0; i < 4; ++i) {
        // An unreadable sample becomes an empty string here, and the assertion below stops the
        // test before an empty report can pass for a converted one.
        const std::string disk =
            read_file(fs::path(QV_SOURCE_DIR) / "data/examples" / names[i]).value_or("");
        ASSERT_FALSE(disk.empty()) << names[i];
        // Guards against a checkout that has turned CR LF into LF: the samples would then no
        // longer test what a DOS report holds.
        EXPECT_NE(disk.find("\r\n"), std::string::npos) << names[i] << " is a DOS text file";
        write_file(ir() / names[i], disk);
        set[i] = disk;
    }
    converter_result result = run(answers("", "", "Y"));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(output(), reference::convert(set, true).output);
    // The last count of each report, 11 records in all. The text is searched for without its
    // leading carriage return, as the smaller counts come before it.
    for (const char* count :
         {"3 new record(s) created from file: NOTES", "3 new record(s) created from file: PEOPLE",
          "2 new record(s) created from file: SCHEDULE",
          "3 new record(s) created from file: TASKS"})
        EXPECT_NE(result.console.find(count), std::string::npos) << count;
    // Checks that do not lean on the reference: a mistake made by both sides would pass the
    // comparison above. A missing output reads as empty here and would satisfy the two searches
    // for absent text, but the last one needs real content.
    const std::string bytes = output().value_or("");
    EXPECT_EQ(bytes.find('\f'), std::string::npos);
    EXPECT_EQ(bytes.find("Page 2"), std::string::npos);
    EXPECT_NE(bytes.find("Order a new ribbon"), std::string::npos);
}

// The other tests compare with the file_start constant; here the first bytes are spelled out, so a
// wrong constant cannot hide a wrong file.
TEST_F(ConverterRun, OutputStartsWithHeaderAndFirstWindow) {
    all_reports();
    ASSERT_EQ(run(answers("", "", "Y")).status, 0);
    std::optional<std::string> bytes = output();
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 36u);
    // 5 characters, 28 zeros and 3 closing bytes make 36.
    const unsigned char expected[36] = {'N', 'O', 'R', 'M', ' ', 0, 0, 0, 0, 0,  0, 0,
                                        0,   0,   0,   0,   0,   0, 0, 0, 0, 0,  0, 0,
                                        0,   0,   0,   0,   0,   0, 0, 0, 0, 78, 9, 4};
    // The length must be given: without it the string would end at the first zero, after 5 bytes.
    EXPECT_EQ(bytes->substr(0, 36), std::string(reinterpret_cast<const char*>(expected), 36));
}

TEST_F(ConverterRun, NoLabelsKeepsWindowHeaders) {
    all_reports();
    // Either case of the key turns the labels off. Window borders do not depend on it:
    // window_header still parts the windows, and only the label and its line break go.
    for (const char* key : {"N", "n"}) {
        converter_result result = run(answers("", "", key));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(output(), file_start + notes_windows + window_header + people_plain +
                                window_header + schedule_windows + window_header + tasks_windows)
            << key;
    }
}

// N is the one answer that turns labels off; whatever else comes counts as yes, even Enter or the
// end of the input.
TEST_F(ConverterRun, AnyOtherHeaderKeyGivesLabels) {
    all_reports();
    // The empty key ends the input at this question. The failure message prints keys as numbers, 0
    // for the empty one and 13 for the carriage return.
    for (const char* key : {"y", "x", "\r", ""}) {
        ASSERT_EQ(run(answers("", "", key)).status, 0);
        std::optional<std::string> bytes = output();
        ASSERT_TRUE(bytes.has_value());
        // The start of the file is enough to tell the two forms apart: with labels off, the text
        // of the first record would follow file_start at once.
        EXPECT_EQ(bytes->substr(0, file_start.size() + notes_label.size()),
                  file_start + notes_label)
            << "key " << int(key[0]);
    }
}

// Byte-level rules for the text of a record, tried on the notes report with the other reports
// adding no windows.
TEST_F(ConverterRun, RecordText) {
    struct text_case {
        const char* name;
        std::string notes_body; // bytes on disk after the heading
        std::string windows;    // what follows the first window's label
    };
    // A line that starts with a dash closes the record, and the line end before it is dropped. In
    // the dash list case "Buy:" is therefore a whole window, and "milk", left from the separator
    // line, opens the next. Without a closing separator the last line end stays, so "Last words"
    // keeps its line break before the nul. After byte 224 the new window has its label but no
    // window_header, and the byte itself is not copied.
    const text_case cases[] = {
        {"line end and three blanks", "Line one\r\n   Line two\r\n-----\r\n",
         "Line one" + line_break + "Line two" + nul},
        {"blank line inside a record", "First\r\n\r\nSecond\r\n-----\r\n",
         "First" + line_break + line_break + "Second" + nul},
        {"dash list item is a separator", "Buy:\r\n- milk\r\n-----\r\n",
         "Buy:" + nul + window_header + notes_label + line_break + "milk" + nul},
        {"form feed page break disappears",
         "End of page\r\n\f   Page 2\r\n\r\n   Next page\r\n-----\r\n",
         "End of page" + line_break + "Next page" + nul},
        {"record starting with byte 224", "First\r\n-----\r\n\xe0Second\r\n-----\r\n",
         "First" + nul + notes_label + line_break + "Second" + nul},
        {"Ctrl-Z ends the report", "First\r\n-----\r\nSecond\x1a\r\n-----\r\nThird\r\n",
         "First" + nul + window_header + notes_label + line_break + "Second" + nul},
        {"bytes above 127 copied", "Caf\x82 \xb3\xdb\xff\r\n-----\r\n",
         "Caf\x82 \xb3\xdb\xff" + nul},
        {"lone carriage return copied", "a\rb\r\n-----\r\n", "a\rb" + nul},
        {"a long line", std::string(100000, 'x') + "\r\n-----\r\n", std::string(100000, 'x') + nul},
        {"no final separator line", "First\r\n-----\r\nLast words\r\n",
         "First" + nul + window_header + notes_label + line_break + "Last words" + line_break +
             nul},
        {"nothing after the heading", "", nul},
    };
    // Each pass writes the reports anew and runs the converter over the output of the pass before,
    // so an old window left behind would show up in the comparison.
    for (const text_case& c : cases) {
        notes_only(c.notes_body);
        converter_result result = run(answers("", "", "Y"));
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(output(), file_start + notes_label + line_break + c.windows) << c.name;
    }
}

// A report may end without a separator line, with or without a last line end. "Call the bank\n"
// keeps its line break before the nul, while "Bob Ray", which stops without one, gets the nul
// directly.
TEST_F(ConverterRun, MissingSeparatorsAreAdded) {
    report("notes", notes_heading + "Call the bank\n");
    report("people", people_heading + "Ann Lee\n----------\nBob Ray");
    report("schedule", schedule_report);
    report("tasks", tasks_heading + "1 File taxes\n----------\n2 Pay rent\n");
    ASSERT_EQ(run(answers("", "", "N")).status, 0);
    EXPECT_EQ(output(), file_start + "Call the bank" + line_break + nul + window_header +
                            "Ann Lee" + nul + window_header + "Bob Ray" + nul + window_header +
                            schedule_windows + window_header + "1 File taxes" + nul +
                            window_header + "2 Pay rent" + line_break + nul);
}

// The Y added after the usual answers replies to the question about the missing report. The
// conversion goes on with SCHEDULE, and the gap leaves no second window_header behind.
TEST_F(ConverterRun, PeopleMissingAnsweredYes) {
    report("notes", notes_report);
    report("schedule", schedule_report);
    report("tasks", tasks_report);
    converter_result result = run(answers("", "", "Y") + "Y");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(output(), file_start + notes_label + line_break + notes_windows + window_header +
                            schedule_label + line_break + schedule_windows + window_header +
                            tasks_label + line_break + tasks_windows);
    // After the Y the progress line comes twice in a row, and a count follows only the second,
    // because people has no records to count.
    EXPECT_NE(result.console.find("\r1 new record(s) created from file: NOTES" +
                                  missing_dialogue("C:\\ir\\people") +
                                  "Y\n Processing files for conversion...\n Processing files for "
                                  "conversion...\n\r1 new record(s) created from file: SCHEDULE"),
              std::string::npos)
        << result.console;
    EXPECT_FALSE(hold_left());
}

// file_start has already opened a window, so it is labelled and closed even with no record to fill
// it. The three later reports hold just their headings and add neither a header nor a label. A
// lower-case y is accepted as well.
TEST_F(ConverterRun, NotesMissingAnsweredYes) {
    report("people", people_heading);
    report("schedule", schedule_heading);
    report("tasks", tasks_heading);
    ASSERT_EQ(run(answers("", "", "Y") + "y").status, 0);
    EXPECT_EQ(output(), file_start + notes_label + line_break + nul);
}

// A stop leaves no output where there was none; an older one stays as it was (see the tests of
// the kept output).
TEST_F(ConverterRun, NotesMissingAnsweredNo) {
    report("people", people_report);
    // Here the default is the reverse of the label question: anything but Y stops, the end of the
    // input included. A stop the user chose is no error, so the status stays 0.
    for (const char* key : {"N", "x", ""}) {
        converter_result result = run(answers("", "", "Y") + key);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(output(), std::nullopt) << "key " << key;
        EXPECT_FALSE(hold_left());
        // The answer is echoed, so an empty key leaves just the line end after the question.
        EXPECT_EQ(result.console, dialogue + "Y\n\n Processing files for conversion..." +
                                      missing_dialogue("C:\\ir\\notes") + key + "\n");
    }
}

// The windows of the reports before the stop are not a conversion the user asked for: the user
// stops to restart it.
TEST_F(ConverterRun, TasksMissingAnsweredNoWritesNoPartOfTheOutput) {
    report("notes", notes_report);
    report("people", people_report);
    report("schedule", schedule_report);
    converter_result result = run(answers("", "", "N") + "N");
    ASSERT_EQ(result.status, 0);
    // Shows that the run got as far as the last report: three reports were converted and counted
    // before the stop, and still no output may appear.
    EXPECT_NE(result.console.find("\r1 new record(s) created from file: SCHEDULE" +
                                  missing_dialogue("C:\\ir\\tasks") + "N"),
              std::string::npos)
        << result.console;
    EXPECT_EQ(output(), std::nullopt);
    EXPECT_FALSE(hold_left());
}

TEST_F(ConverterRun, EveryReportMissingOrEmpty) {
    // One Y for each of the four reports; the messages checked below show that each was asked
    // about.
    converter_result missing = run(answers("", "", "Y") + "YYYY");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(output(), file_start + notes_label + line_break + nul);
    for (const char* name : {"notes", "people", "schedule", "tasks"}) {
        EXPECT_NE(missing.console.find(std::string("C:\\ir\\") + name + " could not be opened."),
                  std::string::npos);
        // The file now exists but is empty, without even a heading. The second run gets no answers
        // beyond the usual ones, so an empty report must not be treated as a missing one.
        write_file(ir() / name, "");
    }
    ASSERT_EQ(run(answers("", "", "N")).status, 0);
    // Differs from the output of the first run by the missing label, so a file left over from that
    // run cannot pass.
    EXPECT_EQ(output(), file_start + nul);
}

// Directory and name as a DOS user may type them: a closing backslash, upper case, no root after
// the drive, forward slashes. All four lead to the same reports.
TEST_F(ConverterRun, TypedDirectoryAndName) {
    all_reports();
    struct path_case {
        const char* directory;
        const char* name;
        const char* host_name;
    };
    // A long name is cut to 7 characters: ABCDEFGHIJ becomes ABCDEFG.WD. The extension is added by
    // the converter, and the host file is in upper case however the name was typed.
    const path_case cases[] = {
        {"c:\\ir\\", "", "TEMP.WD"},       // the doubled backslash still finds the reports
        {"C:\\IR", "notes2", "NOTES2.WD"}, // upper case on the host
        {"c:ir", "ABCDEFGHIJ", "ABCDEFG.WD"},
        {"c:/ir/", "x", "X.WD"},
    };
    for (const path_case& c : cases) {
        ASSERT_EQ(run(answers(c.directory, c.name, "N")).status, 0) << c.directory;
        EXPECT_EQ(output(c.host_name), file_start + notes_windows + window_header + people_plain +
                                           window_header + schedule_windows + window_header +
                                           tasks_windows)
            << c.directory;
    }
}

// The backslash is added without a look at the end of the typed text, so one that is already there
// is doubled in the message. No report exists here, which brings up the message for notes; the N
// then stops the run.
TEST_F(ConverterRun, TypedDirectoryGetsABackslashAdded) {
    converter_result result = run(answers("c:\\ir\\", "", "Y") + "N");
    EXPECT_NE(result.console.find("\n\nc:\\ir\\\\notes could not be opened."), std::string::npos)
        << result.console;
}

TEST_F(ConverterRun, DirectoryTooLongIsAskedAgain) {
    all_reports();
    // ".." never climbs above the root: 70 characters that still name C:\IR.
    std::string longest = "C:\\..";
    // 5 characters for the start, 31 times 2 for the steps that stay in place and 3 for the
    // directory: 5 + 62 + 3 = 70, the longest path allowed.
    for (int i = 0; i < 31; ++i) longest += "\\.";
    longest += "\\IR";
    ASSERT_EQ(longest.size(), 70u);
    const std::string too_long = longest + "X";
    // The first line end answers what comes before the directory question. Then follow the path of
    // 71 characters, the one of 70, an empty name for the default, and N for no labels.
    converter_result result = run("\n" + too_long + "\n" + longest + "\n\nN");
    EXPECT_EQ(result.status, 0);
    const std::string prompt = "\nInstant Recall is normally loaded in a subdirectory named IR."
                               "\nPress <ENTER> to accept the default drive and path "
                               "information, or enter\nthe correct drive and path information. "
                               "[c:\\ir]: ";
    // The long path is refused, not cut: the same question comes again, and the dialogue moves on
    // only after the path that fits.
    EXPECT_NE(result.console.find(prompt + too_long +
                                  "\n\nThe drive and path are too long: at most 70 characters.\n" +
                                  prompt + longest + "\n\nYou must give"),
              std::string::npos)
        << result.console;
    // The accepted path was used in full: its last part, \IR, is needed to find the reports.
    EXPECT_EQ(output(), file_start + notes_windows + window_header + people_plain + window_header +
                            schedule_windows + window_header + tasks_windows);
}

TEST_F(ConverterRun, OutputCannotBeCreated) {
    all_reports();
    // fs::remove takes away a directory only while it is empty, so this has to come before any
    // run.
    fs::remove(qv());
    converter_result result = run(answers("", "", "Y"));
    EXPECT_EQ(result.status, 255);
    // No progress line appears: the output is opened before the first report is processed.
    EXPECT_EQ(result.console, dialogue + "Y\n\nc:\\qv\\TEMP.wd could not be created.\n");
    EXPECT_FALSE(hold_left());
}

// The hold file goes to the current directory, here on D:, which is mounted read-only. Reports and
// output stay on a writable C:, so the hold file is the one thing that can fail.
TEST_F(ConverterRun, HoldFileCannotBeCreated) {
    all_reports();
    temp_dir other;
    converter_result result =
        run(answers("", "", "Y"),
            {{"QV_DRIVES", "C=" + root.path.string() + ";D=" + other.path.string() + ",ro"},
             {"QV_CURRENT", "D:\\"}});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dialogue + "Y\n\nhold.$$$ could not be created.\n");
    EXPECT_FALSE(fs::exists(qv() / "TEMP.WD"));
}

// The record of more than 8000 bytes is there to overrun the little space that the free option
// leaves on the drive.
TEST_F(ConverterRun, FullDisk) {
    notes_only("Call the bank\r\n" + std::string(8000, 'x') + "\r\n-----\r\n");
    // The hold file on the full C: as well: it stays empty, and the output fills the drive.
    converter_result hold_full =
        run(answers("", "", "Y"), {{"QV_DRIVES", "C=" + root.path.string() + ",free=4"}});
    EXPECT_EQ(hold_full.status, 255);
    EXPECT_NE(hold_full.console.find("\n\nc:\\qv\\TEMP.wd could not be written.\n"),
              std::string::npos)
        << hold_full.console;
    EXPECT_FALSE(hold_left());
    // The hold file on D:, the output on a full C:.
    temp_dir other;
    // Now only C: is limited, so the failure can come from nothing but the output. The hold file
    // on the other drive must be removed all the same.
    converter_result output_full =
        run(answers("", "", "Y"),
            {{"QV_DRIVES", "C=" + root.path.string() + ",free=4;D=" + other.path.string()},
             {"QV_CURRENT", "D:\\"}});
    EXPECT_EQ(output_full.status, 255);
    EXPECT_NE(output_full.console.find("\n\nc:\\qv\\TEMP.wd could not be written.\n"),
              std::string::npos)
        << output_full.console;
    EXPECT_FALSE(fs::exists(other.path / "HOLD.$$$"));
}

TEST_F(ConverterRun, HoldFileLiesInTheCurrentDirectory) {
    all_reports();
    fs::create_directory(root.path / "WORK");
    // Without C: the current drive is the first mount; its root takes the hold file, and the
    // output on the missing C: fails.
    converter_result no_c = run(answers("", "", "Y"), {{"QV_DRIVES", "D=" + root.path.string()}});
    // The default paths name C: outright and do not follow the current drive, so the output fails
    // although D: holds the same directories.
    EXPECT_EQ(no_c.status, 255);
    EXPECT_EQ(no_c.console, dialogue + "Y\n\nc:\\qv\\TEMP.wd could not be created.\n");
    converter_result work = run(answers("", "", "Y"), {{"QV_CURRENT", "C:\\WORK"}});
    EXPECT_EQ(work.status, 0);
    EXPECT_TRUE(output().has_value());
    // Empty again after the run: the hold file is removed, and the output went to the qv
    // directory, not to the current one.
    EXPECT_TRUE(fs::is_empty(root.path / "WORK"));
}

// Bad settings are found before the dialogue starts: the console stays empty, the message goes to
// the error stream, and status 2 sets this apart from the 255 of a failed conversion.
TEST_F(ConverterRun, MalformedHostSettings) {
    struct setting_case {
        const char* name;
        environment_change change;
        // The part of the setting that the message must quote, so that the user can see which
        // value was refused.
        const char* token;
    };
    const setting_case cases[] = {
        {"drive entry without a directory", {"QV_DRIVES", "bogus"}, "bogus"},
        {"unknown mount option", {"QV_DRIVES", "C=/tmp,fast"}, "C=/tmp,fast"},
        {"current drive not mounted", {"QV_CURRENT", "Q:\\"}, "Q:\\"},
        {"current directory missing", {"QV_CURRENT", "C:\\NOWHERE"}, "C:\\NOWHERE"},
    };
    for (const setting_case& c : cases) {
        converter_result result = run(answers("", "", "Y"), {c.change});
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_NE(result.errors.find(c.token), std::string::npos)
            << c.name << ": " << result.errors;
        EXPECT_EQ(result.console, "") << c.name;
    }
}

// Input that runs out counts as Enter for each question left. A full run takes three line ends and
// a key, so the three inputs stop before the first question, after one answer, and just before the
// label question; all give the default output with labels.
TEST_F(ConverterRun, EndOfInputAnswersEnter) {
    all_reports();
    for (const char* input : {"", "\n", "\n\n\n"}) {
        converter_result result = run(input);
        EXPECT_EQ(result.status, 0) << int(input[0]);
        EXPECT_EQ(output(), file_start + notes_label + line_break + notes_windows + window_header +
                                people_first + line_break + people_windows + window_header +
                                schedule_label + line_break + schedule_windows + window_header +
                                tasks_label + line_break + tasks_windows);
    }
}

} // namespace
