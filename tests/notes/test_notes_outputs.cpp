// Where quorvel-notes' export writes what: the format from -f or from an extension it knows,
// a window-data name refused (import writes those), any other name refused with the formats;
// a failed write named by its output, never by the tool's temporary file; -o onto a device or
// a FIFO written directly, a symbolic link followed (the link kept), the group of a replaced
// file kept.
#include "px_file_builder.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Input for the tests below: they read the disk's NOTE.WD by this full path and write only in the
// temporary directory. Each test runs the real program there, then judges it by exit status,
// standard error and what the directory holds afterwards.
const fs::path disk = QV_DISK_DIR;

struct NotesOutputs : ::testing::Test {
    temp_dir dir;

    // The program runs inside the test's own directory, so a bare name such as NOTE.WD after -o
    // means a file there, not the disk's, and messages show the name just as it was given. The
    // fixed locale keeps the output the same on every machine.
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
    // An explicit -f wins over the extension (json into notes.txt) but does not lift the refusal
    // of a .WD name. Extensions match in either case: notes.wd, notes.MD, notes.Json, NOTE.PX.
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
        // The output exists before the run, so a refusal that had already opened or truncated it
        // would show as changed contents.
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
    // An ignored signal stays ignored across exec, so going over the limit makes the write fail
    // with "File too large" instead of killing the tool. The limit of 20 blocks is 10240 or 20480
    // bytes, depending on the shell's block size, well under the 60000 bytes of text.
    const program_result r = run_program("/bin/sh", {},
                                         std::string("trap '' XFSZ && ulimit -f 20 && exec '") +
                                             QV_NOTES_BIN + "' import -o OUT.WD big.txt\n",
                                         dir.path.string());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // The whole message is compared, so a temporary name anywhere in it would fail the test.
    EXPECT_EQ(r.err, "quorvel-notes: cannot write OUT.WD: File too large\n");
    EXPECT_EQ(read_file(dir.path / "OUT.WD"), "old contents");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted; capitals come before small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OUT.WD", "big.txt"}));
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Nodes of this test's own, never the system's: a device made here is written, not replaced.
TEST_F(NotesOutputs, DevicesAndFifosAreWrittenNotReplaced) {
    write_file(dir.path / "notes.txt", "a note\n");
    // Making device nodes needs a privilege many test runs lack. The skip leaves the whole test,
    // so the FIFO part below is not run then either.
    if (::mknod((dir.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod((dir.path / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device nodes can be made here";
    struct device_case {
        const char* name;
        dev_t device;
        int status;
        std::string err;
    };
    // On Linux device 1:3 accepts all writes and 1:7 fails each one with "No space left on
    // device", which gives one success and one failure on a node.
    const device_case cases[] = {
        {"null", makedev(1, 3), 0, ""},
        {"full", makedev(1, 7), 2, "quorvel-notes: cannot write full: No space left on device\n"},
    };
    for (const device_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_result r = notes({"import", "-o", c.name, "notes.txt"});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        // lstat looks at the name itself. Had the tool renamed a temporary file over it, a regular
        // file would stand here.
        struct stat info {};
        ASSERT_EQ(::lstat((dir.path / c.name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node is still a device";
        EXPECT_EQ(info.st_rdev, c.device);
    }
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"full", "notes.txt", "null"}));

    // A FIFO gets the bytes as its reader reads them.
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so the reader starts in the background first, and
    // each side has a timeout in case the other never comes. The final wait lets cat finish, so
    // that got is complete before it is read.
    const program_result fifo =
        run_program("/bin/bash", {{"N", QV_NOTES_BIN}},
                    "timeout 10 cat fifo > got & timeout 10 \"$N\" export -o fifo " +
                        (disk / "NOTE.WD").string() + " && wait\n",
                    dir.path.string(), 20);
    EXPECT_EQ(fifo.exit_code, 0) << fifo.err;
    // With no -f and no known extension, a FIFO gets what standard output would get, whereas a
    // regular file named that way is refused.
    EXPECT_EQ(read_file(dir.path / "got"), notes({"export", (disk / "NOTE.WD").string()}).out);
    struct stat info {};
    ASSERT_EQ(::lstat((dir.path / "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(NotesOutputs, LinksAreFollowedAndKeptAndTheGroupOfAReplacedFileKept) {
    write_file(dir.path / "notes.txt", "a note\n");
    // The exact bytes expected of every import here: plain text becomes one 38 x 10 window with
    // flags 4 under the settings name NORM.
    const std::string written = settings_header("NORM") + window(38, 10, 4, "a note") + nul;
    fs::create_directories(dir.path / "other");
    fs::create_directories(dir.path / "new");
    write_file(dir.path / "other" / "NOTE.WD", "old contents");
    fs::create_symlink("other/NOTE.WD", dir.path / "REL.WD");
    fs::create_symlink(dir.path / "other" / "NOTE.WD", dir.path / "ABS.WD");
    fs::create_symlink("REL.WD", dir.path / "CHAIN.WD");
    // The target does not exist yet but its directory does, so following this link has to create
    // new/NEW.WD.
    fs::create_symlink("new/NEW.WD", dir.path / "DANGLING.WD");
    struct link_case {
        const char* link;
        fs::path target;
        // The link's own text, one step only: CHAIN.WD must still say REL.WD, though the bytes
        // land in other/NOTE.WD.
        std::string points_to;
    };
    const link_case cases[] = {
        {"REL.WD", dir.path / "other" / "NOTE.WD", "other/NOTE.WD"},
        {"ABS.WD", dir.path / "other" / "NOTE.WD", (dir.path / "other" / "NOTE.WD").string()},
        {"CHAIN.WD", dir.path / "other" / "NOTE.WD", "REL.WD"},
        {"DANGLING.WD", dir.path / "new" / "NEW.WD", "new/NEW.WD"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.link);
        // Three cases share this target; without the reset, the second and third would pass on
        // what the first one wrote.
        write_file(dir.path / "other" / "NOTE.WD", "old contents");
        const program_result r = notes({"import", "-o", c.link, "notes.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir.path / c.link)) << "the link is kept";
        EXPECT_EQ(fs::read_symlink(dir.path / c.link).string(), c.points_to);
        EXPECT_EQ(read_file(c.target), written);
    }
    // The directories of the targets are checked too, since a temporary file could be left there
    // instead of beside the link.
    EXPECT_EQ(names_in(dir.path / "other"), std::vector<std::string>{"NOTE.WD"});
    EXPECT_EQ(names_in(dir.path / "new"), std::vector<std::string>{"NEW.WD"});
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{"ABS.WD", "CHAIN.WD", "DANGLING.WD", "REL.WD", "new",
                                        "notes.txt", "other"}));

    // The group of a replaced file, like its mode, stays.
    write_file(dir.path / "GROUP.WD", "old contents");
    // Picks a group other than the process's own, which a newly made file would normally have
    // anyway and so prove nothing.
    const gid_t group = ::getgid() == 65534 ? 65533 : 65534;
    // An owner of -1 leaves the owner unchanged. Giving a file to a foreign group needs privilege;
    // without it the test ends as skipped, after the link checks have run.
    if (::chown((dir.path / "GROUP.WD").c_str(), static_cast<uid_t>(-1), group) != 0)
        GTEST_SKIP() << "no other group can be given here";
    ::chmod((dir.path / "GROUP.WD").c_str(), 0640);
    const program_result r = notes({"import", "-o", "GROUP.WD", "notes.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir.path / "GROUP.WD").c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, group);
    // The mask drops the file-type bits, leaving the permissions and the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(read_file(dir.path / "GROUP.WD"), written);
}

} // namespace
