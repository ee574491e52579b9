// quorvel-notes' commands for one note and for several files, on the disk's NOTE.WD and MENU.WD
// and on a store-limit file: show and export --window, list cut to the terminal's width, JSON
// Lines and the "format" member, export and grep over several files and standard input.
#include "pty_program.h"
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// The strings below are built from this path when the program starts. Objects of one source file
// are initialised in the order they are defined, so it has to stay above them.
const fs::path disk = QV_DISK_DIR;
const std::string note = (disk / "NOTE.WD").string();
const std::string menu = (disk / "MENU.WD").string();

// Window 2 of NOTE.WD as plain text. Other tests rely on its shape: nine lines, with Taxi on the
// ninth, and a single newline at the end.
const std::string phone_numbers = "Phone numbers\n"
                                  "──────────────────────────────────────\n"
                                  "Dr Hale (surgery)          555-0142\n"
                                  "Dentist, High St           555-0187\n"
                                  "Garage (Mike)              555-0163\n"
                                  "Ken the plumber            555-0119\n"
                                  "School office              555-0175\n"
                                  "Mum and Dad                555-0128\n"
                                  "Taxi                       555-0100\n";

// GoogleTest makes a new fixture for each test, so files written in one test's directory are not
// seen by another. Both helpers run in that directory, which is why the tests can use bare file
// names.
struct NotesCommands : ::testing::Test {
    temp_dir dir;

    program_result notes(const std::vector<std::string>& args, const std::string& input = "") {
        return run_program_with_args(QV_NOTES_BIN, args, {{"LC_ALL", "C.UTF-8"}}, input,
                                     dir.path.string());
    }
    // The line runs in bash with the tool's path in $N. With pipefail a failure in an early stage
    // reaches the exit code, where otherwise only the last command of a pipe would count.
    program_result shell(const std::string& line) {
        return run_program("/bin/bash", {{"N", QV_NOTES_BIN}, {"LC_ALL", "C.UTF-8"}},
                           "set -o pipefail\n" + line + "\n", dir.path.string());
    }
};

// A newline at the end makes no extra line, while empty lines in between are kept, so the size can
// be compared with a number of windows.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts the bytes that begin a character and skips UTF-8 continuation bytes, those of the form
// 10xxxxxx. A "─" is three bytes, E2 94 80, and counts once.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

TEST_F(NotesCommands, ShowAndWindowGiveTheNotesAsked) {
    struct show_case {
        std::vector<std::string> args;
        int status;
        std::string out; // or the start of standard error
    };
    // The window numbers after the file set the order of the output, so "3", "1" must begin with
    // window 3. A number the file does not have and one that is no window number both end with
    // status 2.
    const show_case cases[] = {
        {{"show", note, "2"}, 0, phone_numbers},
        {{"export", "--window", "2", note}, 0, phone_numbers},
        {{"show", "-f", "markdown", note, "3", "1"},
         0,
         "# NOTE.WD\n\nSettings name: NORM\n\n"
         "## Window 3: 38 x 10, flags 4\n"},
        {{"show", "-f", "json", menu, "2"},
         0,
         "{\n  \"format\": \"quorvel-notes/1\",\n  \"settings_name\": \"MENU\",\n  \"windows\": "
         "[\n    {\"width\": 41, \"height\": 2, \"flags\": 4,\n     \"text\": \"There is not "
         "enough memory for Quorvel.\\nFree some memory and start Quorvel again.\"}\n  ]\n}\n"},
        {{"show", note, "4"}, 2, "quorvel-notes: " + note + ": no window 4 (it has 3)"},
        {{"show", note, "0"}, 2, "quorvel-notes: show: not a window number from 1: 0"},
    };
    for (const show_case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[c.args.size() - 1]);
        const program_result r = notes(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        const std::string& text = c.status == 0 ? r.out : r.err;
        // Only as much of the output as the case gives is compared, so a case may hold just the
        // beginning of a long answer.
        EXPECT_EQ(text.substr(0, c.out.size()), c.out);
    }
    // The windows asked for come in the order asked, as a window-data file too.
    ASSERT_EQ(notes({"export", "--window", "3,1", "-o", "two.json", note}).exit_code, 0);
    ASSERT_EQ(notes({"import", "-o", "TWO.WD", "two.json"}).exit_code, 0);
    // The new file numbers its windows afresh: the old window 3 is now 1 and the old 1 is 2. The
    // settings name NORM has come along through the JSON file.
    EXPECT_EQ(lines_of(notes({"list", "TWO.WD"}).out),
              (std::vector<std::string>{"   1   38 x 10   flags 4    NORM  To do this week",
                                        "   2   36 x 12   flags 4    NORM  Shopping list"}));
}

TEST_F(NotesCommands, ListCutsFirstLinesToTheTerminalsWidth) {
    const std::vector<std::string> cut = lines_of(notes({"list", menu}).out);
    const std::vector<std::string> whole = lines_of(notes({"list", "--long", menu}).out);
    ASSERT_EQ(cut.size(), 70U);
    ASSERT_EQ(whole.size(), 70U);
    EXPECT_GT(characters(whole[0]), 1000U) << "the message index is one long line";
    for (std::size_t i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(whole[i]);
        EXPECT_LE(characters(cut[i]), 80U) << "80 columns when not a terminal";
        // The width is counted in characters but the start is compared in bytes, so a cut line
        // must be an unchanged beginning of the long one, with nothing added to mark the cut.
        EXPECT_EQ(whole[i].substr(0, cut[i].size()), cut[i]);
        if (characters(whole[i]) <= 80) {
            EXPECT_EQ(cut[i], whole[i]);
        }
    }
    // On a terminal of 40 columns, 40.
    const pty_run listed = run_on_pty(25, 40, {}, {QV_NOTES_BIN, "list", menu});
    // The wait status means something only once the program has ended, so this is asserted before
    // the status is taken apart.
    ASSERT_TRUE(listed.ended);
    ASSERT_TRUE(WIFEXITED(listed.status));
    EXPECT_EQ(WEXITSTATUS(listed.status), 0);
    std::string shown = listed.output;
    // A terminal turns each newline of the output into CR and newline. The CRs would otherwise
    // count as characters of the lines.
    std::erase(shown, '\r');
    const std::vector<std::string> narrow = lines_of(shown);
    ASSERT_EQ(narrow.size(), 70U) << shown;
    // The columns before the text take 34 characters, which leaves six of the 40 for "There" and
    // the blank after it.
    EXPECT_EQ(narrow[1], "   2   41 x 2    flags 4    MENU  There ");
    for (const std::string& line : narrow) EXPECT_LE(characters(line), 40U) << line;
}

// A window-data file of the store's size: window data of 71,679 bytes, the most the installer
// loads with its default settings.
std::string store_limit_file() {
    std::string file = settings_header("BIG");
    const std::size_t windows = 7;
    // One byte is set aside for the final NUL, which leaves 71678 for the windows.
    std::size_t left = 71679 - 1;
    for (std::size_t i = 0; i < windows; ++i) {
        // Each window gets an equal share of what is left, less its 4 leading bytes, and the last
        // takes the rest, so rounding loses nothing. The shares are 10239 twice and 10240 five
        // times, 71678 together.
        const std::size_t text = i + 1 < windows ? left / (windows - i) - 4 : left - 4;
        std::string body;
        for (std::size_t b = 0; b < text; ++b)
            body += b % 61 == 60 ? '\1' : static_cast<char>(b % 7 == 3 ? 0xC4 : 'a' + (b + i) % 26);
        // Two bytes replace two, so the third window gains an escape while the total stays exact.
        if (i == 2) body.replace(5, 2, "\2B");
        file += window(20 + static_cast<int>(i), 5, 4, body);
        left -= text + 4;
    }
    return file + nul;
}

TEST_F(NotesCommands, JsonLinesGiveOneWindowALineAndComeBackWhole) {
    write_file(dir.path / "BIG.WD", store_limit_file());
    // Makes sure the built file really sits at the limit; with a smaller one the round trip below
    // would prove less.
    ASSERT_EQ(fs::file_size(dir.path / "BIG.WD"), 32U + 71679U);
    for (const std::string& file : {note, menu, (dir.path / "BIG.WD").string()}) {
        SCOPED_TRACE(file);
        const program_result out = notes({"export", "-f", "jsonl", "-o", "notes.jsonl", file});
        ASSERT_EQ(out.exit_code, 0) << out.err;
        const std::vector<std::string> lines = lines_of(read_file(dir.path / "notes.jsonl"));
        const std::size_t windows = lines_of(notes({"list", file}).out).size();
        ASSERT_EQ(lines.size(), windows);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string start = "{\"format\": \"quorvel-notes-window/1\", \"file\": \"" +
                                      file + "\", \"window\": " + std::to_string(i + 1) + ", ";
            // Windows are numbered from 1, and the file member repeats the name as it was given on
            // the command line.
            EXPECT_EQ(lines[i].substr(0, start.size()), start);
        }
        // jq reads every line, and the tool reads them back byte for byte.
        const program_result jq = shell("jq -c '[.window, .width, .height]' notes.jsonl | wc -l");
        EXPECT_EQ(jq.out, std::to_string(windows) + "\n") << jq.err;
        const program_result in = notes({"import", "-o", "BACK.WD", "notes.jsonl"});
        ASSERT_EQ(in.exit_code, 0) << in.err;
        // Comparing whole files covers the header as well, which must survive although the export
        // holds nothing but window lines.
        EXPECT_EQ(read_file(dir.path / "BACK.WD"), read_file(file));
    }
    // One window of the store's size makes a line longer than a block, still known as a line.
    write_file(dir.path / "ONE.WD",
               settings_header("NORM") + window(38, 10, 4, std::string(71674, '\xC4')) + nul);
    // The text of 71674 bytes fills the store exactly. Each of its bytes becomes a character of
    // three bytes in UTF-8, so the single line is longer than 215000 bytes.
    ASSERT_EQ(notes({"export", "-o", "one.jsonl", "ONE.WD"}).exit_code, 0);
    const program_result one = notes({"import", "-o", "BACK.WD", "one.jsonl"});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(read_file(dir.path / "BACK.WD"), read_file(dir.path / "ONE.WD"));
    // The windows of a jq filter make a file of their own.
    const program_result picked = shell("$N export -f jsonl " + note +
                                        " | jq -c 'select(.height == 9)' | $N import -o P.WD -");
    ASSERT_EQ(picked.exit_code, 0) << picked.err;
    // The filter keeps the window of height 9, the phone numbers, which was window 2 and is now
    // window 1 of the new file.
    EXPECT_EQ(notes({"show", "P.WD", "1"}).out, phone_numbers);
    // A format the tool does not know is refused, in JSON and in JSON Lines.
    write_file(dir.path / "v2.json", "{\"format\": \"quorvel-notes/2\", \"windows\": []}");
    const program_result v2 = notes({"import", "-o", "V2.WD", "v2.json"});
    EXPECT_EQ(v2.exit_code, 2);
    // Column 12 is the opening quote of the format's value, so the message points at the value and
    // not at the member's name.
    EXPECT_NE(v2.err.find("v2.json:1:12: format must be \"quorvel-notes/1\""), std::string::npos)
        << v2.err;
    write_file(dir.path / "v2.jsonl", "{\"format\": \"x\", \"text\": \"a\"}\n");
    const program_result v2l = notes({"import", "-f", "jsonl", "-o", "V2.WD", "v2.jsonl"});
    EXPECT_EQ(v2l.exit_code, 2);
    EXPECT_NE(v2l.err.find("v2.jsonl:1:12: format must be \"quorvel-notes-window/1\""),
              std::string::npos)
        << v2l.err;
    // Both refused imports name V2.WD as their output, so one look shows that neither left a file
    // behind.
    EXPECT_FALSE(fs::exists(dir.path / "V2.WD"));
}

TEST_F(NotesCommands, ExportAndGrepTakeSeveralFilesAndStandardInput) {
    const program_result two = notes({"export", "--window", "2", note, "-"}, read_file(menu));
    ASSERT_EQ(two.exit_code, 0) << two.err;
    // The newline that ends the first text and the two added here make two empty lines, the same
    // gap that separates notes within a text, so the output can be imported again as separate
    // notes.
    EXPECT_EQ(two.out, phone_numbers +
                           "\n\nThere is not enough memory for Quorvel.\nFree some memory and "
                           "start Quorvel again.\n");
    const program_result grep =
        notes({"grep", "-n", "Taxi|enough memory", note, "-"}, read_file(menu));
    EXPECT_EQ(grep.exit_code, 0) << grep.err;
    // Each match names its file, window and line, with lines counted inside the window. Standard
    // input goes by the "-" it was given as.
    EXPECT_EQ(lines_of(grep.out),
              (std::vector<std::string>{note + ": window 2, line 9: Taxi                       "
                                               "555-0100",
                                        "-: window 2, line 1: There is not enough memory for "
                                        "Quorvel."}));
    const program_result json = notes({"export", "-f", "json", note, menu});
    EXPECT_EQ(json.exit_code, 0);
    const program_result jq =
        shell("$N export -f json " + note + " " + menu + " | jq -c '.settings_name'");
    // jq reads one JSON value after another from its input, so two names in the order of the files
    // show two complete documents.
    EXPECT_EQ(jq.out, "\"NORM\"\n\"MENU\"\n") << "one JSON document a file";
    const program_result px = notes({"export", "-f", "px", note, menu});
    EXPECT_EQ(px.exit_code, 2);
    EXPECT_NE(px.err.find("export: a PX file holds the notes of one FILE"), std::string::npos);
}

} // namespace
