// The rules of the one home of a host entry, through the DOS calls that use them: a work file
// created new and exclusively whatever stands at its name, the permissions a replace keeps, a
// directory's names read once while every change to them is still seen, and a work file removed
// by a signal.
#include "hostdos/host_entry.h"

#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool is_regular_entry(const fs::path& path) {
    return S_ISREG(mode_of(path));
}

// Restores the umask a case sets.
struct umask_scope {
    mode_t saved;
    explicit umask_scope(mode_t mask) : saved(::umask(mask)) {}
    ~umask_scope() { ::umask(saved); }
    umask_scope(const umask_scope&) = delete;
    umask_scope& operator=(const umask_scope&) = delete;
};

using host_entry_test = host_tree_test;

struct work_case {
    const char* what;
    std::function<void(const fs::path& c)> set_up; // what stands at C:\QV\HOLD$$$$ beforehand
    bool created;
};

// Every entry but a directory that stands at a work name goes, itself and never what it leads
// to; the work file is then a new empty ordinary file of its own.
TEST_F(host_entry_test, work_file_is_created_new_whatever_stands_at_its_name) {
    const work_case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"a stale hold file from a crash",
         [](const fs::path& c) {
             qv::test::write_file(c / "QV" / "HOLD$$$$", "stale bytes");
             fs::permissions(c / "QV" / "HOLD$$$$", fs::perms::owner_read);
         },
         true},
        {"a link to a file inside the drive",
         [](const fs::path& c) { fs::create_symlink("../PRIV/DATA.TXT", c / "QV" / "HOLD$$$$"); },
         true},
        {"a link to a file outside the drive",
         [](const fs::path& c) {
             fs::create_symlink("../../outside/secret.txt", c / "QV" / "HOLD$$$$");
         },
         true},
        {"an absolute link out",
         [](const fs::path& c) {
             fs::create_symlink(c.parent_path() / "outside" / "secret.txt", c / "QV" / "HOLD$$$$");
         },
         true},
        {"a dangling link inside",
         [](const fs::path& c) { fs::create_symlink("../PRIV/NEW.TXT", c / "QV" / "HOLD$$$$"); },
         true},
        {"a lower-case twin linking to a file inside",
         [](const fs::path& c) { fs::create_symlink("../PRIV/DATA.TXT", c / "QV" / "hold$$$$"); },
         true},
        {"a link that loops",
         [](const fs::path& c) { fs::create_symlink("HOLD$$$$", c / "QV" / "HOLD$$$$"); }, true},
        {"a directory", [](const fs::path& c) { fs::create_directory(c / "QV" / "HOLD$$$$"); },
         false},
    };
    for (const work_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        drives_reset();
        fs::remove_all(root / "c");
        fs::remove_all(root / "outside");
        write_host("c/PRIV/DATA.TXT", "private data");
        write_host("outside/secret.txt", "secret");
        fs::create_directories(root / "c" / "QV");
        c.set_up(root / "c");
        const auto priv = snapshot_tree(root / "c" / "PRIV");
        const auto outside = snapshot_tree(root / "outside");
        mount("C=@/c");

        int handle = dos_create_work("C:\\QV\\HOLD$$$$");
        EXPECT_EQ(handle >= 5, c.created);
        if (handle >= 5) {
            EXPECT_EQ(dos_write(handle, bytes_of("new")), 3);
            EXPECT_EQ(dos_close(handle), 0);
            EXPECT_TRUE(is_regular_entry(root / "c" / "QV" / "HOLD$$$$"));
            EXPECT_EQ(read_host("c/QV/HOLD$$$$"), "new");
            EXPECT_EQ(mode_of(root / "c" / "QV" / "HOLD$$$$") & 0777, 0600u)
                << "private until it replaces a file";
            EXPECT_FALSE(fs::exists(fs::symlink_status(root / "c" / "QV" / "hold$$$$")));
            EXPECT_EQ(read_dos("C:\\QV\\HOLD$$$$"), "new");
        }
        EXPECT_EQ(snapshot_tree(root / "c" / "PRIV"), priv);
        EXPECT_EQ(snapshot_tree(root / "outside"), outside);
    }
}

TEST_F(host_entry_test, work_file_on_a_read_only_drive_changes_nothing) {
    fs::create_directories(root / "c");
    fs::create_symlink("DATA.TXT", root / "c" / "HOLD$$$$");
    write_host("c/DATA.TXT", "data");
    const auto before = snapshot_tree(root / "c");
    mount("C=@/c,ro");
    EXPECT_EQ(dos_create_work("C:\\HOLD$$$$"), -1);
    EXPECT_EQ(snapshot_tree(root / "c"), before);
}

// The bytes of a stale hold file go back to a drive that counts its free space.
TEST_F(host_entry_test, stale_work_file_gives_its_room_back) {
    write_host("c/HOLD$$$$", std::string(1000, 'x'));
    mount("C=@/c,free=1");
    int handle = dos_create_work("C:\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(dos_write(handle, bytes_of(std::string(2024, 'y'))), 2024)
        << "1 KB free, and the 1000 bytes of the stale file";
    EXPECT_EQ(dos_write(handle, bytes_of("z")), 0) << "the drive is full";
    dos_close(handle);
}

struct mode_case {
    const char* what;
    int old_mode; // of the file replaced, or -1 for none
    mode_t umask_bits;
    mode_t expected;
};

// The file that takes a name's place keeps the permissions of the one it replaces; a new one
// gets the usual mode under the umask.
TEST_F(host_entry_test, replace_keeps_the_permissions_of_the_replaced_file) {
    const mode_case cases[] = {
        {"private settings", 0600, 022, 0600},     {"group-readable", 0640, 077, 0640},
        {"world-readable", 0644, 077, 0644},       {"others may not write", 0622, 022, 0622},
        {"executable", 0755, 022, 0755},           {"no old file, umask 022", -1, 022, 0644},
        {"no old file, umask 077", -1, 077, 0600}, {"no old file, umask 027", -1, 027, 0640},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        dos_files_reset();
        drives_reset();
        fs::remove_all(root / "c");
        fs::create_directories(root / "c");
        if (c.old_mode >= 0) {
            write_host("c/GLOBAL.GA", "old");
            ::chmod((root / "c" / "GLOBAL.GA").c_str(), static_cast<mode_t>(c.old_mode));
        }
        mount("C=@/c");
        umask_scope mask(c.umask_bits);
        int handle = dos_create_work("C:\\HOLD$$$$");
        ASSERT_GE(handle, 5);
        ASSERT_EQ(dos_write(handle, bytes_of("new")), 3);
        ASSERT_EQ(dos_close(handle), 0);
        ASSERT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\GLOBAL.GA"), 0);
        EXPECT_EQ(mode_of(root / "c" / "GLOBAL.GA") & 07777, c.expected);
        EXPECT_EQ(read_host("c/GLOBAL.GA"), "new");
        EXPECT_FALSE(fs::exists(root / "c" / "HOLD$$$$"));
    }
}

// The group too, where the user may set it (root may set any).
TEST_F(host_entry_test, replace_keeps_the_group_of_the_replaced_file) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a group the user may give a file";
    const gid_t other_group = 65534;
    write_host("c/GLOBAL.GA", "old");
    ASSERT_EQ(::chown((root / "c" / "GLOBAL.GA").c_str(), static_cast<uid_t>(-1), other_group), 0);
    ::chmod((root / "c" / "GLOBAL.GA").c_str(), 0640);
    mount("C=@/c");
    int handle = dos_create_work("C:\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    dos_close(handle);
    ASSERT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\GLOBAL.GA"), 0);
    struct stat info {};
    ASSERT_EQ(::stat((root / "c" / "GLOBAL.GA").c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, other_group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A link standing at the name being moved would take the target's place and lead the next
// rewrite elsewhere: only an ordinary file moves.
TEST_F(host_entry_test, replace_moves_no_link) {
    write_host("c/PRIV/DATA.TXT", "private data");
    write_host("c/GLOBAL.GA", "settings");
    fs::create_symlink("PRIV/DATA.TXT", root / "c" / "HOLD$$$$");
    const auto before = snapshot_tree(root / "c");
    mount("C=@/c");
    EXPECT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\GLOBAL.GA"), -1);
    EXPECT_EQ(snapshot_tree(root / "c"), before);
}

// A target that is a link inside the drive is replaced where it leads, and its permissions kept.
TEST_F(host_entry_test, replace_through_a_link_keeps_the_mode_of_its_target) {
    write_host("c/PRIV/REAL.GA", "old");
    ::chmod((root / "c" / "PRIV" / "REAL.GA").c_str(), 0600);
    fs::create_symlink("PRIV/REAL.GA", root / "c" / "GLOBAL.GA");
    mount("C=@/c");
    int handle = dos_create_work("C:\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    dos_write(handle, bytes_of("new"));
    dos_close(handle);
    ASSERT_EQ(dos_replace("C:\\HOLD$$$$", "C:\\GLOBAL.GA"), 0);
    EXPECT_TRUE(fs::is_symlink(root / "c" / "GLOBAL.GA"));
    EXPECT_EQ(read_host("c/PRIV/REAL.GA"), "new");
    EXPECT_EQ(mode_of(root / "c" / "PRIV" / "REAL.GA") & 07777, 0600u);
}

// Many names not yet in a large directory: its names are read once, and every change made to
// it meanwhile, by this program or another, is seen by the next look.
TEST_F(host_entry_test, directory_names_are_read_once_and_follow_every_change) {
    for (int i = 0; i < 300; ++i) write_host("c/OLD" + std::to_string(i) + ".TXT", "x");
    mount("C=@/c");
    const std::uint64_t reads_before = host_entries.directory_reads;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "C:\\NEW" + std::to_string(i) + ".TXT";
        ASSERT_FALSE(dos_exists(name)) << name;
        int handle = dos_create_work("C:\\HOLD$$$$");
        ASSERT_GE(handle, 5);
        dos_close(handle);
        ASSERT_EQ(dos_replace("C:\\HOLD$$$$", name), 0) << name;
        ASSERT_TRUE(dos_exists(name)) << name;
    }
    const std::uint64_t reads = host_entries.directory_reads - reads_before;
    // A host with no inotify for this directory reads it at every look, by the same rules.
    if (host_entries.notify_fd >= 0) {
        EXPECT_LE(reads, unwatched_dir_reads + 1) << "300 new names, 1,500 looks";
    }

    struct change_case {
        const char* what;
        std::function<void()> change;
        const char* dos_name;
        std::string reads; // what the DOS name reads afterwards
    };
    const change_case changes[] = {
        {"a lower-case file made by another program",
         [this] { write_host("c/later.txt", "later"); }, "C:\\LATER.TXT", "later"},
        {"a smaller twin beside it", [this] { write_host("c/Later.txt", "Later"); },
         "C:\\LATER.TXT", "Later"},
        {"the smaller twin removed", [this] { fs::remove(root / "c" / "Later.txt"); },
         "C:\\LATER.TXT", "later"},
        {"renamed to an upper-case name",
         [this] { fs::rename(root / "c" / "later.txt", root / "c" / "Moved.Txt"); },
         "C:\\MOVED.TXT", "later"},
        {"gone", [this] { fs::remove(root / "c" / "Moved.Txt"); }, "C:\\MOVED.TXT", "<not opened>"},
    };
    for (const change_case& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(read_dos(c.dos_name), c.reads);
        std::vector<std::string> found = search_all("C:\\*.TXT");
        bool listed =
            std::find(found.begin(), found.end(), std::string(c.dos_name).substr(3)) != found.end();
        EXPECT_EQ(listed, c.reads != "<not opened>");
    }
}

// A short run reads its directories a few times and sets no watch, which would cost it more
// at its exit than the reads; every look still sees what another program changed meanwhile.
TEST_F(host_entry_test, a_directory_read_a_few_times_sets_no_watch) {
    mount("C=@");
    const std::uint64_t first_read = host_entries.directory_reads;
    // Each round reads the names twice: the name missing, then its lower-case spelling found.
    for (unsigned i = 0; i < unwatched_dir_reads / 2; ++i) {
        const std::string name = "new" + std::to_string(i) + ".txt";
        ASSERT_FALSE(dos_exists("C:\\" + name));
        write_host(name, name);
        EXPECT_EQ(read_dos("C:\\" + name), name);
    }
    EXPECT_EQ(host_entries.directory_reads - first_read, unwatched_dir_reads);
    EXPECT_EQ(host_entries.notify_fd, -1) << "no watch after " << unwatched_dir_reads << " reads";
    const std::uint64_t reads_before = host_entries.directory_reads;
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(dos_exists("C:\\MORE" + std::to_string(i)));
    if (host_entries.notify_fd >= 0) {
        EXPECT_LE(host_entries.directory_reads - reads_before, 1u);
    }
}

// Without inotify every look reads the directory, and the rules are the same.
TEST_F(host_entry_test, directory_names_without_watching) {
    write_host("c/temp.wd", "temp");
    mount("C=@/c");
    host_entries.notify_failed = true;
    EXPECT_EQ(read_dos("C:\\TEMP.WD"), "temp");
    write_host("c/Temp.wd", "Temp");
    EXPECT_EQ(read_dos("C:\\TEMP.WD"), "Temp");
}

// Directories on the way to a name are kept open between looks; whatever another program then
// does to one of them, the next look goes where the path leads now, and never out of the drive.
TEST_F(host_entry_test, a_directory_kept_open_follows_what_its_path_leads_to_now) {
    struct path_case {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& out)> change; // dir: c/Dn
        std::string reads;   // what C:\Dn\SUB\A.TXT reads afterwards
        const char* created; // where C:\Dn\SUB\NEW.TXT is then made below c ('#': n), or none
    };
    const path_case cases[] = {
        {"moved out of the drive, a link to it left at its name",
         [](const fs::path& dir, const fs::path& out) {
             fs::rename(dir, out / "D");
             fs::create_directory_symlink(out / "D", dir);
         },
         "<not opened>", nullptr},
        {"moved out of the drive",
         [](const fs::path& dir, const fs::path& out) { fs::rename(dir, out / "D"); },
         "<not opened>", nullptr},
        {"its inner directory moved out of the drive",
         [](const fs::path& dir, const fs::path& out) { fs::rename(dir / "SUB", out / "SUB"); },
         "<not opened>", nullptr},
        {"replaced by another directory",
         [](const fs::path& dir, const fs::path&) {
             fs::rename(dir, dir.parent_path() / (dir.filename().string() + "OLD"));
             fs::create_directories(dir / "SUB");
             std::ofstream(dir / "SUB" / "A.TXT") << "new";
         },
         "new", "D#/SUB/NEW.TXT"},
        {"replaced by a link inside the drive",
         [](const fs::path& dir, const fs::path&) {
             const std::string moved = dir.filename().string() + "E";
             fs::rename(dir, dir.parent_path() / moved);
             fs::create_directory_symlink(moved, dir);
         },
         "old", "D#E/SUB/NEW.TXT"},
        {"renamed to a lower-case twin",
         [](const fs::path& dir, const fs::path&) {
             fs::rename(dir, dir.parent_path() / ("d" + dir.filename().string().substr(1)));
         },
         "old", "d#/SUB/NEW.TXT"},
    };
    int n = 0;
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = std::to_string(n++);
        const std::string name = "D" + number;
        const fs::path out = root / ("out" + name);
        fs::create_directories(out);
        write_host("c/" + name + "/SUB/A.TXT", "old");
        mount("C=@/c");
        const std::string dos_dir = "C:\\" + name + "\\SUB\\";
        ASSERT_EQ(read_dos(dos_dir + "A.TXT"), "old");
        ASSERT_EQ(read_dos(dos_dir + "A.TXT"), "old");
        c.change(root / "c" / name, out);
        EXPECT_EQ(read_dos(dos_dir + "A.TXT"), c.reads);
        // A rewrite: a work file written beside its target, then put in its place.
        const int handle = dos_create_work(dos_dir + "HOLD$$$$");
        EXPECT_EQ(handle >= 0, c.created != nullptr);
        if (handle >= 0) {
            EXPECT_TRUE(write_dos(handle, "made"));
            EXPECT_EQ(dos_replace(dos_dir + "HOLD$$$$", dos_dir + "NEW.TXT"), 0);
            std::string at = std::string("c/") + c.created;
            at.replace(at.find('#'), 1, number);
            EXPECT_EQ(read_host(at), "made") << at;
        }
        for (const auto& entry : fs::recursive_directory_iterator(out))
            EXPECT_NE(entry.path().filename(), "NEW.TXT") << entry.path();
    }
}

// One file as a copy writes it: asked whether the target stands there and may be replaced, then
// a hold file beside it written, synced and renamed over it. Whether the target was written.
bool copy_one(const std::string& dos_dir, const std::string& name, std::string_view bytes) {
    const std::string target = dos_dir + name;
    if (dos_entry_exists(target) || !dos_replaceable(target)) return false;
    const int handle = dos_create_work(dos_dir + "HOLD$$$$");
    if (handle < 0) return false;
    return write_dos(handle, bytes) && dos_replace(dos_dir + "HOLD$$$$", target) == 0;
}

// Another program's view of a directory's lock: its own open of the directory.
bool other_could_lock(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

// A copy of many files keeps its target directory open, its names watched and its lock's
// descriptor between the files; another program that moves or replaces the directory between
// two files is noticed at the next one: it goes where the path leads now, never out of the
// drive, under the lock of the directory it lands in, and the names of the old one are not
// taken for the new one's.
TEST_F(host_entry_test, a_directory_swapped_between_the_files_of_a_copy_is_noticed) {
    struct swap_case {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& out)> change; // dir: c/Qn
        const char* lands; // where the next file is made below c ('#': n), or none
        bool old_files;    // the files copied before are still reached at the path
    };
    const swap_case cases[] = {
        {"moved out of the drive, a link to it left at its name",
         [](const fs::path& dir, const fs::path& out) {
             fs::rename(dir, out / "Q");
             fs::create_directory_symlink(out / "Q", dir);
         },
         nullptr, false},
        {"moved away, nothing in its place",
         [](const fs::path& dir, const fs::path&) {
             fs::rename(dir, dir.parent_path() / (dir.filename().string() + "OLD"));
         },
         nullptr, false},
        {"replaced by another directory",
         [](const fs::path& dir, const fs::path&) {
             fs::rename(dir, dir.parent_path() / (dir.filename().string() + "OLD"));
             fs::create_directory(dir);
         },
         "Q#/NEXT.DAT", false},
        {"replaced by a link inside the drive",
         [](const fs::path& dir, const fs::path&) {
             const std::string moved = dir.filename().string() + "E";
             fs::rename(dir, dir.parent_path() / moved);
             fs::create_directory_symlink(moved, dir);
         },
         "Q#E/NEXT.DAT", true},
    };
    constexpr int files_before = 3 * static_cast<int>(unwatched_dir_reads);
    int n = 0;
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = std::to_string(n++);
        const fs::path out = root / ("out" + number);
        fs::create_directories(out);
        fs::create_directories(root / "c" / ("Q" + number));
        mount("C=@/c");
        const std::string dos_dir = "C:\\Q" + number + "\\";
        for (int i = 0; i < files_before; ++i)
            ASSERT_TRUE(copy_one(dos_dir, "F" + std::to_string(i) + ".DAT", "before")) << i;
        ASSERT_TRUE(dos_entry_exists(dos_dir + "F0.DAT"));

        c.change(root / "c" / ("Q" + number), out);
        EXPECT_EQ(dos_entry_exists(dos_dir + "F0.DAT"), c.old_files);
        const int handle = dos_create_work(dos_dir + "HOLD$$$$");
        ASSERT_EQ(handle >= 0, c.lands != nullptr);
        if (handle >= 0) {
            std::string lands = c.lands;
            lands.replace(lands.find('#'), 1, number);
            const fs::path new_dir = (root / "c" / lands).parent_path();
            EXPECT_FALSE(other_could_lock(new_dir)) << "the lock is the directory's it lands in";
            EXPECT_TRUE(write_dos(handle, "next"));
            EXPECT_EQ(dos_replace(dos_dir + "HOLD$$$$", dos_dir + "NEXT.DAT"), 0);
            EXPECT_EQ(read_host("c/" + lands), "next");
            EXPECT_TRUE(other_could_lock(new_dir));
        }
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            EXPECT_NE(entry.path().filename(), "NEXT.DAT") << entry.path();
            EXPECT_NE(entry.path().filename(), "HOLD$$$$") << entry.path();
        }
    }
}

// The looks of one call share their checks, but a change the call makes itself is seen by its
// next look, and a change another program made meanwhile by the next call.
TEST_F(host_entry_test, a_call_sees_its_own_changes_and_the_next_call_every_other) {
    fs::create_directories(root / "c" / "QV");
    mount("C=@/c");
    // Enough looks for names that are not there that the directory's names are watched, and
    // answer a look alone.
    for (unsigned i = 0; i <= unwatched_dir_reads; ++i)
        ASSERT_FALSE(dos_exists("C:\\QV\\NONE" + std::to_string(i)));
    const dos_path made = canonical("C:\\QV\\MADE");
    const dos_path other = canonical("C:\\QV\\OTHER");
    {
        const host_call call;
        std::optional<host_place> place = find_host_place(made);
        ASSERT_TRUE(place.has_value());
        ASSERT_FALSE(place->listed);
        ASSERT_TRUE(make_dir_place(*place));
        place = find_host_place(made);
        ASSERT_TRUE(place.has_value());
        EXPECT_TRUE(place->listed) << "made by the call itself";
        EXPECT_EQ(kind_of(*place), host_kind::directory);
        write_host("c/QV/OTHER", "another program's");
    }
    const host_call call;
    std::optional<host_place> place = find_host_place(other);
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(place->listed) << "made by another program during the call before";
}

// What the end of the program does: the work file still being written goes;
// one that took its target's place, or was removed, is nothing of its own any more.
TEST_F(host_entry_test, program_end_removes_the_work_file_being_written) {
    write_host("c/QV/GLOBAL.GA", "settings");
    mount("C=@/c");
    int handle = dos_create_work("C:\\QV\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    dos_write(handle, bytes_of("partial"));
    dos_remove_work_files();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "c" / "QV" / "HOLD$$$$")));
    dos_close(handle);

    handle = dos_create_work("C:\\QV\\HOLD$$$$");
    ASSERT_GE(handle, 5);
    dos_write(handle, bytes_of("whole"));
    dos_close(handle);
    ASSERT_EQ(dos_replace("C:\\QV\\HOLD$$$$", "C:\\QV\\GLOBAL.GA"), 0);
    // Another program's file under the work name after the replace stays too.
    write_host("c/QV/HOLD$$$$", "someone else's");
    dos_remove_work_files();
    EXPECT_EQ(read_host("c/QV/GLOBAL.GA"), "whole");
    EXPECT_EQ(read_host("c/QV/HOLD$$$$"), "someone else's");
}

} // namespace
