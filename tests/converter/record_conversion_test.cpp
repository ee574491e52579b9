/*
 * Checks the steps that turn Instant Recall report text into windows, with byte vectors in place
 * of files. Labels, heading skips, page break removal and cutting at dash lines are tested alone
 * first. The later tests follow the data between steps: begin_notes and copy_notes fill a hold
 * buffer that cut turns into output, while copy_report sends the first window's header to the
 * output and the records to the hold buffer. Expected results are exact bytes, and for cut also
 * the counter text caught by console_capture.
 */
#include "console_capture.h"
#include "converter/record_conversion.h"
#include "window_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::hostdos;
using namespace qv::converter;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes to_bytes(std::string_view text) {
    return bytes(text.begin(), text.end());
}

TEST(ColumnLabel, WordsStandAtTheirColumns) {
    struct row {
        int tipe;
        bool first;
        const std::string& expected;
    };
    // Only people has two labels, people_first for the first record and people_later for the
    // others. The other kinds expect the same label both times.
    const row rows[] = {
        {kind_notes, true, notes_label},       {kind_notes, false, notes_label},
        {kind_people, true, people_first},     {kind_people, false, people_later},
        {kind_tasks, true, tasks_label},       {kind_tasks, false, tasks_label},
        {kind_schedule, true, schedule_label}, {kind_schedule, false, schedule_label},
    };
    for (const row& r : rows) {
        ASSERT_EQ(r.expected.size(), label_length);
        auto label = column_label(r.tipe, r.first);
        EXPECT_EQ(std::string(label.begin(), label.end()), r.expected)
            << "kind " << r.tipe << (r.first ? " first" : " later");
    }
}

struct skip_case {
    const char* name;
    std::string input;
    // An int, as it must hold the byte values 0 to 255 and end_of_input as well: a NUL that was
    // reached is 0, and byte 0x82 is 130, not a negative number.
    int reached;
    std::string rest; // what the source still holds after the reached character
};

// A skip returns the character it stopped at and has already taken it from the source, so the rest
// starts one byte later: for "Ann\n" after a heading, reached is 'A' and rest is "nn\n". Whoever
// calls a skip must write that character itself or it is lost.
void check_skip(const skip_case& c, int (*skip)(byte_source&)) {
    bytes input = to_bytes(c.input);
    byte_source in = source_of(input);
    EXPECT_EQ(skip(in), c.reached) << c.name;
    std::string rest;
    for (int b = source_get(in); b != end_of_input; b = source_get(in)) rest.push_back(char(b));
    EXPECT_EQ(rest, c.rest) << c.name;
}

// The heading is passed over in phases: title words with the time, dashes, column words, dashes. A
// phase may match nothing: in "\fReport\f--\f1" there is no column line, and '1' is still reached.
// Digits are skipped in the title, as in 12:30, but after the dashes a digit starts a record.
TEST(HeadingSkip, ReportHeadingsOfPeopleScheduleAndTasks) {
    const skip_case cases[] = {
        {"report heading",
         "  Instant-Recall 12:30 People\n------\nNAME AND ADDRESS TELEPHONE CATEGORY\n-----\nAnn\n",
         'A', "nn\n"},
        {"only a heading", "Instant-Recall 12:30 People\n---\nNAME CATEGORY\n---\n", end_of_input,
         ""},
        {"empty file", "", end_of_input, ""},
        // Without a heading the phases eat the first records: the words, a separator, the next
        // record's words and the separator after them.
        {"no heading", "Ann Lee\n---\nBob Ray\n---\nCy\n", 'C', "y\n"},
        {"byte above 127 ends the phases", "Report \x82xyz", 0x82, "xyz"},
        {"NUL ends the phases", std::string("Report\n") + nul + "x", 0, "x"},
        {"record starting with a digit", "Tasks 1:00 List\n--\nPRI TASK\n--\n1 Call\n", '1',
         " Call\n"},
        {"form feed is white space", "\fReport\f--\f1", '1', ""},
    };
    for (const skip_case& c : cases) check_skip(c, behead);
}

// Notes have no column line, so less is skipped. In "Call the bank" the word "Call" passes for
// NOTES and "the" for Report, and the skip stops at 'b' after the next blank.
TEST(HeadingSkip, NotesHeadingStopsAfterFivePhases) {
    const skip_case cases[] = {
        {"notes heading", "NOTES 12:30 Report\n\nCall the bank\n", 'C', "all the bank\n"},
        // The dashes of a column heading line are not skipped by the NOTES phases.
        {"dashes stay", "Notes-List 3 Items\n---\nText", '-', "--\nText"},
        {"only a heading", "NOTES 12:30 Report\n\n", end_of_input, ""},
        {"empty file", "", end_of_input, ""},
        {"no heading: first words go", "Call the bank\n---\n", 'b', "ank\n---\n"},
    };
    for (const skip_case& c : cases) check_skip(c, skip_notes_heading);
}

struct transform_case {
    const char* name;
    std::string input;
    std::string expected;
};

// After a form feed, white space, letters, white space, one number and white space are dropped,
// then copying goes on. "a\f12 345" gives "a345", because 12 passes for the page number and 345 is
// already text. In "a\fSmith, John" the comma ends the page heading. A line end before the form
// feed is kept.
TEST(Clean, PageBreaksDisappear) {
    const transform_case cases[] = {
        {"page heading with number", "end of page\n\f   Page 2\n\n   next page",
         "end of page\nnext page"},
        {"no page number", "a\f  \n\n*b", "a*b"},
        // The letters of the text after a form feed count as a page heading.
        {"words after a form feed", "a\fSmith, John", "a, John"},
        {"form feed at the end", "text\f", "text"},
        {"page break up to the end", "text\f Page 12 \n", "text"},
        {"two form feeds", "a\f\f Page 3\nb", "ab"},
        {"digits only", "a\f12 345", "a345"},
        {"other bytes unchanged", std::string("a") + nul + "\x01\x7f\xff\r\n-",
         std::string("a") + nul + "\x01\x7f\xff\r\n-"},
        {"empty", "", ""},
    };
    for (const transform_case& c : cases) {
        bytes input = to_bytes(c.input);
        bytes output;
        byte_source in = source_of(input);
        byte_sink out = sink_of(output);
        clean(in, out);
        EXPECT_EQ(std::string(output.begin(), output.end()), c.expected) << c.name;
    }
}

struct cut_case {
    const char* name;
    int tipe;
    int flag;
    std::string input;
    std::string expected;
    std::string counter; // console output
};

// What a separator line turns into when another record follows: the NUL closes one window, and
// header, label and line break open the next. After the last record only the NUL is written.
const std::string sep_people = nul + window_header + people_later + line_break;
// The line feed comes once per call, and empty input prints it alone. Each count then starts with
// a carriage return, so on a screen it overwrites the count before it.
const std::string counter_people_1 = "\n\r1 new record(s) created from file: PEOPLE";

// The input starts inside the first window, so no header or label is expected before the first
// record. A dash is a separator only directly after the line end of a line with text: "a\n---"
// cuts, while "a\n\n---" and "a\n  ---" keep their dashes as text. By the same rule the list item
// "- milk" starts a new window.
TEST(Cut, RecordsBecomeWindows) {
    const cut_case cases[] = {
        {"three records with separators", kind_people, 0, "Ann\n-----\nBob\n-----\nCy\n-----\n",
         "Ann" + sep_people + "Bob" + sep_people + "Cy" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE\r3 new record(s) created from file: PEOPLE"},
        {"no labels", kind_people, no_labels, "Ann\n---\nBob\n---\n",
         "Ann" + nul + window_header + "Bob" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"line end and indent", kind_people, no_labels, "Line one\n   Line two\n---\n",
         "Line one" + line_break + "Line two" + nul, counter_people_1},
        {"blank line", kind_people, no_labels, "First\n\nSecond\n---\n",
         "First" + line_break + line_break + "Second" + nul, counter_people_1},
        {"blank lines with blanks", kind_people, no_labels, "a\n \t\n\n  b\n---\n",
         "a" + line_break + line_break + line_break + "b" + nul, counter_people_1},
        {"white space after a line end dropped", kind_people, no_labels, "a\n\t\v\f\rb\n---\n",
         "a" + line_break + "b" + nul, counter_people_1},
        {"dash list item is a separator", kind_people, 0, "Buy:\n- milk\n---\n",
         "Buy:" + sep_people + "milk" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"dashes after a blank line are text", kind_people, no_labels, "a\n\n---\nb\n---\n",
         "a" + line_break + line_break + "---" + line_break + "b" + nul, counter_people_1},
        {"indented dashes are text", kind_people, no_labels, "a\n  ---\nb\n---\n",
         "a" + line_break + "---" + line_break + "b" + nul, counter_people_1},
        {"separator then blank lines", kind_people, 0, "a\n---\n\n\n  b\n---\n",
         "a" + sep_people + "b" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"record starting with byte 224", kind_people, 0, "a\n---\n\xe0Second\n---\n",
         "a" + nul + people_later + line_break + "Second" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"record starting with byte 223", kind_people, 0,
         "a\n---\n\xdf"
         "b\n---\n",
         "a" + sep_people + "b" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"punctuation before the first word dropped", kind_people, 0, "a\n---\n**(b)\n---\n",
         "a" + sep_people + "b)" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"record starting with a control byte", kind_people, 0,
         "a\n---\n\x01"
         "b\n---\n",
         "a" + nul + people_later + line_break + "b" + nul,
         "\n\r1 new record(s) created from file: PEOPLE\r2 new record(s) created from file: "
         "PEOPLE"},
        {"NUL and high bytes copied", kind_people, no_labels, "a" + nul + "\xb3\xff\n---\n",
         "a" + nul + "\xb3\xff" + nul, counter_people_1},
        {"carriage return copied", kind_people, no_labels, "a\rb\n---\n", "a\rb" + nul,
         counter_people_1},
        {"empty input", kind_people, 0, "", "", "\n"},
    };
    for (const cut_case& c : cases) {
        console_capture console_out;
        bytes input = to_bytes(c.input);
        bytes output;
        byte_source in = source_of(input);
        byte_sink out = sink_of(output);
        cut(in, out, c.tipe, c.flag);
        EXPECT_EQ(std::string(output.begin(), output.end()), c.expected) << c.name;
        EXPECT_EQ(console_out.text(), c.counter) << c.name;
    }
}

TEST(Cut, CounterNamesTheKind) {
    const std::pair<int, std::string> kinds[] = {{kind_notes, "NOTES"},
                                                 {kind_people, "PEOPLE"},
                                                 {kind_tasks, "TASKS"},
                                                 {kind_schedule, "SCHEDULE"}};
    for (const auto& [tipe, name] : kinds) {
        console_capture console_out;
        bytes input = to_bytes("a\n---\n");
        bytes output;
        byte_source in = source_of(input);
        byte_sink out = sink_of(output);
        // Flag 0 asks for labels, yet none shows up with a single record: cut writes a label only
        // in front of a later window.
        cut(in, out, tipe, 0);
        EXPECT_EQ(console_out.text(), "\n\r1 new record(s) created from file: " + name);
    }
}

// Without a final separator line the last window is closed with the separator NUL that the
// next window (or the end of the file) needs; with one, nothing is added.
TEST(Cut, MissingFinalSeparatorIsAdded) {
    // What counts is the last byte of the output: if it is not NUL, one is added. "Ann\n" keeps
    // its line end as line_break before that NUL, and input that ends in NUL gets no second one.
    // Punctuation after a separator opens a window although none of it is copied, so "***" gives a
    // header and an empty window; blanks there open none.
    const transform_case cases[] = {
        {"no separator at the end", "Ann\n---\nBob", "Ann" + nul + window_header + "Bob" + nul},
        {"line end at the end", "Ann\n", "Ann" + line_break + nul},
        {"blank lines at the end", "Ann\n\n  \n",
         "Ann" + line_break + line_break + line_break + nul},
        {"separator followed by punctuation only", "Ann\n---\n***",
         "Ann" + nul + window_header + nul},
        {"separator at the very end", "Ann\n---", "Ann" + nul},
        {"separator and blanks at the end", "Ann\n---  \n \n", "Ann" + nul},
        {"NUL at the end closes the window", "Ann" + nul, "Ann" + nul},
    };
    for (const transform_case& c : cases) {
        console_capture console_out;
        bytes input = to_bytes(c.input);
        bytes output;
        byte_source in = source_of(input);
        byte_sink out = sink_of(output);
        cut(in, out, kind_people, no_labels);
        EXPECT_EQ(std::string(output.begin(), output.end()), c.expected) << c.name;
    }
}

// Five characters and 27 NULs make 32 bytes. The NUL after them is left to the cases, as it is the
// separator in front of the first window.
const std::string file_header = "NORM " + std::string(27, '\0');

TEST(NotesSteps, HoldFileStartsWithTheOutputHeader) {
    struct notes_case {
        const char* name;
        int flag;
        std::string notes;
        std::string hold;
    };
    // Page breaks are removed during the copy: all from the form feed up to "the" goes, the blank
    // included, so "Call" and "the" join. Empty notes still get the window header, and the label
    // if labels are on, whereas copy_report writes nothing for an empty report.
    const notes_case cases[] = {
        {"labels", 0, "NOTES 12:30 Report\n\nCall the bank\n---\n",
         file_header + nul + window_header + notes_label + line_break + "Call the bank\n---\n"},
        {"no labels", no_labels, "NOTES 12:30 Report\n\nCall\f Page 2\n the bank\n",
         file_header + nul + window_header + "Callthe bank\n"},
        {"empty notes, labels", 0, "",
         file_header + nul + window_header + notes_label + line_break},
        {"empty notes, no labels", no_labels, "", file_header + nul + window_header},
    };
    for (const notes_case& c : cases) {
        bytes notes = to_bytes(c.notes);
        bytes hold;
        byte_source in = source_of(notes);
        byte_sink out = sink_of(hold);
        begin_notes(out);
        copy_notes(in, out, c.flag);
        EXPECT_EQ(std::string(hold.begin(), hold.end()), c.hold) << c.name;
    }
}

TEST(NotesSteps, CutOfTheHoldFileGivesTheFileStart) {
    console_capture console_out;
    bytes notes = to_bytes("NOTES 12:30 Report\n\nCall the bank\n---\n");
    bytes hold;
    bytes output;
    byte_source notes_in = source_of(notes);
    byte_sink hold_out = sink_of(hold);
    begin_notes(hold_out);
    copy_notes(notes_in, hold_out, no_labels);
    byte_source hold_in = source_of(hold);
    byte_sink out = sink_of(output);
    cut(hold_in, out, kind_notes, no_labels);
    // The file header and window header reach the output through cut, which leaves them unchanged.
    // Byte 0x09 is a tab, but it does not follow a line end, so it is not dropped as an indent. Of
    // the record's end, the dash line becomes the closing NUL.
    const std::string expected =
        std::string("NORM ") + std::string(27, '\0') + nul + "\x4e\x09\x04" + "Call the bank" + nul;
    EXPECT_EQ(std::string(output.begin(), output.end()), expected);
    EXPECT_EQ(console_out.text(), "\n\r1 new record(s) created from file: NOTES");
}

TEST(ManFileSteps, FirstRecordHeaderGoesToTheOutput) {
    struct report_case {
        const char* name;
        int tipe;
        int flag;
        std::string report;
        // The value copy_report returns: true when it has opened a first window in the output. On
        // false both output and hold stay empty.
        bool adds;
        std::string output;
        std::string hold;
    };
    const std::string heading = "Instant-Recall 12:30 Report\n---\nCOLUMNS HERE\n---\n";
    // The first byte after the heading decides: 223 opens a window, while 224 and 0x1f give false
    // with nothing written. An accepted first byte is passed on to hold, so "\xdf" still stands
    // before "Ann" there.
    const report_case cases[] = {
        {"people", kind_people, 0, heading + "Ann\f Page 2\nLee\n---\n", true,
         window_header + people_first + line_break, "AnnLee\n---\n"},
        {"tasks", kind_tasks, 0, heading + "1 Call\n", true,
         window_header + tasks_label + line_break, "1 Call\n"},
        {"schedule", kind_schedule, 0, heading + "12/01 Meet\n", true,
         window_header + schedule_label + line_break, "12/01 Meet\n"},
        {"no labels", kind_people, no_labels, heading + "Ann\n", true, window_header, "Ann\n"},
        {"only a heading", kind_people, 0, heading, false, "", ""},
        {"empty", kind_people, 0, "", false, "", ""},
        {"first byte 224", kind_people, 0,
         heading + "\xe0"
                   "Ann\n",
         false, "", ""},
        {"first byte 223", kind_people, 0,
         heading + "\xdf"
                   "Ann\n",
         true, window_header + people_first + line_break,
         "\xdf"
         "Ann\n"},
        {"first byte a control byte", kind_people, 0,
         heading + "\x1f"
                   "Ann\n",
         false, "", ""},
    };
    for (const report_case& c : cases) {
        bytes report = to_bytes(c.report);
        bytes hold;
        bytes output;
        byte_source in = source_of(report);
        // The header and label go to the output and the records to hold, so a later cut of hold
        // continues a window that is already open.
        byte_sink hold_out = sink_of(hold);
        byte_sink out = sink_of(output);
        EXPECT_EQ(copy_report(in, hold_out, out, c.tipe, c.flag), c.adds) << c.name;
        EXPECT_EQ(std::string(output.begin(), output.end()), c.output) << c.name;
        EXPECT_EQ(std::string(hold.begin(), hold.end()), c.hold) << c.name;
    }
}

} // namespace
