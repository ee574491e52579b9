// IR-TO-QV never loses an older output: it writes under a work name beside the output and puts
// the new file in its place only when the run has ended well. A stop at a missing report, a
// full or read-only drive, or a signal leaves the old file byte for byte and no work file.
#include "converter_reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ConverterOutputKept : public converter_run_fixture {
  protected:
    // A NOTES report of 3.5 MB, which the converter writes out in several blocks, and the
    // other three reports.
    void large_notes_and_reports() {
        std::string notes = dos_text(notes_heading);
        for (int record = 0; notes.size() < 3'500'000; ++record) {
            notes += "Meeting " + std::to_string(record) + " about the budget      WORK\r\n" +
                     "   Bring the figures\r\n\r\n" + std::string(70, '-') + "\r\n";
        }
        write_file(ir() / "notes", notes);
        report("people", people_report);
        report("schedule", schedule_report);
        report("tasks", tasks_report);
    }
};

// Not a window-data file a run could write: no run can leave these bytes by chance.
const std::string old_output = "NORM " + std::string(27, '\0') + nul + window_header +
                               "an older conversion\r\n\x1a kept byte for byte" + nul;

const std::string work_name = "IR-TO-QV.$$$";

const std::string all_windows = file_start + notes_label + line_break + notes_windows +
                                window_header + people_first + line_break + people_windows +
                                window_header + schedule_label + line_break + schedule_windows +
                                window_header + tasks_label + line_break + tasks_windows;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(ConverterOutputKept, OldOutputReplacedOnlyByAFinishedRun) {
    enum class drives_setup { plain, c_full, c_full_hold_on_d, c_read_only_hold_on_d, current_qv };
    struct kept_case {
        const char* name;
        std::function<void()> prepare;
        std::string input;
        drives_setup drives;
        std::string host_name; // the output on the host
        int status;
        std::optional<std::string> replaced_by; // none: the old output stays
        std::string console_tail;
    };
    const std::string big_notes = "Call the bank\r\n" + std::string(8000, 'x') + "\r\n-----\r\n";
    const kept_case cases[] = {
        {"Instant Recall directory missing, stopped with N", [this] { fs::remove_all(ir()); },
         answers("", "", "Y") + "N", drives_setup::plain, "TEMP.WD", 0, std::nullopt,
         dialogue + "Y\n\n Processing files for conversion..." + missing_dialogue("C:\\ir\\notes") +
             "N\n"},
        {"a later report missing, stopped with N",
         [this] {
             report("notes", notes_report);
             report("people", people_report);
         },
         answers("", "", "N") + "N", drives_setup::plain, "TEMP.WD", 0, std::nullopt,
         "\r3 new record(s) created from file: PEOPLE" + missing_dialogue("C:\\ir\\schedule") +
             "N\n"},
        {"drive full while the output is written", [&] { notes_only(big_notes); },
         answers("", "", "Y"), drives_setup::c_full_hold_on_d, "TEMP.WD", 255, std::nullopt,
         "\n\nc:\\qv\\TEMP.wd could not be written.\n"},
        {"drive full, the empty hold file on it too", [&] { notes_only(big_notes); },
         answers("", "", "Y"), drives_setup::c_full, "TEMP.WD", 255, std::nullopt,
         "\n\nc:\\qv\\TEMP.wd could not be written.\n"},
        {"output drive read-only", [this] { all_reports(); }, answers("", "", "Y"),
         drives_setup::c_read_only_hold_on_d, "TEMP.WD", 255, std::nullopt,
         dialogue + "Y\n\nc:\\qv\\TEMP.wd could not be created.\n"},
        // Its owner may not write it: a DOS read-only file, to root as well.
        {"older output read-only",
         [this] {
             all_reports();
             fs::permissions(qv() / "TEMP.WD", fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
         },
         answers("", "", "Y"), drives_setup::plain, "TEMP.WD", 255, std::nullopt,
         dialogue + "Y\n\nc:\\qv\\TEMP.wd could not be created.\n"},
        {"a good run", [this] { all_reports(); }, answers("", "", "Y"), drives_setup::plain,
         "TEMP.WD", 0, all_windows, "\r1 new record(s) created from file: TASKS\n"},
        {"a report missing, let pass with Y",
         [this] {
             report("notes", notes_report);
             report("schedule", schedule_report);
             report("tasks", tasks_report);
         },
         answers("", "", "Y") + "Y", drives_setup::plain, "TEMP.WD", 0,
         file_start + notes_label + line_break + notes_windows + window_header + schedule_label +
             line_break + schedule_windows + window_header + tasks_label + line_break +
             tasks_windows,
         "\r1 new record(s) created from file: TASKS\n"},
        {"every report missing, each let pass", [this] { fs::remove_all(ir()); },
         answers("", "", "Y") + "YYYY", drives_setup::plain, "TEMP.WD", 0,
         file_start + notes_label + line_break + nul,
         missing_dialogue("C:\\ir\\tasks") + "Y\n Processing files for conversion...\n"},
        // The hold file and the work file then share C:\QV: their names must differ.
        {"output named HOLD beside the hold file", [this] { all_reports(); },
         answers("", "HOLD", "N"), drives_setup::current_qv, "HOLD.WD", 0,
         file_start + notes_windows + window_header + people_plain + window_header +
             schedule_windows + window_header + tasks_windows,
         "\r1 new record(s) created from file: TASKS\n"},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ir());
        fs::remove_all(qv());
        fs::create_directory(ir());
        fs::create_directory(qv());
        write_file(qv() / c.host_name, old_output);
        c.prepare();
        temp_dir other;
        const std::string c_drive = "C=" + root.path.string();
        const std::string d_drive = ";D=" + other.path.string();
        std::vector<environment_change> changes;
        switch (c.drives) {
        case drives_setup::plain: break;
        case drives_setup::c_full: changes = {{"QV_DRIVES", c_drive + ",free=4"}}; break;
        case drives_setup::c_full_hold_on_d:
            changes = {{"QV_DRIVES", c_drive + ",free=4" + d_drive}, {"QV_CURRENT", "D:\\"}};
            break;
        case drives_setup::c_read_only_hold_on_d:
            changes = {{"QV_DRIVES", c_drive + ",ro" + d_drive}, {"QV_CURRENT", "D:\\"}};
            break;
        case drives_setup::current_qv: changes = {{"QV_CURRENT", "C:\\QV"}}; break;
        }

        converter_result result = run(c.input, changes);
        EXPECT_EQ(result.status, c.status) << result.errors;
        EXPECT_TRUE(result.console.ends_with(c.console_tail)) << result.console;
        EXPECT_EQ(output(c.host_name), c.replaced_by.value_or(old_output));
        EXPECT_EQ(names_in(qv()), std::set<std::string>{c.host_name});
        EXPECT_FALSE(hold_left());
        EXPECT_TRUE(fs::is_empty(other.path));
    }
}

// The create-or-truncate of the output refused a directory of its name; so does its
// replacement, before anything is written.
TEST_F(ConverterOutputKept, OutputThatIsADirectoryIsRefusedAsBefore) {
    all_reports();
    fs::create_directory(qv() / "TEMP.WD");
    converter_result result = run(answers("", "", "Y"));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dialogue + "Y\n\nc:\\qv\\TEMP.wd could not be created.\n");
    EXPECT_TRUE(fs::is_directory(qv() / "TEMP.WD"));
    EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
    EXPECT_FALSE(hold_left());
}

// Another program writing in the directory of the hold file or of the output holds its lock the
// whole run: the converter waits for it a short time, then fails as with a file it cannot
// create, the older output kept and no work file left.
TEST_F(ConverterOutputKept, AnotherWriterInTheDirectoryFailsTheRunAsACreate) {
    struct busy_case {
        const char* what;
        fs::path dir;
        std::string console_tail;
    };
    const busy_case cases[] = {
        {"the hold file's", root.path, "\n\nhold.$$$ could not be created.\n"},
        {"the output's", qv(), "\n\nc:\\qv\\TEMP.wd could not be created.\n"},
    };
    all_reports();
    for (const busy_case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " directory locked");
        write_file(qv() / "TEMP.WD", old_output);
        const int other = ::open(c.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        converter_result result = run(answers("", "", "Y"));
        ::close(other);
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(result.console.ends_with(c.console_tail)) << result.console;
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
        EXPECT_FALSE(hold_left());
    }
}

// The program waiting at a missing report's question, its answers from a pipe kept open.
struct waiting_converter {
    pid_t child = -1;
    int in_fd = -1;
    int out_fd = -1;
    std::string console;

    bool start(const std::string& input, const std::string& drives) {
        int in_pipe[2];
        int out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return false;
        child = fork();
        if (child == 0) {
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
            for (int signal_number = 1; signal_number < NSIG; ++signal_number)
                std::signal(signal_number, SIG_DFL);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            setenv("QV_DRIVES", drives.c_str(), 1);
            unsetenv("QV_CURRENT");
            execl(QV_CONVERTER_BIN, QV_CONVERTER_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        in_fd = in_pipe[1];
        out_fd = out_pipe[0];
        return write(in_fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    }

    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!console.ends_with(text)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd waiting{out_fd, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            char chunk[4096];
            ssize_t count = read(out_fd, chunk, sizeof chunk);
            if (count <= 0) return false;
            console.append(chunk, static_cast<std::size_t>(count));
        }
        return true;
    }

    ~waiting_converter() {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (in_fd >= 0) close(in_fd);
        if (out_fd >= 0) close(out_fd);
    }
};

TEST_F(ConverterOutputKept, SignalAtAQuestionKeepsTheOldOutput) {
    report("notes", notes_report);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(signal_number));
        write_file(qv() / "TEMP.WD", old_output);
        waiting_converter converter;
        ASSERT_TRUE(converter.start(answers("", "", "Y"), "C=" + root.path.string()));
        ASSERT_TRUE(converter.wait_for("CONTINUE (Y\\N) [N]: ")) << converter.console;
        // NOTES is converted by now, into the work file.
        ASSERT_TRUE(fs::exists(qv() / work_name));
        kill(converter.child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(converter.child, &status, 0), converter.child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
        fs::remove(root.path / "HOLD.$$$");
    }
}

// The output's directory swapped for a link out of the drive while the program waits: the work
// file a signal removes is the one the program made, in the directory it made it in, never a
// file of that name where the path now leads.
TEST_F(ConverterOutputKept, SignalAfterTheOutputsDirectoryBecameALinkRemovesNothingOutside) {
    report("notes", notes_report);
    write_file(qv() / "TEMP.WD", old_output);
    temp_dir outside;
    write_file(outside.path / work_name, "someone else's");
    waiting_converter converter;
    ASSERT_TRUE(converter.start(answers("", "", "Y"), "C=" + root.path.string()));
    ASSERT_TRUE(converter.wait_for("CONTINUE (Y\\N) [N]: ")) << converter.console;
    ASSERT_TRUE(fs::exists(qv() / work_name));
    const fs::path moved = root.path / "MOVED";
    fs::rename(qv(), moved);
    fs::create_directory_symlink(outside.path, qv());
    kill(converter.child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(converter.child, &status, 0), converter.child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(read_file(outside.path / work_name), "someone else's");
    EXPECT_EQ(names_in(moved), std::set<std::string>{"TEMP.WD"});
    EXPECT_EQ(read_file(moved / "TEMP.WD"), old_output);
}

// A signal at any point of the run, the creation of the hold file and of the work file included,
// with no terminal to guard: the converter runs under strace, which sends it TERM at its n-th
// openat(2) (n = 1, 2, ... until a run is no longer ended by it). Whatever work file exists by
// then goes with the program; the old output stays byte for byte.
const char* strace_path = "/usr/bin/strace";

qv::test::program_result run_terminated_at(const fs::path& root, const fs::path& trace, int n) {
    std::vector<std::string> args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=openat"};
    if (n > 0) {
        args.push_back("-e");
        args.push_back("inject=openat:signal=TERM:when=" + std::to_string(n));
    }
    args.push_back(QV_CONVERTER_BIN);
    // A sanitizer build's leak check cannot run under ptrace.
    return qv::test::run_program_with_args(
        strace_path, args,
        {{"ASAN_OPTIONS", "detect_leaks=0"}, {"QV_DRIVES", "C=" + root.string()}},
        answers("", "", "Y"), "", 30);
}

// How many openat(2) calls the program's first thread has made once it has created `name`.
int openat_calls_until_created(const std::string& trace, const std::string& name) {
    std::istringstream lines(trace);
    std::string line;
    std::string program;
    int calls = 0;
    while (std::getline(lines, line)) {
        std::string pid = line.substr(0, line.find(' '));
        if (program.empty()) program = pid;
        if (pid != program || line.find(" openat(") == std::string::npos) continue;
        ++calls;
        if (line.find("\"" + name + "\", O_RDWR|O_CREAT") != std::string::npos) return calls;
    }
    return 0;
}

TEST_F(ConverterOutputKept, SignalWhileWorkFilesAreCreatedLeavesNone) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    all_reports();
    temp_dir traces;
    const fs::path trace = traces.path / "openat";
    write_file(qv() / "TEMP.WD", old_output);
    qv::test::program_result whole = run_terminated_at(root.path, trace, 0);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ASSERT_EQ(output(), all_windows);
    const std::string calls = read_file(trace).value_or("");
    const int hold_created = openat_calls_until_created(calls, "HOLD.$$$");
    const int work_created = openat_calls_until_created(calls, work_name);
    ASSERT_GT(hold_created, 0) << calls;
    ASSERT_GT(work_created, hold_created) << calls;

    int terminated = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("TERM at openat #" + std::to_string(n) +
                     (n == hold_created   ? ", the hold file's creation"
                      : n == work_created ? ", the work file's creation"
                                          : ""));
        // What an earlier run left would change the calls that follow.
        fs::remove(root.path / "HOLD.$$$");
        fs::remove(qv() / work_name);
        write_file(qv() / "TEMP.WD", old_output);
        qv::test::program_result r = run_terminated_at(root.path, trace, n);
        if (r.signal != SIGTERM) {
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(output(), all_windows) << "a run not ended by the signal wrote the output";
            break;
        }
        ++terminated;
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
        EXPECT_EQ(names_in(root.path), (std::set<std::string>{"IR", "QV"}));
    }
    // Every point from before the hold file to past the work file's creation was met.
    EXPECT_GT(terminated, work_created);
}

// The hold file is made anew for each later report. When that fails, whatever stands at its
// name afterwards is not the run's own (another program may have made its hold file there once
// the name was free): the run ends without removing anything of that name.
TEST_F(ConverterOutputKept, HoldFileThatCouldNotBeMadeAgainIsNotRemovedLater) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    all_reports();
    temp_dir traces;
    const fs::path trace = traces.path / "calls";
    write_file(qv() / "TEMP.WD", old_output);
    const auto run_traced = [&](int fail_at) {
        std::vector<std::string> args = {"-f",           "-qq", "-o",
                                         trace.string(), "-e",  "trace=openat,unlink,unlinkat"};
        if (fail_at > 0) {
            args.push_back("-e");
            args.push_back("inject=openat:error=EMFILE:when=" + std::to_string(fail_at));
        }
        args.push_back(QV_CONVERTER_BIN);
        return qv::test::run_program_with_args(
            strace_path, args,
            {{"ASAN_OPTIONS", "detect_leaks=0"}, {"QV_DRIVES", "C=" + root.path.string()}},
            answers("", "", "Y"), "", 30);
    };
    qv::test::program_result whole = run_traced(0);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    // The openat(2) calls of the first thread until the hold file's second creation.
    std::istringstream lines(read_file(trace).value_or(""));
    std::string line;
    std::string program;
    int calls = 0;
    int creations = 0;
    while (std::getline(lines, line)) {
        const std::string pid = line.substr(0, line.find(' '));
        if (program.empty()) program = pid;
        if (pid != program || line.find(" openat(") == std::string::npos) continue;
        ++calls;
        if (line.find("\"HOLD.$$$\", O_RDWR|O_CREAT") != std::string::npos && ++creations == 2)
            break;
    }
    ASSERT_EQ(creations, 2);

    write_file(qv() / "TEMP.WD", old_output);
    qv::test::program_result failed = run_traced(calls);
    EXPECT_EQ(failed.exit_code, 255) << failed.err;
    EXPECT_EQ(output(), old_output);
    const std::string after = read_file(trace).value_or("");
    const std::size_t refused = after.find("EMFILE");
    ASSERT_NE(refused, std::string::npos) << after;
    EXPECT_EQ(after.find("\"HOLD.$$$\"", after.find('\n', refused)), std::string::npos)
        << after.substr(refused);
}

// Each report is read once: the cut takes the cleaned text straight from the clean, and the hold
// file, created as ever, stays empty.
TEST_F(ConverterOutputKept, HoldFileStaysEmptyWhileReportsAreConverted) {
    report("notes", notes_report + std::string(20000, 'x') + "\n-----\n");
    waiting_converter converter;
    ASSERT_TRUE(converter.start(answers("", "", "Y"), "C=" + root.path.string()));
    ASSERT_TRUE(converter.wait_for("CONTINUE (Y\\N) [N]: ")) << converter.console;
    // NOTES is converted by now, the hold file created before it.
    ASSERT_TRUE(fs::exists(root.path / "HOLD.$$$"));
    EXPECT_EQ(fs::file_size(root.path / "HOLD.$$$"), 0u);
    ASSERT_EQ(write(converter.in_fd, "N", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(converter.child, &status, 0), converter.child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(hold_left());
}

// The output goes to the disk on a thread of its own while the conversion goes on; a write that
// fails there is a failure of the run as one in the program's own steps is. A file-size limit,
// with XFSZ ignored (as a parent may leave it), makes the host refuse the write past the limit on
// a drive that counts no free space: at the first block, in a later block, and only in the last
// bytes, which go out when the run ends.
TEST_F(ConverterOutputKept, WriteRefusedByTheHostKeepsTheOldOutput) {
    large_notes_and_reports();
    converter_result whole = run(answers("", "", "Y"));
    ASSERT_EQ(whole.status, 0) << whole.errors;
    const std::size_t full_size = output().value_or("").size();
    ASSERT_GT(full_size, 3'000'000u);
    const std::string refused = "c:\\qv\\TEMP.wd could not be written.\n";

    struct refused_case {
        const char* name;
        rlim_t limit;
        bool after_every_report; // the failure comes to light only when the run ends
    };
    const refused_case cases[] = {
        {"nothing may be written", 0, false},
        {"the second megabyte refused", 1'500'000, false},
        {"only the last byte refused", full_size - 1, true},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(qv() / "TEMP.WD", old_output);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = c.limit;
        auto old_action = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        converter_result result = run(answers("", "", "Y"));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_action);

        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_TRUE(result.console.ends_with(refused)) << result.console.substr(0, 2000);
        EXPECT_EQ(result.console.find("from file: TASKS") != std::string::npos,
                  c.after_every_report);
        EXPECT_EQ(output(), old_output);
        EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
        EXPECT_FALSE(hold_left());
    }
}

// The file-size limit's SIGXFSZ where it is not ignored: the kernel sends it to the thread whose
// write went past the limit, the one that writes behind the conversion, which never takes it;
// the run ends by it all the same, on the main thread, as the program's own write would end it,
// the old output kept and no work file left. strace shows on which thread it is delivered.
TEST_F(ConverterOutputKept, FileSizeLimitEndsTheRunBySignalOnTheMainThread) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    large_notes_and_reports();
    write_file(qv() / "TEMP.WD", old_output);
    temp_dir traces;
    const fs::path trace = traces.path / "signals";
    // 1.5 MB: the second block the writer hands to the disk goes past it.
    const std::string command =
        "ulimit -f 3000 && exec " + std::string(strace_path) + " -f -qq -o '" + trace.string() +
        "' -e trace=execve,unlink,unlinkat -e signal=SIGXFSZ '" + QV_CONVERTER_BIN + "'";
    auto old_action = std::signal(SIGXFSZ, SIG_DFL);
    qv::test::program_result run = qv::test::run_program_with_args(
        "/bin/sh", {"-c", command},
        {{"ASAN_OPTIONS", "detect_leaks=0"}, {"QV_DRIVES", "C=" + root.path.string()}},
        answers("", "", "Y"), "", 60);
    std::signal(SIGXFSZ, old_action);
    EXPECT_EQ(run.signal, SIGXFSZ) << run.err;
    EXPECT_EQ(output(), old_output);
    EXPECT_EQ(names_in(qv()), std::set<std::string>{"TEMP.WD"});
    EXPECT_FALSE(hold_left());

    const std::string calls = read_file(trace).value_or("");
    std::istringstream lines(calls);
    std::string line;
    // The program's first call is its execve, on the main thread.
    std::string main_thread;
    int delivered = 0;
    while (std::getline(lines, line)) {
        const std::string pid = line.substr(0, line.find(' '));
        if (main_thread.empty()) main_thread = pid;
        if (line.find("--- SIGXFSZ") == std::string::npos) continue;
        ++delivered;
        EXPECT_EQ(pid, main_thread) << calls;
    }
    EXPECT_GT(delivered, 0) << calls;
}

} // namespace
