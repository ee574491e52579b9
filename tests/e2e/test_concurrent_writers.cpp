// Two programs of the kit writing in one directory at once: two converters, two installers
// saving GLOBAL.GA and SCREEN (one hold file name for both), the installer and quorvel-notes.
// Each pair is started together 100 times on a fresh drive, several pairs side by side. Every
// target ends old or new and whole, never another's bytes; a run that says it wrote its file
// did, and one that says it failed left the old file. Under strace each flush waits a little
// first, so that the two rewrites overlap in nearly every run instead of now and then.
#include "run_program.h"
#include "screen_dumps.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const char* strace_path = "/usr/bin/strace";
constexpr int runs = 100;
constexpr int pairs_at_once = 10;

// What a writer of the kit is: the file it rewrites, how it is run on a drive, and whether the
// run says that it wrote the file.
struct writer {
    const char* what;
    std::string target; // below the drive's directory
    std::function<program_result(const fs::path& drive, const fs::path& scratch)> run;
    std::function<bool(const program_result& r, const fs::path& scratch)> says_written;
};

// Under strace where it can trace: each fsync(2) waits 20 ms before it runs, which widens the
// time between a work file's creation and its rename.
bool strace_works() {
    static const bool works =
        ::access(strace_path, X_OK) == 0 &&
        run_program_with_args(strace_path, {"-f", "-qq", "-o", "/dev/null", "/bin/true"}, {})
                .exit_code == 0;
    return works;
}

program_result run_widened(const std::string& program, const std::vector<std::string>& args,
                           std::map<std::string, std::string> env, const std::string& input = "") {
    if (!strace_works()) return run_program_with_args(program, args, env, input);
    std::vector<std::string> traced = {"-f",
                                       "-qq",
                                       "-o",
                                       "/dev/null",
                                       "--seccomp-bpf",
                                       "-e",
                                       "trace=fsync",
                                       "-e",
                                       "inject=fsync:delay_enter=20000",
                                       program};
    traced.insert(traced.end(), args.begin(), args.end());
    // A sanitizer build's leak check cannot run under ptrace.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    return run_program_with_args(strace_path, traced, env, input);
}

std::string dos_text(const std::string& text) {
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    return dos;
}

// IR-TO-QV converting the NOTES report of C:\<ir> into C:\QV\<name>.WD; both converters of a
// pair share C:\ for hold.$$$ and C:\QV for IR-TO-QV.$$$.
writer converter(const char* what, const std::string& ir, const std::string& name) {
    return {what, "QV/" + name + ".WD",
            [ir, name](const fs::path& drive, const fs::path&) {
                write_file(drive / ir / "notes",
                           dos_text("NOTES 12:30 Report\n\nCall " + ir + " back\n----------\n"));
                return run_widened(QV_CONVERTER_BIN, {}, {{"QV_DRIVES", "C=" + drive.string()}},
                                   "\nC:\\" + ir + "\n" + name + "\nY" + "YYY");
            },
            [](const program_result& r, const fs::path&) { return r.exit_code == 0; }};
}

// The installer headless in C:\, the disk's files there; its screen dumps go to the scratch
// directory of the run.
program_result run_installer(const fs::path& drive, const fs::path& scratch,
                             const std::string& keys) {
    return run_widened(QV_INSTALLER_BIN, {},
                       {{"QV_DRIVES", "C=" + drive.string()},
                        {"QV_CURRENT", "C:\\"},
                        {"QV_KEYS", keys},
                        {"QV_SCREEN", (scratch / "screen.txt").string()}});
}

// Whether some screen of the run shows `text`, and none a failure to create or write a file.
bool installer_says(const program_result& r, const fs::path& scratch, const std::string& text) {
    if (r.exit_code != 0) return false;
    bool said = false;
    for (const screen_dump& dump : all_screen_dumps(read_file(scratch / "screen.txt"))) {
        for (const std::string& line : dump.lines) {
            if (line.find("cannot be created") != std::string::npos ||
                line.find("could not be written") != std::string::npos)
                return false;
            if (line.find(text) != std::string::npos) said = true;
        }
    }
    return said;
}

// Key D stores the modem texts in GLOBAL.GA; either way two Esc and X reach the program's end.
writer modem_save() {
    return {"modem set-up", "GLOBAL.GA",
            [](const fs::path& drive, const fs::path& scratch) {
                return run_installer(drive, scratch, "D <dump> <Esc> <Esc> x");
            },
            [](const program_result& r, const fs::path& scratch) {
                return installer_says(r, scratch, "The set-up is finished.");
            }};
}

// Key E, a change and S: the colour set saved as set 9 of SCREEN.
writer colour_save() {
    return {"colour set-up", "SCREEN",
            [](const fs::path& drive, const fs::path& scratch) {
                return run_installer(drive, scratch, "E I S 1 2 <Enter> <dump> <Esc> <Esc> x");
            },
            [](const program_result& r, const fs::path& scratch) {
                return installer_says(r, scratch, "saved as set 9");
            }};
}

writer notes_import() {
    return {"quorvel-notes import", "NOTES.WD",
            [](const fs::path& drive, const fs::path&) {
                write_file(drive / "notes.txt", "first note\n\n\nsecond note\n");
                return run_widened(
                    QV_NOTES_BIN,
                    {"import", "-o", (drive / "NOTES.WD").string(), (drive / "notes.txt").string()},
                    {{"LC_ALL", "C.UTF-8"}});
            },
            [](const program_result& r, const fs::path&) { return r.exit_code == 0; }};
}

// A drive as both writers find it: the disk's files in C:\, C:\QV, and the old targets.
const std::string old_output = "an older file, kept byte for byte";

void prepare_drive(const fs::path& drive, const writer& a, const writer& b) {
    fs::create_directories(drive / "QV");
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), drive / entry.path().filename());
    for (const writer* w : {&a, &b})
        if (!fs::exists(drive / w->target)) write_file(drive / w->target, old_output);
}

struct pair_case {
    const char* name;
    writer a;
    writer b;
};

[[maybe_unused]] void PrintTo(const pair_case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<pair_case>& info) {
    return info.param.name;
}

// What one pair of runs gave.
struct pair_outcome {
    bool a_written = false;
    bool b_written = false;
    std::string a_target;
    std::string b_target;
    std::string a_err;
    std::string b_err;
};

struct ConcurrentWriters : ::testing::TestWithParam<pair_case> {};

TEST_P(ConcurrentWriters, EveryTargetOldOrNewAndEverySuccessTrue) {
    const pair_case& c = GetParam();
    ASSERT_NE(c.a.target, c.b.target);

    // What each writes when it runs alone.
    std::string a_old;
    std::string b_old;
    std::string a_new;
    std::string b_new;
    {
        temp_dir drive;
        temp_dir scratch;
        prepare_drive(drive.path, c.a, c.b);
        a_old = read_file(drive.path / c.a.target);
        b_old = read_file(drive.path / c.b.target);
        const program_result a = c.a.run(drive.path, scratch.path);
        ASSERT_TRUE(c.a.says_written(a, scratch.path)) << a.err;
        fs::remove(scratch.path / "screen.txt");
        const program_result b = c.b.run(drive.path, scratch.path);
        ASSERT_TRUE(c.b.says_written(b, scratch.path)) << b.err;
        a_new = read_file(drive.path / c.a.target);
        b_new = read_file(drive.path / c.b.target);
        ASSERT_NE(a_new, a_old);
        ASSERT_NE(b_new, b_old);
    }

    std::vector<pair_outcome> outcomes(runs);
    for (int first = 0; first < runs; first += pairs_at_once) {
        std::vector<std::thread> threads;
        for (int i = first; i < first + pairs_at_once && i < runs; ++i) {
            threads.emplace_back([&c, &outcome = outcomes[static_cast<std::size_t>(i)]] {
                temp_dir drive;
                temp_dir a_scratch;
                temp_dir b_scratch;
                prepare_drive(drive.path, c.a, c.b);
                std::latch together(2);
                std::thread other([&] {
                    together.arrive_and_wait();
                    const program_result r = c.b.run(drive.path, b_scratch.path);
                    outcome.b_written = c.b.says_written(r, b_scratch.path);
                    outcome.b_err = r.err;
                });
                together.arrive_and_wait();
                const program_result r = c.a.run(drive.path, a_scratch.path);
                outcome.a_written = c.a.says_written(r, a_scratch.path);
                outcome.a_err = r.err;
                other.join();
                outcome.a_target = read_file(drive.path / c.a.target);
                outcome.b_target = read_file(drive.path / c.b.target);
            });
        }
        for (std::thread& t : threads) t.join();
    }

    // What a target holds, in words: a failure names it rather than dump its bytes.
    const auto holds = [&](const std::string& bytes) -> std::string {
        if (bytes == a_old || bytes == b_old) return "an old file";
        if (bytes == a_new) return std::string("what ") + c.a.what + " writes";
        if (bytes == b_new) return std::string("what ") + c.b.what + " writes";
        return std::to_string(bytes.size()) + " bytes of neither";
    };
    int both_written = 0;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        const pair_outcome& o = outcomes[static_cast<std::size_t>(i)];
        EXPECT_TRUE(o.a_target == (o.a_written ? a_new : a_old))
            << c.a.target << " holds " << holds(o.a_target) << ", and " << c.a.what
            << (o.a_written ? " says it wrote it" : " failed") << "; " << o.a_err;
        EXPECT_TRUE(o.b_target == (o.b_written ? b_new : b_old))
            << c.b.target << " holds " << holds(o.b_target) << ", and " << c.b.what
            << (o.b_written ? " says it wrote it" : " failed") << "; " << o.b_err;
        if (o.a_written && o.b_written) ++both_written;
    }
    // The second writer waits for the first instead of failing.
    EXPECT_GT(both_written, 0);
    RecordProperty("runs_both_written", both_written);
}

const pair_case pair_cases[] = {
    {"TwoConverters", converter("IR-TO-QV into A.WD", "IRA", "A"),
     converter("IR-TO-QV into B.WD", "IRB", "B")},
    {"TwoInstallersSavingGlobalGaAndScreen", modem_save(), colour_save()},
    {"InstallerAndNotesTool", modem_save(), notes_import()},
};

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentWriters, ::testing::ValuesIn(pair_cases), case_name);

// Another program holds the directory's lock all the while, its hold file live: the installer
// waits for it a short time, then reports GLOBAL.GA as a file it cannot create, and touches
// neither GLOBAL.GA nor the other program's hold file.
TEST(LockedDirectory, InstallerSaveWaitsThenFailsAsACreate) {
    temp_dir drive;
    temp_dir scratch;
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), drive.path / entry.path().filename());
    write_file(drive.path / "HOLD$$$$", "another program's live hold file");
    const int other = ::open(drive.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const program_result r =
        run_program(QV_INSTALLER_BIN, {{"QV_DRIVES", "C=" + drive.path.string()},
                                       {"QV_CURRENT", "C:\\"},
                                       {"QV_KEYS", "D <dump> <Esc> <Esc> x"},
                                       {"QV_SCREEN", (scratch.path / "screen.txt").string()}});
    ::close(other);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<screen_dump> dumps = all_screen_dumps(read_file(scratch.path / "screen.txt"));
    ASSERT_FALSE(dumps.empty());
    bool refused = false;
    for (const std::string& line : dumps[0].lines)
        refused = refused || line.find("cannot be created") != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_EQ(dumps[0].lines[24].rfind("  (C:\\GLOBAL.GA)", 0), 0u) << dumps[0].lines[24];
    EXPECT_EQ(read_file(drive.path / "GLOBAL.GA"), read_file(disk / "GLOBAL.GA"));
    EXPECT_EQ(read_file(drive.path / "HOLD$$$$"), "another program's live hold file");
}

} // namespace
