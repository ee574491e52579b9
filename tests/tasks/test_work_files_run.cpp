// The hold file of every rewrite, end to end with the installer headless: whatever stands at
// C:\QV\HOLD$$$$ (a link inside or out of the drive, a stale file from a crash) is removed and
// never written through, a replaced settings file keeps its permissions, and a signal during a
// copy leaves no partial hold file.
#include "run_program.h"
#include "setting_block.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;
const char* const hold_name = "HOLD$$$$";
const int ending_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool entry_exists(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

void copy_disk_into(const fs::path& dir) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(disk))
        fs::copy_file(entry.path(), dir / entry.path().filename());
}

// A: a copy of the disk, C: holding \QV and \PRIV\DATA.TXT; root/outside lies beyond both.
struct WorkFileRuns : ::testing::Test {
    temp_dir root{"qv-hold-"};
    fs::path a = root.path / "a";
    fs::path c = root.path / "c";
    fs::path qv = c / "QV";
    fs::path data = c / "PRIV" / "DATA.TXT";
    fs::path outside = root.path / "outside";

    void SetUp() override {
        copy_disk_into(a);
        fs::create_directories(qv);
        write_file(data, "private data");
        write_file(outside / "secret.txt", "secret");
    }

    // The settings tasks run in C:\QV; a copy starts from A:.
    std::map<std::string, std::string> environment(const std::string& keys) const {
        const bool copy = keys.starts_with("b a c");
        return {{"QV_DRIVES", "A=" + a.string() + ";C=" + c.string()},
                {"QV_CURRENT", copy ? "A:\\" : "C:\\QV"},
                {"QV_KEYS", keys}};
    }

    // Starts the installer on its own, so that the test can signal it while it works; with a
    // file-size limit in bytes when `size_limit` is not 0.
    pid_t start(const std::string& keys, rlim_t size_limit = 0) const {
        std::vector<std::string> env_text;
        for (const auto& [name, value] : environment(keys)) env_text.push_back(name + "=" + value);
        env_text.emplace_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& text : env_text) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string path = QV_INSTALLER_BIN;
        std::vector<char*> argv = {path.data(), nullptr};
        pid_t pid = ::fork();
        if (pid == 0) {
            // Whatever the test runner ignores (a pipe's end, say) ends the program as usual.
            for (int signal_number : ending_signals) ::signal(signal_number, SIG_DFL);
            if (size_limit != 0) {
                rlimit limit{size_limit, size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            int null_fd = ::open("/dev/null", O_RDWR);
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            ::execve(path.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    static int wait_end(pid_t pid) {
        int status = 0;
        for (int tenths = 0; tenths < 600; ++tenths) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the installer did not end";
        return status;
    }
};

struct standing_case {
    const char* what;
    std::function<void(const WorkFileRuns&)> set_up; // what stands at C:\QV\HOLD$$$$
};

const standing_case standing_cases[] = {
    {"a link to a file inside the drive",
     [](const WorkFileRuns& r) { fs::create_symlink("../PRIV/DATA.TXT", r.qv / hold_name); }},
    {"a link that leads out of the drive",
     [](const WorkFileRuns& r) {
         fs::create_symlink("../../outside/secret.txt", r.qv / hold_name);
     }},
    {"a stale read-only hold file from a crash",
     [](const WorkFileRuns& r) {
         write_file(r.qv / hold_name, std::string(5000, 'x'));
         ::chmod((r.qv / hold_name).c_str(), 0444);
     }},
};

// Key C then J: GLOBAL.GA and NORM.LA are rewritten through the hold file.
TEST_F(WorkFileRuns, PrinterSetUpNeverWritesThroughWhatStandsAtTheHoldName) {
    for (const standing_case& s : standing_cases) {
        SCOPED_TRACE(s.what);
        fs::remove_all(qv);
        copy_disk_into(qv);
        s.set_up(*this);
        const auto outside_before = snapshot_tree(outside);
        program_result result = run_program(QV_INSTALLER_BIN, environment("C J q x"));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(data), "private data");
        EXPECT_EQ(snapshot_tree(outside), outside_before);
        EXPECT_TRUE(S_ISREG(mode_of(qv / "GLOBAL.GA")));
        EXPECT_EQ(read_file(qv / "GLOBAL.GA"), bytes_of(record_with(j_printer_texts())));
        EXPECT_TRUE(S_ISREG(mode_of(qv / "NORM.LA")));
        EXPECT_EQ(read_file(qv / "NORM.LA"), disk_local_with_layout(disk, 60, 1));
        EXPECT_FALSE(entry_exists(qv / hold_name));
    }
}

// Key B: every file of the disk copied into C:\QV through the hold file.
TEST_F(WorkFileRuns, CopyNeverWritesThroughWhatStandsAtTheHoldName) {
    for (const standing_case& s : standing_cases) {
        SCOPED_TRACE(s.what);
        fs::remove_all(qv);
        fs::create_directories(qv);
        s.set_up(*this);
        const auto outside_before = snapshot_tree(outside);
        // C:\QV holds a file (or a link to one): Y to copy into it all the same.
        program_result result =
            run_program(QV_INSTALLER_BIN, environment("b a c <Space> y <wait:50> q x"));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(data), "private data");
        EXPECT_EQ(snapshot_tree(outside), outside_before);
        for (const auto& entry : fs::directory_iterator(disk)) {
            const fs::path copied = qv / entry.path().filename();
            EXPECT_TRUE(S_ISREG(mode_of(copied))) << copied;
            EXPECT_EQ(read_file(copied), read_file(entry.path())) << copied;
        }
        EXPECT_FALSE(entry_exists(qv / hold_name));
    }
}

// A save gives the new GLOBAL.GA and NORM.LA the permissions of the files they replace; a copy
// gives new files the usual mode under the umask.
TEST_F(WorkFileRuns, SavesKeepThePermissionsOfTheFilesTheyReplace) {
    struct mode_case {
        mode_t global;
        mode_t local;
    };
    for (const mode_case m :
         {mode_case{0600, 0600}, mode_case{0640, 0604}, mode_case{0644, 0622}}) {
        SCOPED_TRACE(std::to_string(m.global) + " " + std::to_string(m.local));
        fs::remove_all(qv);
        copy_disk_into(qv);
        ::chmod((qv / "GLOBAL.GA").c_str(), m.global);
        ::chmod((qv / "NORM.LA").c_str(), m.local);
        program_result result = run_program(QV_INSTALLER_BIN, environment("C J q x"));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(qv / "GLOBAL.GA"), bytes_of(record_with(j_printer_texts())));
        EXPECT_EQ(mode_of(qv / "GLOBAL.GA") & 07777, m.global);
        EXPECT_EQ(mode_of(qv / "NORM.LA") & 07777, m.local);
    }

    fs::remove_all(qv);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    program_result result =
        run_program(QV_INSTALLER_BIN, environment("b a c <Space> <wait:50> q x"));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(mode_of(qv / "GLOBAL.GA") & 07777, 0666 & ~mask);
    EXPECT_EQ(mode_of(qv / "MENU.WD") & 07777, 0666 & ~mask);
}

// A copy whose hold file is written whole and then cannot be synced or take its target's place
// reports 151 and waits for a key; the key script is used up there (exit 3). The hold file is
// gone by then, and so after the program's end. strace makes the host refuse the first sync or
// rename, which no file on a drive can be made to do at will.
TEST_F(WorkFileRuns, ExitWhileAFailedRewriteIsReportedLeavesNoHoldFile) {
    const char* strace_path = "/usr/bin/strace";
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    struct refusal_case {
        const char* what;
        const char* calls;
    };
    const refusal_case cases[] = {
        {"the hold file's sync refused", "fsync,fdatasync"},
        {"the rename over the target refused", "rename,renameat,renameat2"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(qv);
        fs::create_directories(qv);
        temp_dir screens;
        std::map<std::string, std::string> env = environment("b a c <Space> <wait:50>");
        env["QV_SCREEN"] = (screens.path / "screens").string();
        // A sanitizer build's leak check cannot run under ptrace.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        program_result result = run_program_with_args(
            strace_path,
            {"-f", "-qq", "-o", "/dev/null", "-e",
             std::string("inject=") + c.calls + ":error=EIO:when=1", QV_INSTALLER_BIN},
            env);
        EXPECT_EQ(result.exit_code, 3) << result.err;
        EXPECT_NE(read_file(screens.path / "screens").find("could not be written in full"),
                  std::string::npos);
        EXPECT_FALSE(entry_exists(qv / hold_name));
    }
}

// A file-size limit reached while BIG.DAT, the first file, is copied: the installer ends by
// SIGXFSZ, its partial hold file removed first.
TEST_F(WorkFileRuns, FileSizeLimitDuringACopyLeavesNoHoldFile) {
    write_file(a / "BIG.DAT", std::string(4 * 1024 * 1024, 'b'));
    pid_t pid = start("b a c <Space> <wait:50> q x", 1024 * 1024);
    ASSERT_GT(pid, 0);
    int status = wait_end(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_FALSE(entry_exists(qv / hold_name));
    EXPECT_FALSE(entry_exists(qv / "BIG.DAT"));
}

// Each signal that ends the program, sent while a hold file is being written: the program ends
// by it, and the partial hold file is gone.
TEST_F(WorkFileRuns, SignalDuringACopyLeavesNoHoldFile) {
    // Large enough that the copy is still under way when the hold file is first seen.
    {
        write_file(a / "BIG.DAT", "");
        fs::resize_file(a / "BIG.DAT", 1024ull * 1024 * 1024);
    }
    for (int signal_number : ending_signals) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::remove_all(qv);
        pid_t pid = start("b a c <Space> <wait:50> q x");
        ASSERT_GT(pid, 0);
        const fs::path hold = qv / hold_name;
        bool writing = wait_for(
            [&] {
                std::error_code error;
                return fs::file_size(hold, error) > 0 && !error;
            },
            30);
        ::kill(pid, signal_number);
        int status = wait_end(pid);
        ASSERT_TRUE(writing) << "no hold file seen";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_FALSE(entry_exists(hold));
        EXPECT_FALSE(entry_exists(qv / "BIG.DAT"));
    }
}

} // namespace
