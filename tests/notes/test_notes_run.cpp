// quorvel-notes as a user runs it: its commands on the disk's notes and on files in a temporary
// directory, what it prints, the files it writes (only whole, through a renamed temporary file),
// the damage it reports, refuses, and with --repair reads as the installer mends it, and its exit
// statuses.
#include "pty_program.h"
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// The disk's NOTE.WD is the sound sample for listing, searching and round trips, and is only read.
// The other tests build their own input, often damaged, oversized or unwritable, in a fresh
// temporary directory, run the real program there and check its exit status, its messages and the
// names left behind. Status 0 is success, 1 a grep without a match, 2 a refusal or error.
const fs::path disk = QV_DISK_DIR;

struct NotesRun : ::testing::Test {
    temp_dir dir;

    // The input argument is what the program gets on standard input. It runs in the temporary
    // directory, so relative names in the arguments and in the messages refer to files there.
    program_result notes(const std::vector<std::string>& args, const std::string& input = "") {
        return run_program_with_args(QV_NOTES_BIN, args, {{"LC_ALL", "C.UTF-8"}}, input,
                                     dir.path.string());
    }

    // Sorted, because directory order is unspecified; a forgotten temporary file shows up as an
    // extra name.
    std::vector<std::string> names_in_dir() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(NotesRun, ListShowsEveryWindowAndAHeadingPerFile) {
    // Byte 1 breaks a line, so the list shows only "Call back" of the first window. The pair of
    // byte 2 and B is left out of the second title, the values of 255 fill their columns, and the
    // last window has no text at all.
    const std::string work = settings_header("WORK") + window(20, 5, 7, "Call back\1tomorrow") +
                             window(255, 1, 255, "\2Bwide") + window(38, 10, 4, "") + nul;
    write_file(dir.path / "WORK.WD", work);
    program_result one = notes({"list", (disk / "NOTE.WD").string()});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(one.out, "   1   36 x 12   flags 4    NORM  Shopping list\n"
                       "   2   38 x 9    flags 4    NORM  Phone numbers\n"
                       "   3   38 x 10   flags 4    NORM  To do this week\n");
    program_result two = notes({"list", "WORK.WD", (disk / "NOTE.WD").string()});
    EXPECT_EQ(two.exit_code, 0) << two.err;
    // Cuts out the first file's block, up to and including the blank line that parts it from the
    // next. The empty window still gets its line, with the two spaces before the missing title.
    EXPECT_EQ(two.out.substr(0, two.out.find("\n\n") + 2),
              "WORK.WD:\n"
              "   1   20 x 5    flags 7    WORK  Call back\n"
              "   2  255 x 1    flags 255  WORK  wide\n"
              "   3   38 x 10   flags 4    WORK  \n\n");
    // The second heading repeats the path as it was given, and window numbers start again at 1.
    EXPECT_NE(two.out.find("\n\n" + (disk / "NOTE.WD").string() + ":\n   1   36 x 12"),
              std::string::npos)
        << two.out;
}

TEST_F(NotesRun, GrepGivesWindowLineAndStatus) {
    const std::string note = (disk / "NOTE.WD").string();
    // The bar separates alternatives without any further option, and -i lets MILK find "milk" and
    // dentist find "Dentist". Lines are counted from 1 within each window, not through the file.
    program_result found = notes({"grep", "-n", "-i", "MILK|dentist", note});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.out, "window 1, line 3: Bread, milk (2 pints), eggs\n"
                         "window 2, line 4: Dentist, High St           555-0187\n"
                         "window 3, line 3: √ Book the dentist\n");
    // With -F the parentheses are plain characters, and without -n the result names only the
    // window.
    program_result fixed = notes({"grep", "-F", "(2 pints)", note});
    EXPECT_EQ(fixed.exit_code, 0);
    EXPECT_EQ(fixed.out, "window 1: Bread, milk (2 pints), eggs\n");
    program_result utf8 = notes({"grep", "-n", "^½ lb", note});
    EXPECT_EQ(utf8.out, "window 1, line 4: ½ lb butter, cheddar\n");
    program_result none = notes({"grep", "caviar", note});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    // Read as a pattern, a lone parenthesis is an unclosed group. That is an error with status 2,
    // kept apart from the 1 of a search that finds nothing.
    program_result bad = notes({"grep", "(", note});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("grep: (:"), std::string::npos) << bad.err;
}

TEST_F(NotesRun, DiskNotesComeBackThroughEveryFormat) {
    const std::string note = (disk / "NOTE.WD").string();
    const std::string original = read_file(note);
    // Text has to come last: each pass overwrites BACK.WD, and the list after the loop expects the
    // one that came through text.
    for (const char* format : {"json", "markdown", "text"}) {
        SCOPED_TRACE(format);
        // The import below gets no -f, so it must know the format from the extension: .json,
        // .markdown and .text.
        const std::string exported = std::string("notes.") + format;
        program_result out = notes({"export", "--format", format, "-o", exported, note});
        ASSERT_EQ(out.exit_code, 0) << out.err;
        program_result in = notes({"import", "-o", "BACK.WD", exported});
        ASSERT_EQ(in.exit_code, 0) << in.err;
        const std::string back = read_file(dir.path / "BACK.WD");
        // Text carries no window sizes, so the bytes cannot equal the original, whose first window
        // is 36 x 12. Exporting BACK.WD again must give the same text instead.
        if (std::string(format) == "text")
            EXPECT_EQ(notes({"export", "BACK.WD"}).out, read_file(dir.path / exported))
                << "text to window data to text, unchanged";
        else
            EXPECT_EQ(back, original);
    }
    // Text keeps the texts but not the sizes: the notes come back as 38 x 10.
    program_result list = notes({"list", "BACK.WD"});
    EXPECT_EQ(list.out.substr(0, 48), "   1   38 x 10   flags 4    NORM  Shopping list\n");
    EXPECT_EQ(names_in_dir(),
              (std::vector<std::string>{"BACK.WD", "notes.json", "notes.markdown", "notes.text"}))
        << "no temporary file left";
}

TEST_F(NotesRun, DamageIsReportedAndReadOnlyWithRepair) {
    // The bytes after the first window make a damaged header. Its repair uses up the first two
    // letters of "tail", which is why the repaired window's text is "il".
    const std::string damaged =
        settings_header("NORM") + window(38, 10, 4, "a") + nul + nul + "tail" + nul;
    write_file(dir.path / "BAD.WD", damaged);
    program_result read = notes({"export", "--repair", "-f", "json", "BAD.WD"});
    EXPECT_EQ(read.exit_code, 0);
    EXPECT_NE(read.err.find("BAD.WD: repaired: 1 damaged window header repaired as 8 x 1, flags 4"),
              std::string::npos)
        << read.err;
    EXPECT_NE(read.out.find("{\"width\": 8, \"height\": 1, \"flags\": 4,\n     \"text\": \"il\"}"),
              std::string::npos)
        << read.out;
    // Refusing is the default, and --strict, which asked for it, still says so.
    for (const char* strict : {"--strict", "-s"}) {
        // The option stands before the command here, so this also checks that options are taken in
        // that place.
        program_result refused = notes({strict, "export", "-o", "OUT.txt", "BAD.WD"});
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_NE(refused.err.find("BAD.WD: refused: its window data are damaged"),
                  std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(dir.path / "OUT.txt"));
    }
    // The letter is there in the first, undamaged window, yet the answer is 2 and not a match: a
    // damaged file is refused as a whole.
    program_result grep = notes({"grep", "a", "BAD.WD"});
    EXPECT_EQ(grep.exit_code, 2);

    // Four bytes cannot hold the 32-byte header. The kind is given with --from, so the file is
    // read as window data however short it is.
    write_file(dir.path / "SHORT.WD", "NORM");
    program_result cut = notes({"list", "--from", "wd", "SHORT.WD"});
    EXPECT_EQ(cut.exit_code, 2);
    EXPECT_NE(cut.err.find("SHORT.WD: refused: shorter than the 32-byte"), std::string::npos)
        << cut.err;
}

TEST_F(NotesRun, RefusedImportLeavesTheOldFileAlone) {
    write_file(dir.path / "OUT.WD", "old contents");
    // The euro sign is the tenth character of the fifth line, counting from 1, hence 5:10 in the
    // message. The notes before it are fine, but nothing of them is written.
    write_file(dir.path / "notes.txt", "first note\n\n\nsecond\nprice: 5 €\n");
    program_result r = notes({"import", "-o", "OUT.WD", "notes.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("notes.txt:5:10: U+20AC cannot be held in a window's text"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");

    // One byte more than the store takes with the default settings: 71680 bytes of window data.
    write_file(dir.path / "big.txt", std::string(71680 - 5, 'x') + "\n");
    program_result big = notes({"import", "-o", "OUT.WD", "big.txt"});
    EXPECT_EQ(big.exit_code, 2);
    EXPECT_NE(big.err.find("big.txt: refused: its window data would take 71680 bytes, 1 byte more "
                           "than the 71679 the installer loads with the default settings"),
              std::string::npos)
        << big.err;
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");
    // One letter fewer gives 71674 + 5 = 71679 bytes, the most that is accepted; the file adds its
    // 32-byte header to that.
    write_file(dir.path / "big.txt", std::string(71680 - 6, 'x') + "\n");
    program_result fits = notes({"import", "-o", "OUT.WD", "big.txt"});
    EXPECT_EQ(fits.exit_code, 0) << fits.err;
    EXPECT_EQ(fs::file_size(dir.path / "OUT.WD"), 32U + 71679U);

    // A replaced file keeps its permissions.
    fs::permissions(dir.path / "OUT.WD", fs::perms::owner_read | fs::perms::owner_write);
    write_file(dir.path / "notes.txt", "fits\n");
    ASSERT_EQ(notes({"import", "-o", "OUT.WD", "notes.txt"}).exit_code, 0);
    EXPECT_EQ(fs::status(dir.path / "OUT.WD").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The missing directories are not created for the output, as the list of names below confirms.
    program_result nowhere = notes({"import", "-o", "no/such/dir/OUT.WD", "notes.txt"}, "");
    EXPECT_EQ(nowhere.exit_code, 2);
    EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"OUT.WD", "big.txt", "notes.txt"}));
}

// Only what can be replaced is: a read-only OUT (its owner may not write it, which stops root
// too) and a directory at OUT's name are refused before anything is written, naming OUT.
TEST_F(NotesRun, OutputThatCannotBeReplacedIsRefused) {
    struct refused_case {
        const char* what;
        // Puts the obstacle at OUT's name; it runs just before the tool does.
        std::function<void(const fs::path& out)> prepare;
        std::string said;
    };
    const refused_case cases[] = {
        {"read-only",
         [](const fs::path& out) {
             write_file(out, "old contents");
             fs::permissions(out, fs::perms::owner_read | fs::perms::group_read);
         },
         "quorvel-notes: cannot replace OUT.WD: it is read-only\n"},
        {"read-only, others may write",
         [](const fs::path& out) {
             write_file(out, "old contents");
             // Some write permission is set here, but not the owner's, so a check for just any
             // write bit would let this file through.
             fs::permissions(out, fs::perms::owner_read | fs::perms::others_write);
         },
         "quorvel-notes: cannot replace OUT.WD: it is read-only\n"},
        {"a directory", [](const fs::path& out) { fs::create_directories(out / "INSIDE"); },
         "quorvel-notes: cannot replace OUT.WD: it is a directory\n"},
    };
    write_file(dir.path / "notes.txt", "a note\n");
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir.path / "OUT.WD";
        c.prepare(out);
        // Compared after the run, to show that the tool did not change the mode to get its way.
        const auto before = fs::status(out).permissions();
        program_result r = notes({"import", "-o", "OUT.WD", "notes.txt"});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, c.said);
        EXPECT_EQ(fs::status(out).permissions(), before);
        if (fs::is_directory(out)) {
            EXPECT_TRUE(fs::is_directory(out / "INSIDE"));
        } else {
            // Done only after the mode has been compared, since it changes the mode itself.
            fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(read_file(out), "old contents");
        }
        EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"OUT.WD", "notes.txt"}));
        // Clears the name for the next case: an ordinary write onto a leftover read-only file
        // could fail, and the directory is not empty.
        fs::remove_all(out);
    }
}

// Another program of the kit writing in OUT's directory holds its lock the whole run: the tool
// waits for it a short time, then says so and leaves OUT as it was.
TEST_F(NotesRun, AnotherWriterInTheDirectoryMakesTheToolBusy) {
    fs::create_directories(dir.path / "sub");
    write_file(dir.path / "sub" / "OUT.WD", "old contents");
    write_file(dir.path / "notes.txt", "a note\n");
    // An flock lock belongs to the open directory, not to the process, so the tool's own open of
    // it conflicts with this one. Close-on-exec keeps the descriptor from the tool, which would
    // otherwise share the lock and could hold it beyond the close below.
    const int other = ::open((dir.path / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the test fail at once, rather than hang, if the lock cannot be had.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    program_result r = notes({"import", "-o", "sub/OUT.WD", "notes.txt"});
    ::close(other);
    EXPECT_EQ(r.exit_code, 2);
    // The message names the locked directory, not the output file in it.
    EXPECT_EQ(r.err, "quorvel-notes: busy: another program is writing sub\n");
    EXPECT_EQ(read_file(dir.path / "sub" / "OUT.WD"), "old contents");
    // Counts the entries of sub: OUT.WD must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "sub"), fs::directory_iterator()), 1)
        << "no temporary file beside OUT.WD";

    // Once the other program is done, the same run goes through.
    program_result later = notes({"import", "-o", "sub/OUT.WD", "notes.txt"});
    EXPECT_EQ(later.exit_code, 0) << later.err;
    EXPECT_NE(read_file(dir.path / "sub" / "OUT.WD"), "old contents");
}

// No DOS file is 4 GiB long: an input that is (sparse here) is refused unread, naming it and its
// size, whatever the command, and nothing is written. Its size less 4 GiB is never taken for it.
TEST_F(NotesRun, AnInputOfFourGibOrMoreIsRefusedUnread) {
    // The shift is done in the wide type; a plain int would overflow at 32.
    constexpr std::uintmax_t four_gib = std::uintmax_t{1} << 32;
    struct large_case {
        const char* file;
        std::string head;
        std::vector<std::string> args;
    };
    // Each head is sound input by itself. Cut to 32 bits, the size of large.txt, 4294967303,
    // becomes 7, just the length of "a note" and its newline, so a tool that lost the high bits
    // would read it and succeed.
    const large_case cases[] = {
        {"LARGE.WD",
         settings_header("NORM") + window(38, 10, 4, "a note") + nul,
         {"list", "LARGE.WD"}},
        {"LARGE.PX",
         px_front() + "40 12 4\r\nfirst" + gs + "\r\n",
         {"export", "-o", "OUT.txt", "LARGE.PX"}},
        {"large.txt", "a note\n", {"import", "-o", "OUT.WD", "large.txt"}},
    };
    write_file(dir.path / "OUT.WD", "old contents");
    for (const large_case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(dir.path / c.file, c.head);
        // Extends the file with zero bytes, which take no disk space where the file system keeps
        // holes.
        fs::resize_file(dir.path / c.file, four_gib + c.head.size());
        program_result r = notes(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string(c.file) + ": " + std::to_string(four_gib + c.head.size()) +
                             " bytes, longer than a DOS file can be (4294967295 bytes at most)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");
        // The input sorts before OUT.WD in two cases and after it in the third, so the expected
        // list is sorted like the real one.
        std::vector<std::string> names = {"OUT.WD", c.file};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names_in_dir(), names) << "no output, no temporary file";
        fs::remove(dir.path / c.file);
    }
}

// A signal in the middle of the write (here the file-size limit's SIGXFSZ) removes the
// temporary file and leaves the old output as it was.
TEST_F(NotesRun, SignalDuringTheWriteLeavesNoTemporaryFile) {
    write_file(dir.path / "OUT.WD", "old contents");
    write_file(dir.path / "big.txt", std::string(60000, 'x') + "\n");
    // Unlike an ignored SIGXFSZ, which turns into a write error, the signal is delivered here. The
    // exec puts the tool in the shell's place, so the signal that ended the run is the tool's own
    // and not a shell's exit status.
    program_result r = run_program("/bin/sh", {},
                                   std::string("ulimit -f 20 && exec '") + QV_NOTES_BIN +
                                       "' import -o OUT.WD big.txt\n",
                                   dir.path.string());
    // The run must still end by the signal, not by an ordinary exit after the cleanup.
    EXPECT_EQ(r.signal, SIGXFSZ) << r.err;
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");
    EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"OUT.WD", "big.txt"}));
}

TEST_F(NotesRun, ImportReadsStandardInputAndWritesJsonSizes) {
    // A dash reads standard input, which has no extension to go by, so the format is given. The
    // window names no flags and gets 4.
    program_result r = notes(
        {"import", "-f", "json", "-o", "IN.WD", "-"},
        R"({"settings_name": "WORK", "windows": [{"width": 40, "height": 12, "text": "a\nb"}]})");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The JSON line break is stored as byte 1. The octal escape ends before the b, as that is no
    // octal digit.
    EXPECT_EQ(read_file(dir.path / "IN.WD"),
              settings_header("WORK") + window(40, 12, 4, "a\1b") + nul);
}

// A window-data file is no text for a terminal: import refuses to write one there, and writes
// nothing.
TEST_F(NotesRun, ImportWritesNoWindowDataToATerminal) {
    write_file(dir.path / "notes.txt", "a note\n");
    const std::string input = (dir.path / "notes.txt").string();
    // The input is named by its full path, because this call is not told to run in the temporary
    // directory.
    const pty_run imported = run_on_pty(25, 80, {}, {QV_NOTES_BIN, "import", input});
    ASSERT_TRUE(imported.ended);
    // The exit status below has a meaning only if the program ended by exiting and not by a
    // signal.
    ASSERT_TRUE(WIFEXITED(imported.status));
    EXPECT_EQ(WEXITSTATUS(imported.status), 2);
    EXPECT_NE(imported.output.find("give -o OUT.WD"), std::string::npos) << imported.output;
    // A window-data file made from this text would carry the settings name NORM in its header, so
    // the name's absence shows that no header reached the screen.
    EXPECT_EQ(imported.output.find("NORM"), std::string::npos) << "no window data shown";
}

TEST_F(NotesRun, UsageAndItsErrors) {
    struct usage_case {
        std::vector<std::string> args;
        int status;
        const char* out_start; // or the start of standard error
    };
    // The files x and y do not exist, yet the messages are about the options: the arguments are
    // checked before any file is opened. Only missing.WD, in a correct command, gets as far as the
    // file.
    const usage_case cases[] = {
        {{"--help"}, 0, "Usage: quorvel-notes list [--long] [--repair] [--from KIND] FILE..."},
        {{"list", "--help"}, 0, "Usage: quorvel-notes"},
        {{"--version"}, 0, "quorvel-notes (Quorvel installation kit) " QV_KIT_VERSION_TEXT},
        {{}, 2, "quorvel-notes: no command given"},
        {{"view", "x"}, 2, "quorvel-notes: unknown command 'view'"},
        {{"--bogus", "list"}, 2, "quorvel-notes: unknown option or missing value: --bogus"},
        {{"export", "-f", "rtf", "x"}, 2, "quorvel-notes: unknown format 'rtf'"},
        {{"list", "-o", "x", "y"}, 2, "quorvel-notes: list: --output belongs to export and import"},
        {{"list", "-f", "json", "y"}, 2, "quorvel-notes: list: --format belongs to export, show"},
        {{"export", "-i", "x"}, 2, "quorvel-notes: export: --ignore-case belongs to grep"},
        {{"grep", "--window", "1", "x", "y"}, 2, "quorvel-notes: grep: --window belongs to export"},
        {{"import", "--long", "x"}, 2, "quorvel-notes: import: --long belongs to list"},
        {{"list", "--translit", "x"}, 2, "quorvel-notes: list: --translit belongs to import and"},
        {{"list", "--from", "doc", "x"}, 2, "quorvel-notes: --from: wd or px, not doc"},
        {{"export", "--window", "0", "x"}, 2, "quorvel-notes: --window: not a list of window"},
        {{"grep", "--color=red", "x", "y"}, 2, "quorvel-notes: --color: always, never or auto"},
        {{"list"}, 2, "quorvel-notes: list: no FILE given"},
        {{"export"}, 2, "quorvel-notes: export: no FILE given"},
        {{"show", "x"}, 2, "quorvel-notes: show: give FILE and window numbers"},
        {{"show", "x", "two"}, 2, "quorvel-notes: show: not a window number from 1: two"},
        {{"edit", "x"}, 2, "quorvel-notes: edit: give FILE and a window number"},
        {{"import", "a", "b"}, 2, "quorvel-notes: import: give one INPUT"},
        {{"grep", "x"}, 2, "quorvel-notes: grep: give PATTERN (or -e PATTERN) and at least"},
        {{"list", "missing.WD"}, 2, "quorvel-notes: missing.WD: No such file or directory"},
    };
    for (const usage_case& c : cases) {
        // front() may not be called on an empty list, which the case without arguments has.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front() + " ...");
        program_result r = notes(c.args);
        EXPECT_EQ(r.exit_code, c.status);
        const std::string& text = c.status == 0 ? r.out : r.err;
        // Only the beginning is compared, so the cases need not repeat the whole help text or the
        // rest of a long message.
        EXPECT_EQ(text.substr(0, std::string(c.out_start).size()), c.out_start) << text;
    }
    // Every write to /dev/full fails, so even --help, which normally ends with 0, must report that
    // its output was lost.
    program_result full =
        run_program("/bin/sh", {}, std::string("exec '") + QV_NOTES_BIN + "' --help >/dev/full\n");
    EXPECT_EQ(full.exit_code, 2);
    EXPECT_NE(full.err.find("cannot write to standard output"), std::string::npos);
}

} // namespace
