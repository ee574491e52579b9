// Where quorvel-notes' export writes what: the format from -f or from an extension it knows,
// a window-data name refused (import writes those), any other name refused with the formats;
// a failed write named by its output, never by the tool's temporary file.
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

struct NotesOutputs : ::testing::Test {
    temp_dir dir;

    program_result notes(const std::vector<std::string>& args) {
        return run_program_with_args(QV_NOTES_BIN, args, {{"LC_ALL", "C.UTF-8"}}, "",
                                     dir.path.string());
    }
};

TEST_F(NotesOutputs, ExportTakesItsFormatFromTheOptionOrAKnownName) {
    const std::string note = (disk / "NOTE.WD").string();
    const std::string old = "old contents of the output";
    struct output_case {
        std::vector<std::string> options;
        std::string output;
        int status;
        std::string begins; // the output's first bytes, or the start of standard error
    };
    const output_case cases[] = {
        {{}, "NOTE.WD", 2, "quorvel-notes: NOTE.WD: a window-data file is written by import"},
        {{}, "notes.wd", 2, "quorvel-notes: notes.wd: a window-data file is written by import"},
        {{"-f", "text"}, "X.WD", 2, "quorvel-notes: X.WD: a window-data file is written by import"},
        {{"-f", "px"}, "X.WD", 2, "quorvel-notes: X.WD: a window-data file is written by import"},
        {{},
         "notes.foo",
         2,
         "quorvel-notes: notes.foo: no format is known by that name: give -f (text, markdown, "
         "json, jsonl or px)"},
        {{}, "notes", 2, "quorvel-notes: notes: no format is known by that name"},
        {{}, "notes.txt", 0, "Shopping list\n"},
        {{}, "notes.MD", 0, "# NOTE.WD\n"},
        {{}, "notes.markdown", 0, "# NOTE.WD\n"},
        {{}, "notes.Json", 0, "{\n  \"format\": \"quorvel-notes/1\""},
        {{}, "notes.jsonl", 0, "{\"format\": \"quorvel-notes-window/1\""},
        {{}, "NOTE.PX", 0, "ARGS: 80\r\n"},
        {{"-f", "json"}, "notes.txt", 0, "{\n"},
        {{"-f", "markdown"}, "notes", 0, "# NOTE.WD\n"},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.output);
        write_file(dir.path / c.output, old);
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", c.output, note});
        const program_result r = notes(args);
        EXPECT_EQ(r.exit_code, c.status);
        const std::string written = read_file(dir.path / c.output);
        if (c.status == 0) {
            EXPECT_EQ(written.substr(0, c.begins.size()), c.begins);
        } else {
            EXPECT_EQ(written, old) << "the output is left as it was";
            EXPECT_EQ(r.err.substr(0, c.begins.size()), c.begins) << r.err;
        }
        fs::remove(dir.path / c.output);
    }
    // Standard output without -f is text.
    const program_result plain = notes({"export", note});
    EXPECT_EQ(plain.out.substr(0, 14), "Shopping list\n");
}

// A write that fails names the output, not the temporary file the tool writes first.
TEST_F(NotesOutputs, AFailedWriteNamesTheOutput) {
    write_file(dir.path / "OUT.WD", "old contents");
    write_file(dir.path / "big.txt", std::string(60000, 'x') + "\n");
    const program_result r = run_program("/bin/sh", {},
                                         std::string("trap '' XFSZ && ulimit -f 20 && exec '") +
                                             QV_NOTES_BIN + "' import -o OUT.WD big.txt\n",
                                         dir.path.string());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.err, "quorvel-notes: cannot write OUT.WD: File too large\n");
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OUT.WD", "big.txt"}));
}

} // namespace
