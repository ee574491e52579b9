// The exit guard in a child process that makes a work file and then ends one way or another: by
// a normal exit, by an ending signal, by a fault, with the hang-up ignored, inside a signal
// hold. Whatever the way, the program ends as it would without the guard, and a work file
// still on record is gone.
#include "exitguard/exit_guard.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

constexpr const char* work_name = "WORK.$$$";

// The work file, created and recorded inside one hold; its slot, or -1.
int make_work_file(const fs::path& dir) {
    qv::exitguard::signal_hold hold;
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::openat(dir_fd, work_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::close(fd);
    return qv::exitguard::record_work_file(dir_fd, work_name);
}

// Runs `ending` in a child that has installed the guard and made its work file; the wait status.
int run_child(const fs::path& dir, const std::function<void(int slot)>& ending,
              bool hang_up_ignored = false) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            std::signal(signal_number, SIG_DFL);
        if (hang_up_ignored) std::signal(SIGHUP, SIG_IGN);
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        qv::exitguard::install_exit_guard();
        const int slot = make_work_file(dir);
        if (slot < 0) ::_exit(100);
        ending(slot);
        ::_exit(101);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct ending_case {
    const char* what;
    std::function<void(int slot)> ending;
    bool hang_up_ignored;
    int exit_status; // or -1 for the signal
    int signal_number;
    bool file_left;
    bool waited = false; // the signal came inside a hold and waited: MADE stands beside
};

TEST(ExitGuard, EveryWayOutRemovesTheWorkFilesStillOnRecord) {
    const ending_case cases[] = {
        {"exit 0", [](int) { std::exit(0); }, false, 0, 0, false},
        {"exit 3", [](int) { std::exit(3); }, false, 3, 0, false},
        {"exit 255", [](int) { std::exit(255); }, false, 255, 0, false},
        {"SIGTERM", [](int) { ::raise(SIGTERM); }, false, -1, SIGTERM, false},
        {"SIGINT", [](int) { ::raise(SIGINT); }, false, -1, SIGINT, false},
        {"SIGHUP", [](int) { ::raise(SIGHUP); }, false, -1, SIGHUP, false},
        {"SIGXFSZ", [](int) { ::raise(SIGXFSZ); }, false, -1, SIGXFSZ, false},
        {"SIGSEGV", [](int) { ::raise(SIGSEGV); }, false, -1, SIGSEGV, false},
        {"SIGABRT from abort", [](int) { std::abort(); }, false, -1, SIGABRT, false},
        // nohup: the hang-up stays ignored, and the end that follows removes the file.
        {"SIGHUP ignored, then exit 129",
         [](int) {
             ::raise(SIGHUP);
             std::exit(129);
         },
         true, 129, 0, false},
        // A signal that comes while the file is made waits until it is on record.
        {"SIGTERM inside the hold of the next file",
         [](int slot) {
             qv::exitguard::release_work_file(slot);
             ::unlink(work_name);
             qv::exitguard::signal_hold hold;
             ::raise(SIGTERM);
             if (make_work_file(fs::current_path()) < 0) ::_exit(102);
             ::close(::open("MADE", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
         },
         false, -1, SIGTERM, false, true},
        {"released, then exit",
         [](int slot) {
             qv::exitguard::release_work_file(slot);
             std::exit(0);
         },
         false, 0, 0, true},
        {"released, then SIGTERM",
         [](int slot) {
             qv::exitguard::release_work_file(slot);
             ::raise(SIGTERM);
         },
         false, -1, SIGTERM, true},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const fs::path kept = fs::current_path();
        fs::current_path(dir.path);
        const int status = run_child(dir.path, c.ending, c.hang_up_ignored);
        fs::current_path(kept);
        if (c.exit_status >= 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        }
        EXPECT_EQ(fs::exists(dir.path / work_name), c.file_left);
        EXPECT_EQ(fs::exists(dir.path / "MADE"), c.waited);
    }
}

extern "C" void report_fault_and_exit(int) {
    ::close(::open("REPORTED", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ::_exit(42);
}

// A fault under a sanitizer or a fuzzer: the guard removes the work file, then the handler that
// was there before (the one that reports where the fault was) still gets the fault.
TEST(ExitGuard, FaultGoesOnToTheHandlerThatWasThereBefore) {
    temp_dir dir;
    const fs::path kept = fs::current_path();
    fs::current_path(dir.path);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            std::signal(signal_number, SIG_DFL);
        std::signal(SIGILL, report_fault_and_exit);
        qv::exitguard::install_exit_guard();
        if (make_work_file(dir.path) < 0) ::_exit(100);
        __builtin_trap();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::current_path(kept);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    EXPECT_TRUE(fs::exists(dir.path / "REPORTED"));
    EXPECT_FALSE(fs::exists(dir.path / work_name));
}

// The same fault sent by another program names no place to report: it ends the program by its
// signal, whatever handler was there.
TEST(ExitGuard, FaultSentByKillEndsTheProgramByItsSignal) {
    temp_dir dir;
    const fs::path kept = fs::current_path();
    fs::current_path(dir.path);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            std::signal(signal_number, SIG_DFL);
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(SIGSEGV, report_fault_and_exit);
        qv::exitguard::install_exit_guard();
        if (make_work_file(dir.path) < 0) ::_exit(100);
        ::kill(::getpid(), SIGSEGV);
        ::_exit(101);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::current_path(kept);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_FALSE(fs::exists(dir.path / "REPORTED"));
    EXPECT_FALSE(fs::exists(dir.path / work_name));
}

// A helper thread takes none of the signals that end the program, save the faults it may raise
// itself; the thread that starts it keeps its own mask.
TEST(ExitGuard, HelperThreadsBlockTheEndingSignals) {
    static sigset_t helper_mask;
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    std::thread helper = qv::exitguard::start_helper_thread(
        [] { ::pthread_sigmask(SIG_BLOCK, nullptr, &helper_mask); });
    helper.join();
    for (int blocked :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGXFSZ, SIGXCPU, SIGUSR1, SIGTSTP}) {
        EXPECT_EQ(sigismember(&helper_mask, blocked), 1) << strsignal(blocked);
    }
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        EXPECT_EQ(sigismember(&helper_mask, fault), 0) << strsignal(fault);
    sigset_t after;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number));
}

// A record needs the directory's descriptor the handler removes by: a dup that failed gives -1,
// which the guard refuses, so that the caller does not make a file no signal would remove.
TEST(ExitGuard, RecordWithoutADirectoryIsRefused) {
    EXPECT_EQ(qv::exitguard::record_work_file(-1, work_name), -1);
    temp_dir dir;
    const int slot = qv::exitguard::record_work_file(
        ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY), work_name);
    EXPECT_GE(slot, 0);
    qv::exitguard::release_work_file(slot);
}

} // namespace
