// quorvel-notes' work file beside its output, end to end: a signal at every openat(2) of a run
// (strace sends it, as the converter's test does) leaves the old output and no work file, also
// under a path far longer than any slot of fixed size; and a work file left by a run that was
// killed outright is removed by the next run.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const char* strace_path = "/usr/bin/strace";

struct NotesWorkFile : ::testing::Test {
    temp_dir root;
    fs::path out_dir;
    fs::path out;

    void SetUp() override {
        // 120 characters and more below the temporary directory alone.
        out_dir = root.path / std::string(60, 'd') / std::string(60, 'e');
        fs::create_directories(out_dir);
        out = out_dir / "OUT.WD";
        ASSERT_GE(out.string().size(), 117u);
        write_file(root.path / "notes.txt", "first note\n\n\nsecond note\n");
    }

    std::set<std::string> names_in_out_dir() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(out_dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // An import into OUT under strace, which records every openat(2) in `trace` and, when n > 0,
    // sends `signal_name` as the n-th call of `call` begins.
    program_result import_under_strace(const fs::path& trace, int n,
                                       const std::string& signal_name = "TERM",
                                       const std::string& call = "openat") const {
        std::vector<std::string> args = {"-f",           "-qq", "-o",
                                         trace.string(), "-e",  "trace=openat," + call};
        if (n > 0) {
            args.push_back("-e");
            args.push_back("inject=" + call + ":signal=" + signal_name +
                           ":when=" + std::to_string(n));
        }
        for (const char* arg : {QV_NOTES_BIN, "import", "-o"}) args.emplace_back(arg);
        args.push_back(out.string());
        args.emplace_back("notes.txt");
        return run_program_with_args(strace_path, args, {{"ASAN_OPTIONS", "detect_leaks=0"}}, "",
                                     root.path.string(), 30);
    }
};

// The number of the openat(2) call that created a new file exclusively, 0 when none did.
int exclusive_create_call(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    int calls = 0;
    while (std::getline(lines, line)) {
        if (line.find("openat(") == std::string::npos) continue;
        ++calls;
        if (line.find("O_CREAT|O_EXCL") != std::string::npos) return calls;
    }
    return 0;
}

TEST_F(NotesWorkFile, SignalAtEveryOpenLeavesTheOldOutputAndNoWorkFile) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    temp_dir traces;
    const fs::path trace = traces.path / "openat";
    write_file(out, "old contents");
    program_result whole = import_under_strace(trace, 0);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    const std::string new_output = read_file(out);
    ASSERT_NE(new_output, "old contents");
    const int created = exclusive_create_call(read_file(trace));
    ASSERT_GT(created, 0) << read_file(trace);

    int terminated = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("TERM at openat #" + std::to_string(n) +
                     (n == created ? ", the work file's creation" : ""));
        write_file(out, "old contents");
        program_result r = import_under_strace(trace, n);
        if (r.signal != SIGTERM) {
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(read_file(out), new_output);
            break;
        }
        ++terminated;
        EXPECT_EQ(read_file(out), "old contents");
        EXPECT_EQ(names_in_out_dir(), std::set<std::string>{"OUT.WD"});
    }
    EXPECT_GE(terminated, created);
}

// SIGKILL cannot be caught: killed as it syncs its work file, the tool leaves the file under
// its fixed name, and the next run into the same output removes it.
TEST_F(NotesWorkFile, WorkFileOfAKilledRunIsRemovedByTheNext) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    temp_dir traces;
    const fs::path trace = traces.path / "openat";
    write_file(out, "old contents");
    ASSERT_EQ(import_under_strace(trace, 0).exit_code, 0);
    const std::string new_output = read_file(out);

    write_file(out, "old contents");
    program_result killed = import_under_strace(trace, 1, "KILL", "fsync");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    EXPECT_EQ(read_file(out), "old contents");
    ASSERT_EQ(names_in_out_dir().size(), 2u) << "the killed run left its work file";

    program_result next = import_under_strace(trace, 0);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(read_file(out), new_output);
    EXPECT_EQ(names_in_out_dir(), std::set<std::string>{"OUT.WD"});
}

// An output whose name is as long as a name may be has a work file all the same, under one
// fixed name that the next run finds after a killed one.
TEST_F(NotesWorkFile, OutputWithTheLongestNameHasAWorkFileTheNextRunFinds) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    temp_dir traces;
    const fs::path trace = traces.path / "openat";
    for (const std::size_t length : {244u, 245u, 255u}) {
        SCOPED_TRACE(length);
        for (const std::string& name : names_in_out_dir()) fs::remove(out_dir / name);
        out = out_dir / (std::string(length - 3, 'n') + ".WD");
        write_file(out, "old contents");
        program_result killed = import_under_strace(trace, 1, "KILL", "fsync");
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        EXPECT_EQ(read_file(out), "old contents");
        ASSERT_EQ(names_in_out_dir().size(), 2u) << "the killed run left its work file";

        program_result next = import_under_strace(trace, 0);
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_NE(read_file(out), "old contents");
        EXPECT_EQ(names_in_out_dir(), std::set<std::string>{out.filename().string()});
    }
}

// With the descriptors running out at every limit from 5 to 12, a SIGTERM as the work file is
// synced leaves the old output and no work file: a work file the exit guard could not keep a
// descriptor of its directory for is not made at all, and the run fails as a create fails.
TEST_F(NotesWorkFile, SignalWithFewDescriptorsLeftLeavesNoWorkFile) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    int terminated = 0;
    for (int limit = 5; limit <= 12; ++limit) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
        write_file(out, "old contents");
        const std::string command = "ulimit -n " + std::to_string(limit) + " && exec " +
                                    QV_NOTES_BIN + " import -o '" + out.string() + "' notes.txt";
        const program_result r =
            run_program_with_args(strace_path,
                                  {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                   "inject=fsync:signal=TERM:when=1", "/bin/sh", "-c", command},
                                  {{"ASAN_OPTIONS", "detect_leaks=0"}}, "", root.path.string(), 30);
        if (r.signal == SIGTERM)
            ++terminated;
        else
            EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(read_file(out), "old contents");
        EXPECT_EQ(names_in_out_dir(), std::set<std::string>{"OUT.WD"});
    }
    EXPECT_GT(terminated, 0) << "no limit let the work file be made";
}

} // namespace
