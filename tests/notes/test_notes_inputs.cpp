// What quorvel-notes takes as input and what it refuses: an input read once, as a stream, in
// the format -f or --from gives (standard input, a pipe, a FIFO); a file that is neither window
// data nor PX refused, and damaged window data refused unless --repair; Markdown that holds
// text outside its windows or numbers out of range refused; memory that stays small whatever
// the input; a JSON byte-order mark; the PX refusal saying by how much.
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

struct NotesInputs : ::testing::Test {
    temp_dir dir;

    // input becomes the tool's standard input, which it reads when a file is named "-".
    program_result notes(const std::vector<std::string>& args, const std::string& input = "") {
        return run_program_with_args(QV_NOTES_BIN, args, {{"LC_ALL", "C.UTF-8"}}, input,
                                     dir.path.string(), 20);
    }
    // A shell line in the temporary directory, the tool as $N.
    program_result shell(const std::string& line) {
        // Needs bash for process substitution and pipefail. With pipefail a pipeline gives the
        // status of its rightmost failing command, so a feeding command that fails is noticed,
        // while a refusal by the tool at the end still shows as 2.
        return run_program("/bin/bash", {{"N", QV_NOTES_BIN}, {"LC_ALL", "C.UTF-8"}},
                           "set -o pipefail\n" + line + "\n", dir.path.string(), 20);
    }
};

// A PX file as another program left it: no ARGS: line, notes of LF-ended lines.
const std::string odd_px = "not the usual front" + gs + "\n40 12 4\r\nShopping\r\nbread" + gs +
                           "\r\n38 10 4\r\nOne line" + gs + "\r\n";
// Serves for both PX files of the next test: the front line and the kind of line end after it
// leave no trace in the result. The line break inside the first note becomes byte 1.
const std::string odd_wd = settings_header("NORM") + window(40, 12, 4, "Shopping\1bread") +
                           window(38, 10, 4, "One line") + nul;

TEST_F(NotesInputs, ImportFromPxReadsTheInputOnceInTheFormatGiven) {
    // Neither the name nor the front line marks this as a PX file, so the format given on the
    // command line has to be enough.
    write_file(dir.path / "notes.dat", odd_px);
    write_file(dir.path / "NOTE.PX", px_front() + "40 12 4\r\nShopping\r\nbread" + gs + "\r\n" +
                                         "38 10 4\r\nOne line" + gs + "\r\n");
    struct px_case {
        const char* name;
        std::string line; // writes OUT.WD
        std::string expected;
    };
    const px_case cases[] = {
        {"a file of another name, without ARGS:", "$N import -f px -o OUT.WD notes.dat", odd_wd},
        {"--from px", "$N import --from px -o OUT.WD notes.dat", odd_wd},
        {"standard input", "$N import -f px -o OUT.WD - < NOTE.PX", odd_wd},
        {"a pipe", "cat NOTE.PX | $N import -f px -o OUT.WD -", odd_wd},
        {"process substitution", "$N import -f px -o OUT.WD <(cat NOTE.PX)", odd_wd},
        {"a FIFO", "mkfifo f && { cat NOTE.PX > f & } && timeout 10 $N import -f px -o OUT.WD f",
         odd_wd},
    };
    for (const px_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the result of the case before could pass for this one's.
        fs::remove(dir.path / "OUT.WD");
        // mkfifo fails on a name that exists; removing a file that is not there is no error.
        fs::remove(dir.path / "f");
        const program_result r = shell(c.line);
        // A pipe cannot be read again from its start, and a second opening of the FIFO would wait
        // for a writer that has gone. timeout would then end the tool with status 124.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir.path / "OUT.WD"), c.expected);
    }
}

TEST_F(NotesInputs, FilesOfOtherKindsAreRefusedNamingThem) {
    write_file(dir.path / "notes.txt", "Shopping list\nBread, milk (2 pints), eggs and butter\n");
    write_file(dir.path / "README.md", "# A title\n\n" + std::string(5000, 'x') + "\n");
    write_file(dir.path / "DATA.WD", settings_header("NORM") + "X" + window(38, 10, 4, "a") + nul);
    struct kind_case {
        std::vector<std::string> args;
        // The file as the message names it, which is the argument exactly as given: a full path, a
        // bare name or "-".
        std::string named;
    };
    const std::string global = (disk / "GLOBAL.GA").string();
    const std::string local = (disk / "NORM.LA").string();
    const std::string screen = (disk / "SCREEN").string();
    // Covers all three reading commands. --repair alone does not help notes.txt: it mends window
    // data but does not make a file of another kind into them.
    const kind_case cases[] = {
        {{"export", "notes.txt"}, "notes.txt"},
        {{"list", global}, global},
        {{"list", local}, local},
        {{"list", screen}, screen},
        {{"list", "README.md"}, "README.md"},
        {{"grep", "x", "README.md"}, "README.md"},
        {{"export", "--repair", "notes.txt"}, "notes.txt"},
        {{"list", "DATA.WD"}, "DATA.WD"}, // the first data byte is no separator
        {{"list", "-"}, "-"},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        // Every case gets this input, but it matters to the last one, which reads "-".
        const program_result r = notes(c.args, "plain text on standard input\n");
        EXPECT_EQ(r.exit_code, 2);
        // The refusal comes before any output, so a reader further down a pipe gets nothing from a
        // wrong file.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.named + ": refused: not a window-data file nor a PX file"),
                  std::string::npos)
            << r.err;
    }
    // Named for what it is, such a file is read as that kind.
    const program_result as_wd = notes({"list", "--from", "wd", "--repair", "DATA.WD"});
    EXPECT_EQ(as_wd.exit_code, 0) << as_wd.err;
    EXPECT_NE(as_wd.err.find("DATA.WD: repaired: the first or last byte"), std::string::npos);
}

TEST_F(NotesInputs, DamagedWindowDataAreRefusedUnlessRepairIsAsked) {
    struct damage_case {
        const char* name;
        std::string file;
        std::string damage;   // as standard error names it
        std::string repaired; // the window data as the installer mends them
    };
    // In the first case the second NUL is taken as the new window's width, and "t" and "a" as its
    // height and flags. The zero width makes the header damaged, so it becomes 8 x 1, flags 4, and
    // "il" is left as text. Without a final NUL the last byte is overwritten, so "ab" becomes "a".
    // The nine letters and 23 NULs fill the 32-byte header, and the window after them is unharmed.
    // A header alone becomes a file of no windows, a single NUL.
    const damage_case cases[] = {
        {"two NULs in a row",
         settings_header("NORM") + window(38, 10, 4, "a") + nul + nul + "tail" + nul,
         "1 damaged window header repaired as 8 x 1, flags 4",
         window(38, 10, 4, "a") + window(8, 1, 4, "il") + nul},
        {"no final NUL", settings_header("NORM") + window(38, 10, 4, "ab"),
         "the first or last byte of the window data is not NUL", window(38, 10, 4, "a") + nul},
        {"settings name of nine letters",
         "NINELETTE" + std::string(23, '\0') + window(38, 10, 4, "a") + nul,
         "the settings name has more than 8 characters", window(38, 10, 4, "a") + nul},
        {"header alone", settings_header("NORM"), "the file ends after its header", nul},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.path / "BAD.WD", c.file);
        // Old bytes, so that what is compared at the end must come from the import.
        write_file(dir.path / "OUT.WD", "old");
        for (const char* command : {"list", "grep", "export"}) {
            SCOPED_TRACE(command);
            // The file goes last; grep needs a pattern before it and export a file to write.
            std::vector<std::string> args{command};
            if (std::string(command) == "grep") args.emplace_back("a");
            if (std::string(command) == "export") args.insert(args.end(), {"-o", "OUT.txt"});
            args.emplace_back("BAD.WD");
            const program_result r = notes(args);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("BAD.WD: damaged: " + c.damage), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("BAD.WD: refused: its window data are damaged (--repair"),
                      std::string::npos)
                << r.err;
            // A refused export must not leave even an empty file behind.
            EXPECT_FALSE(fs::exists(dir.path / "OUT.txt"));
        }
        // Goes out through JSON and back in, so the comparison below sees the windows as the
        // repair left them.
        const program_result mended =
            notes({"export", "--repair", "-f", "json", "-o", "back.json", "BAD.WD"});
        EXPECT_EQ(mended.exit_code, 0) << mended.err;
        // The damage is named in the same words whether it is refused or repaired; just the word
        // before it differs.
        EXPECT_NE(mended.err.find("BAD.WD: repaired: " + c.damage), std::string::npos)
            << mended.err;
        ASSERT_EQ(notes({"import", "-o", "OUT.WD", "back.json"}).exit_code, 0);
        // Skips the 32-byte header, since the table gives the window data alone.
        EXPECT_EQ(read_file(dir.path / "OUT.WD").substr(32), c.repaired);
    }
}

TEST_F(NotesInputs, MarkdownImportRefusesTextOutsideWindowsAndNumbersOutOfRange) {
    const std::string heading = "## Window 1: 38 x 10, flags 4\n\n";
    struct refused_case {
        const char* name;
        std::string markdown;
        std::string where; // INPUT:LINE:COLUMN: and the start of the refusal
    };
    const refused_case refused[] = {
        {"plain Markdown", "# Shopping\n\n- bread\n- milk\n", "in.md:3:1: text outside a window"},
        {"text before the first window", "Hello\n\n" + heading + "a\n", "in.md:1:1: text outside"},
        {"flags 999", heading + "a\n\n## Window 2: 38 x 10, flags 999\n\nlost\n",
         "in.md:5:1: the window's flags must be 1-255, not 999"},
        {"0 x 0", "## Window 1: 0 x 0, flags 4\n\ntext\n",
         "in.md:1:1: the window's width must be 1-255, not 0"},
        {"width 300", "## Window 1: 300 x 10, flags 4\n\ntext\n",
         "in.md:1:1: the window's width must be 1-255, not 300"},
        {"a heading of another kind in a window", heading + "a\n\n## Notes\n\nb\n",
         "in.md:5:1: a heading in a window's text"},
        {"a window heading of another form", heading + "a\n\n## Window 2: wide\n",
         "in.md:5:1: a window's heading is"},
    };
    for (const refused_case& c : refused) {
        SCOPED_TRACE(c.name);
        write_file(dir.path / "in.md", c.markdown);
        write_file(dir.path / "OUT.WD", "old");
        const program_result r = notes({"import", "-f", "markdown", "-o", "OUT.WD", "in.md"});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
        // Some of these files have a good first window; the import must not write that part before
        // it finds the fault in the next.
        EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old");
    }
    // Hand-written underscores and stars between blanks are themselves; the tool's own markers
    // are escapes, and the stars come back through an export.
    write_file(dir.path / "in.md", "# Notes\n\n" + heading +
                                       "my_file_name.txt, 5 * 3 = 15, __init__\\\n**bold** and "
                                       "*reverse*\n\n");
    const program_result r = notes({"import", "-f", "markdown", "-o", "OUT.WD", "in.md"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The backslash at the line's end gives the line break, byte 1. Two stars become the escape B
    // and single stars H, each closed by N, while the double underscores stay as text.
    const std::string expected_text =
        "my_file_name.txt, 5 * 3 = 15, __init__\1\2Bbold\2N and \2Hreverse\2N";
    EXPECT_EQ(read_file(dir.path / "OUT.WD"),
              settings_header("NORM") + window(38, 10, 4, expected_text) + nul);
    ASSERT_EQ(notes({"export", "-o", "again.md", "OUT.WD"}).exit_code, 0);
    ASSERT_EQ(notes({"import", "-o", "AGAIN.WD", "again.md"}).exit_code, 0);
    // Compares whole files, so a marker written by export in a form import reads differently would
    // show here.
    EXPECT_EQ(read_file(dir.path / "AGAIN.WD"), read_file(dir.path / "OUT.WD"));
}

// The address-space limit of these runs would stop a sanitizer's shadow memory at start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// In an #if of its own because a compiler without __has_feature could not parse the call, even
// behind a defined() test on the same line.
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

TEST_F(NotesInputs, MemoryStaysSmallWhateverTheInput) {
    // A run-time test, so the rest of the body is still compiled in sanitizer builds.
    if (address_sanitizer) GTEST_SKIP() << "an address-space limit stops the sanitizer itself";
    write_file(dir.path / "OUT.WD", "old");
    // 64 MB of address space: the program, its libraries and a few blocks of input.
    const std::string limit = "ulimit -v 65536 && ";
    struct memory_case {
        const char* name;
        std::string line;
        int status;
        std::string err; // the start of what standard error holds, or empty
    };
    // Three inputs never end, so the tool must refuse while it reads and not after. The 100 MB are
    // more than the address space allows, so they cannot be held whole either. There the status 0
    // also needs head and tr to finish, which means the tool has read its input to the end.
    const memory_case cases[] = {
        {"list of an endless device", limit + "$N list /dev/zero", 2,
         "quorvel-notes: /dev/zero: refused: its window data take more than the 71679 bytes"},
        {"100 MB of newlines as text: no notes",
         "head -c 100000000 /dev/zero | tr '\\0' '\\n' | (" + limit +
             "$N import -f text -o OUT.WD -)",
         0, ""},
        {"an endless note as text, refused as soon as it passes the store",
         "yes | (" + limit + "$N import -f text -o OUT.WD -)", 2,
         "quorvel-notes: -: refused: its window data would take more than the 71679 bytes"},
        {"an endless Markdown window",
         "{ printf '## Window 1: 38 x 10, flags 4\\n\\n'; yes; } | (" + limit +
             "$N import -f markdown -o OUT.WD -)",
         2, "quorvel-notes: -: refused: its window data would take more than"},
    };
    for (const memory_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_result r = shell(c.line);
        EXPECT_FALSE(r.timed_out);
        // When the tool stops reading, yes is ended by a signal and fails too; the tool is the
        // rightmost command, so its 2 is what pipefail reports.
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    // Written by the newlines case, as a header and a NUL without windows. The two refusals after
    // it must have left it alone, so the order of the cases matters.
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), settings_header("NORM") + nul);
}

TEST_F(NotesInputs, JsonByteOrderMarkAndThePxRefusalSayingByHowMuch) {
    // The three bytes before the brace are the UTF-8 mark. The window gives its text alone, so the
    // result also shows the defaults 38, 10 and 4 and the settings name NORM.
    write_file(dir.path / "notes.json", "\xEF\xBB\xBF{\"windows\": [{\"text\": \"a\"}]}\n");
    const program_result json = notes({"import", "-o", "OUT.WD", "notes.json"});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(read_file(dir.path / "OUT.WD"),
              settings_header("NORM") + window(38, 10, 4, "a") + nul);

    // A note of 71676 letters makes 71681 bytes of window data: 2 more than the store takes.
    write_file(dir.path / "BIG.PX",
               px_front() + "38 10 4\r\n" + std::string(71676, 'x') + gs + "\r\n");
    // The five bytes besides the letters are the window's NUL, its three numbers and the final
    // NUL: 71676 + 5 = 71681. list writes no file but keeps to the same limit.
    for (const char* line : {"$N import -f px -o OUT.WD BIG.PX", "$N list BIG.PX"}) {
        SCOPED_TRACE(line);
        const program_result r = shell(line);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("BIG.PX: refused: its window data would take 71681 bytes, 2 bytes "
                             "more than the 71679 the installer loads"),
                  std::string::npos)
            << r.err;
    }
    // Still the file made from the JSON, so the refused import did not touch it.
    EXPECT_EQ(read_file(dir.path / "OUT.WD"),
              settings_header("NORM") + window(38, 10, 4, "a") + nul);
}

} // namespace
