// One writer at a time in a directory: the lock a rewrite holds from its work file's creation to
// the rename, seen from outside as another program sees it (a descriptor of the directory of its
// own, whose flock(2) conflicts with the program's); the check that the work name still holds
// the file written; and the rule that decides whether a file can be replaced at all.
#include "hostdos/rewrite_lock.h"

#include "exitguard/exit_guard.h"
#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// Another program's view of a directory: its own open of it, locked or not.
struct other_program {
    int fd = -1;
    explicit other_program(const fs::path& dir)
        : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~other_program() {
        if (fd >= 0) ::close(fd);
    }
    other_program(const other_program&) = delete;
    other_program& operator=(const other_program&) = delete;

    // Whether it could take the directory's lock now; it gives it back at once.
    bool could_lock() const {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        ::flock(fd, LOCK_UN);
        return true;
    }
    bool lock() const { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
};

int open_dir(const fs::path& dir) {
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

using rewrite_lock_test = host_tree_test;

TEST_F(rewrite_lock_test, lock_is_held_against_every_other_program_until_released) {
    fs::create_directories(root / "c");
    const other_program other(root / "c");
    const int dir = open_dir(root / "c");
    ASSERT_GE(dir, 0);
    {
        rewrite_lock lock;
        ASSERT_EQ(take_rewrite_lock(dir, lock), lock_result::taken);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(other.could_lock());
        // A second rewrite of the same program in the same directory shares it.
        rewrite_lock second;
        ASSERT_EQ(take_rewrite_lock(dir, second), lock_result::taken);
        lock.release();
        EXPECT_FALSE(other.could_lock()) << "the second rewrite still holds it";
    }
    EXPECT_TRUE(other.could_lock());
    // Given up, the lock's descriptor is kept for the directory's next rewrite, unlocked.
    rewrite_lock again;
    ASSERT_EQ(take_rewrite_lock(dir, again), lock_result::taken);
    EXPECT_FALSE(other.could_lock());
    again.release();
    EXPECT_TRUE(other.could_lock());
    ::close(dir);
}

// Another program holding the lock the whole wait: the lock is not had, and a work file is not
// made, nor anything removed at its name, which is the other program's live file.
TEST_F(rewrite_lock_test, second_writer_gives_up_after_the_wait) {
    write_host("c/HOLD$$$$", "another program's live hold file");
    mount("C=@/c");
    const other_program other(root / "c");
    ASSERT_TRUE(other.lock());

    const int dir = open_dir(root / "c");
    rewrite_lock lock;
    EXPECT_EQ(take_rewrite_lock(dir, lock), lock_result::busy);
    EXPECT_FALSE(lock.held());
    ::close(dir);

    EXPECT_EQ(dos_create_work("C:\\HOLD$$$$"), -1);
    EXPECT_EQ(read_host("c/HOLD$$$$"), "another program's live hold file");
}

// Whether the thread `tid` of this process is asleep in clock_nanosleep(2) or nanosleep(2): the
// wait for a lock between two of its tries.
bool sleeping(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// Runs `call` while `other` holds the lock; once this thread is seen waiting for it, `change`
// runs on a helper thread and the other program lets go. False when `call` returned without
// having waited.
template <typename Change, typename Call>
bool change_while_waiting(std::unique_ptr<other_program>& other, Change change, Call call) {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::atomic<bool> returned = false;
    bool changed = false;
    std::thread meanwhile([&] {
        while (!sleeping(self) && !returned) ::sched_yield();
        if (returned) return;
        change();
        changed = true;
        other.reset();
    });
    call();
    returned = true;
    meanwhile.join();
    other.reset();
    return changed;
}

// Another program holds the lock while this one waits for it, and meanwhile moves the directory
// out of the drive or puts another directory in its place: once the lock is had, the work file
// goes where its path leads now, under the lock of that directory, or is not made at all.
TEST_F(rewrite_lock_test, directory_changed_during_the_wait_is_looked_at_again) {
    struct change_case {
        const char* name;
        const char* moved_to; // where QV goes meanwhile, below root
        bool new_dir;         // another QV made in its place
    };
    const change_case cases[] = {
        {"moved out of the drive", "elsewhere/QV", false},
        {"replaced by another directory", "c/OLD", true},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        dos_files_reset();
        drives_reset();
        fs::remove_all(root / "c");
        fs::remove_all(root / "elsewhere");
        fs::create_directories(root / "elsewhere");
        write_host("c/QV/GLOBAL.GA", "old");
        mount("C=@/c");
        auto other = std::make_unique<other_program>(root / "c" / "QV");
        ASSERT_TRUE(other->lock());
        int handle = -1;
        const bool changed = change_while_waiting(
            other,
            [&] {
                fs::rename(root / "c" / "QV", root / c.moved_to);
                if (c.new_dir) fs::create_directory(root / "c" / "QV");
            },
            [&] { handle = dos_create_work("C:\\QV\\HOLD$$$$"); });
        ASSERT_TRUE(changed) << "the lock was not waited for";
        EXPECT_FALSE(fs::exists(root / c.moved_to / "HOLD$$$$")) << "made where QV was";
        if (!c.new_dir) {
            EXPECT_EQ(handle, -1);
            continue;
        }
        ASSERT_GE(handle, 5);
        EXPECT_TRUE(fs::exists(root / "c" / "QV" / "HOLD$$$$"));
        EXPECT_FALSE(other_program(root / "c" / "QV").could_lock())
            << "the directory written is the one locked";
        EXPECT_TRUE(other_program(root / c.moved_to).could_lock());
        ASSERT_TRUE(write_dos(handle, "new"));
        ASSERT_EQ(dos_replace("C:\\QV\\HOLD$$$$", "C:\\QV\\GLOBAL.GA"), 0);
        EXPECT_EQ(read_host("c/QV/GLOBAL.GA"), "new");
        EXPECT_EQ(read_host(fs::path(c.moved_to) / "GLOBAL.GA"), "old");
    }
}

// A file no rewrite made is renamed under its directory's lock too: a target another program
// made read-only while this one waited for the lock is looked at as it stands once the lock is
// had, and kept.
TEST_F(rewrite_lock_test, target_made_during_the_wait_is_looked_at_under_the_lock) {
    write_host("c/NEW.TMP", "this program's");
    mount("C=@/c");
    auto other = std::make_unique<other_program>(root / "c");
    ASSERT_TRUE(other->lock());
    int result = 0;
    const bool changed = change_while_waiting(
        other,
        [&] {
            write_host("c/T.TXT", "another program's");
            fs::permissions(root / "c" / "T.TXT", fs::perms::owner_read);
        },
        [&] { result = dos_replace("C:\\NEW.TMP", "C:\\T.TXT"); });
    ASSERT_TRUE(changed) << "the lock was not waited for";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_host("c/T.TXT"), "another program's");
    EXPECT_EQ(read_host("c/NEW.TMP"), "this program's");
}

// From the work file's creation to its rename, or to its removal, and no longer.
TEST_F(rewrite_lock_test, work_file_holds_the_lock_from_creation_to_rename_or_removal) {
    write_host("c/QV/GLOBAL.GA", "old");
    mount("C=@/c");
    const other_program other(root / "c" / "QV");
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        const int handle = dos_create_work("C:\\QV\\HOLD$$$$");
        ASSERT_GE(handle, 5);
        EXPECT_FALSE(other.could_lock());
        ASSERT_TRUE(write_dos(handle, "new"));
        EXPECT_FALSE(other.could_lock()) << "closed, the work file is still to be renamed";
        if (renamed) {
            ASSERT_EQ(dos_replace("C:\\QV\\HOLD$$$$", "C:\\QV\\GLOBAL.GA"), 0);
        } else {
            ASSERT_EQ(dos_delete("C:\\QV\\HOLD$$$$"), 0);
        }
        EXPECT_TRUE(other.could_lock());
    }
    EXPECT_EQ(read_host("c/QV/GLOBAL.GA"), "new");
    EXPECT_FALSE(fs::exists(root / "c" / "QV" / "HOLD$$$$"));
}

// A program that takes no lock put its own file at the work name: the rename refuses it (the
// target keeps its bytes), and the removal that follows leaves it to its owner.
TEST_F(rewrite_lock_test, work_name_holding_another_file_is_neither_renamed_nor_removed) {
    write_host("c/GLOBAL.GA", "old");
    mount("C=@/c");
    const int handle = dos_create_work("C:\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    ASSERT_TRUE(write_dos(handle, "written by this program"));
    write_host("c/OTHER", "another program's");
    fs::rename(root / "c" / "OTHER", root / "c" / "HOLD$$$$");

    EXPECT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\GLOBAL.GA"), dos_replace_not_written);
    EXPECT_EQ(read_host("c/GLOBAL.GA"), "old");
    EXPECT_EQ(dos_delete("C:\\HOLD$$$$"), -1);
    EXPECT_EQ(read_host("c/HOLD$$$$"), "another program's");
    EXPECT_TRUE(other_program(root / "c").could_lock()) << "the rewrite is over";
}

// Can this be replaced? A free name or a file the user may write; never a directory, nor a
// file without its owner's write bit (DOS's read-only attribute), whoever runs the program.
TEST_F(rewrite_lock_test, read_only_files_and_directories_are_not_replaced) {
    struct replace_case {
        const char* what;
        int mode; // of the file at C:\TARGET; -1 none, -2 a directory there
        bool replaceable;
    };
    const replace_case cases[] = {
        {"no file", -1, true},           {"an ordinary file", 0644, true},
        {"write-only", 0200, true},      {"owner may write, others not", 0600, true},
        {"read-only", 0444, false},      {"read-only, executable", 0555, false},
        {"no permissions", 0000, false}, {"group and others only", 0066, false},
        {"a directory", -2, false},
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        fs::remove_all(root / "c");
        fs::create_directories(root / "c");
        const fs::path target = root / "c" / "TARGET";
        if (c.mode == -2) fs::create_directories(target / "INSIDE");
        if (c.mode >= 0) {
            write_host("c/TARGET", "old");
            ::chmod(target.c_str(), static_cast<mode_t>(c.mode));
        }
        mount("C=@/c");
        EXPECT_EQ(dos_replaceable("C:\\TARGET"), c.replaceable);

        const int handle = dos_create_work("C:\\HOLD$$$$");
        ASSERT_GE(handle, 5);
        ASSERT_TRUE(write_dos(handle, "new"));
        const int replaced = dos_replace("C:\\HOLD$$$$", "C:\\TARGET");
        EXPECT_EQ(replaced == 0, c.replaceable);
        if (replaced != 0) dos_delete("C:\\HOLD$$$$");
        if (c.mode >= 0) {
            ::chmod(target.c_str(), 0600);
            EXPECT_EQ(read_host("c/TARGET"), c.replaceable ? "new" : "old");
        }
        if (c.mode == -2) {
            EXPECT_TRUE(fs::is_directory(target / "INSIDE"));
        }
        EXPECT_FALSE(fs::exists(root / "c" / "HOLD$$$$"));
    }
}

// A work file is made only when the exit guard can remove it: with the descriptors running out
// (every limit from none left to several), the create either fails and leaves nothing, or the
// file it made is gone after a SIGTERM. A child process has the limit, the guard and the file.
TEST_F(rewrite_lock_test, work_file_made_with_few_descriptors_left_is_removed_at_a_signal) {
    write_host("c/GLOBAL.GA", "old");
    mount("C=@/c");
    int made = 0;
    for (int spare = 0; spare <= 8; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors left");
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGTERM, SIG_DFL);
            qv::exitguard::install_exit_guard();
            const int lowest_free = ::dup(0);
            ::close(lowest_free);
            const rlimit limit{static_cast<rlim_t>(lowest_free + spare),
                               static_cast<rlim_t>(lowest_free + spare)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            if (dos_create_work("C:\\HOLD$$$$") < 0) ::_exit(1);
            ::raise(SIGTERM);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == 1;
        EXPECT_TRUE(refused || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
        if (!refused) ++made;
        EXPECT_FALSE(fs::exists(root / "c" / "HOLD$$$$"));
        EXPECT_EQ(read_host("c/GLOBAL.GA"), "old");
        fs::remove(root / "c" / "HOLD$$$$");
    }
    EXPECT_GT(made, 0) << "no limit let the work file be made";
}

} // namespace
