// Symbolic links on a mounted drive: a link that leads out of the mount does not exist for
// reading and refuses every write; a link that stays inside works as the entry it leads to.
// Every case runs with the kernel's openat2 and with the walk used where it is missing.
#include "host_tree.h"
#include "hostdos/beneath.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// The parameter is the value of beneath.use_openat2: true lets the kernel's openat2 resolve paths,
// false forces the walk. The expectations are the same for both, so a difference between the two
// ways shows as a failure in one of them.
class containment_test : public host_tree_test, public ::testing::WithParamInterface<bool> {
  protected:
    fs::path drive() const { return root / "c"; }
    fs::path outside() const { return root / "outside"; }

    void SetUp() override {
        host_tree_test::SetUp();
        beneath.use_openat2 = GetParam();
        build_tree();
    }

    void TearDown() override {
        // beneath is global and outlives the fixture, so the forced setting must not carry over to
        // later tests.
        beneath_reset();
        host_tree_test::TearDown();
    }

    // C: on root/c, with links out of it to root/outside and links that stay inside.
    void build_tree() {
        // build_tree also runs in the middle of a test, between cases, so open handles and mounts
        // from the last round go first.
        dos_files_reset();
        drives_reset();
        fs::remove_all(drive());
        fs::remove_all(outside());
        fs::remove_all(root / "ro");
        write_host("outside/secret.txt", "secret");
        write_host("outside/SECRET.TXT", "upper secret");
        write_host("ro/FILE.TXT", "read only");
        write_host("c/SUB/REAL.TXT", "real");
        write_host("c/OTHER.TXT", "other");
        write_host("c/SOURCE.TXT", "source");
        const std::string absolute_outside = outside().string();
        // DANGLE.TXT and FRESH.TXT both lead to files that do not exist yet; the first would make
        // its file outside the mount, the second inside, so just the second may be created
        // through. LOOP.TXT leads to itself and never resolves. TORO leads into the directory that
        // is mounted as D:, which still counts as leaving C:.
        const std::pair<const char*, std::string> links[] = {
            {"c/SECRET.TXT", "../outside/secret.txt"},
            {"c/ABS.TXT", absolute_outside + "/secret.txt"},
            {"c/DANGLE.TXT", "../outside/new.txt"},
            {"c/OUT", "../outside"},
            {"c/ABSOUT", absolute_outside},
            {"c/LOOP.TXT", "LOOP.TXT"},
            {"c/SUB/UP.TXT", "../../outside/secret.txt"},
            {"c/TORO", "../ro"},
            {"c/INNER.TXT", "SUB/REAL.TXT"},
            {"c/SUB/BACK.TXT", "../OTHER.TXT"},
            {"c/INDIR", "SUB"},
            {"c/FRESH.TXT", "SUB/FRESH.TXT"},
        };
        for (const auto& [link, target] : links) fs::create_symlink(target, root / link);
        // R: shows the same host directory as C: but read-only, so the links can also be met on a
        // drive that refuses writes.
        mount("C=@/c;D=@/ro,ro;R=@/c,ro");
    }
};

TEST_P(containment_test, a_link_that_leads_out_does_not_exist_and_refuses_every_change) {
    // The bad link stands at the end of the path or in the middle of it, and C:\INDIR\UP.TXT first
    // passes through a link that stays inside.
    const char* paths[] = {
        "C:\\SECRET.TXT",   "C:\\ABS.TXT",        "C:\\DANGLE.TXT",      "C:\\LOOP.TXT",
        "C:\\SUB\\UP.TXT",  "C:\\INDIR\\UP.TXT",  "C:\\OUT\\SECRET.TXT", "C:\\ABSOUT\\secret.txt",
        "C:\\OUT\\NEW.TXT", "C:\\TORO\\FILE.TXT", "R:\\SECRET.TXT",      "R:\\SUB\\UP.TXT",
    };
    using operation = std::function<bool(const std::string&)>;
    // Each operation returns true when it got through, so false is the expected answer throughout.
    // p.substr(0, 2) is the drive, for example C:, so MOVED and SOURCE.TXT lie on the same drive
    // as the path and a rename or replace is not refused merely for crossing drives.
    const std::pair<const char*, operation> operations[] = {
        {"open read", [](const std::string& p) { return dos_open(p, dos_open_mode::read) >= 0; }},
        {"open write", [](const std::string& p) { return dos_open(p, dos_open_mode::write) >= 0; }},
        {"open read_write",
         [](const std::string& p) { return dos_open(p, dos_open_mode::read_write) >= 0; }},
        {"create", [](const std::string& p) { return write_dos(dos_create(p), "leaked"); }},
        {"exists", [](const std::string& p) { return dos_exists(p); }},
        {"replaceable", [](const std::string& p) { return dos_replaceable(p); }},
        {"find", [](const std::string& p) { return !search_all(p, 0x10).empty(); }},
        {"delete", [](const std::string& p) { return dos_delete(p) == 0; }},
        {"rename away",
         [](const std::string& p) { return dos_rename(p, p.substr(0, 2) + "\\MOVED") == 0; }},
        {"rename onto",
         [](const std::string& p) { return dos_rename(p.substr(0, 2) + "\\SOURCE.TXT", p) == 0; }},
        {"replace away",
         [](const std::string& p) { return dos_replace(p, p.substr(0, 2) + "\\MOVED") == 0; }},
        {"replace onto",
         [](const std::string& p) { return dos_replace(p.substr(0, 2) + "\\SOURCE.TXT", p) == 0; }},
        {"make dir", [](const std::string& p) { return dos_make_dir(p + "\\NEW") == 0; }},
    };
    // Taken once for the whole run: since every operation must be refused, the tree needs no
    // rebuilding between them.
    const std::map<std::string, std::string> inside = snapshot_tree(drive());
    const std::map<std::string, std::string> beyond = snapshot_tree(outside());
    const std::map<std::string, std::string> read_only = snapshot_tree(root / "ro");
    for (const char* path : paths) {
        for (const auto& [what, change] : operations) {
            SCOPED_TRACE(std::string(path) + ": " + what);
            EXPECT_FALSE(change(path));
            // Frees a handle that a wrongly accepted open would leave behind, so that one failure
            // does not use up the table and hide later ones.
            dos_files_reset();
        }
    }
    EXPECT_EQ(snapshot_tree(drive()), inside);
    EXPECT_EQ(snapshot_tree(outside()), beyond);
    EXPECT_EQ(snapshot_tree(root / "ro"), read_only);
}

TEST_P(containment_test, a_directory_that_leads_out_cannot_be_entered) {
    for (const char* path : {"C:\\OUT", "C:\\ABSOUT", "C:\\TORO", "R:\\OUT", "C:\\OUT\\."}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(dos_change_dir(path), -1);
        EXPECT_FALSE(set_current_from_text(path));
        EXPECT_TRUE(search_all(std::string(path) + "\\*.*", 0x10).empty());
        EXPECT_FALSE(find_host_path(canonical(path)).has_value());
        EXPECT_FALSE(host_path_for_create(canonical(std::string(path) + "\\NEW.TXT")).has_value());
    }
    std::string dir;
    // Drive 3 is C: here, as dos_get_current_dir counts from 1, while drives.current_drive counts
    // from 0 and has C: as 2. Neither the directory nor the drive may move, not even after R:\OUT.
    ASSERT_EQ(dos_get_current_dir(3, dir), 0);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(drives.current_drive, 2);
}

TEST_P(containment_test, a_search_shows_what_an_open_would_reach) {
    using names = std::vector<std::string>;
    // The outward links, the loop and FRESH.TXT, whose target does not exist yet, are left out.
    // Links that resolve inside are listed under their own names and count as what they lead to:
    // INNER.TXT as a file, INDIR just with attribute 0x10.
    const std::tuple<const char*, int, names> cases[] = {
        {"C:\\*.*", 0, names{"INNER.TXT", "OTHER.TXT", "SOURCE.TXT"}},
        {"C:\\*.*", 0x10, names{"INDIR", "INNER.TXT", "OTHER.TXT", "SOURCE.TXT", "SUB"}},
        {"C:\\SUB\\*.*", 0, names{"BACK.TXT", "REAL.TXT"}},
        {"C:\\INDIR\\*.TXT", 0, names{"BACK.TXT", "REAL.TXT"}},
        {"R:\\*.TXT", 0, names{"INNER.TXT", "OTHER.TXT", "SOURCE.TXT"}},
        {"D:\\*.*", 0, names{"FILE.TXT"}},
    };
    for (const auto& [pattern, attribute, expected] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(search_all(pattern, attribute), expected);
    }
}

TEST_P(containment_test, a_link_that_stays_inside_works_as_its_target) {
    // One action through a link and the host entry where its effect must show. action returns
    // whether the DOS side behaved; host and contents then check the host side on its own.
    struct inside_case {
        const char* what;
        std::function<bool()> action;
        const char* host;     // below root: the entry the action must have reached
        const char* contents; // its contents afterwards, or nullptr when it must be gone
    };
    // Opening for writing overwrites from the start without truncating, so OTH over other leaves
    // OTHer, while create empties the target first.
    const inside_case cases[] = {
        {"read through a file link", [] { return read_dos("C:\\INNER.TXT") == "real"; },
         "c/SUB/REAL.TXT", "real"},
        {"read through a link climbing up", [] { return read_dos("c:\\sub\\back.txt") == "other"; },
         "c/OTHER.TXT", "other"},
        {"read through a directory link", [] { return read_dos("C:\\INDIR\\REAL.TXT") == "real"; },
         "c/SUB/REAL.TXT", "real"},
        {"read on a read-only drive", [] { return read_dos("R:\\INNER.TXT") == "real"; },
         "c/SUB/REAL.TXT", "real"},
        {"exists", [] { return dos_exists("C:\\SUB\\BACK.TXT"); }, "c/OTHER.TXT", "other"},
        {"open for writing",
         [] { return write_dos(dos_open("C:\\SUB\\BACK.TXT", dos_open_mode::write), "OTH"); },
         "c/OTHER.TXT", "OTHer"},
        {"create truncates the target",
         [] { return write_dos(dos_create("C:\\INNER.TXT"), "new"); }, "c/SUB/REAL.TXT", "new"},
        {"create through a dangling link",
         [] { return write_dos(dos_create("C:\\FRESH.TXT"), "fresh"); }, "c/SUB/FRESH.TXT",
         "fresh"},
        {"create in a linked directory",
         [] { return write_dos(dos_create("C:\\INDIR\\MADE.TXT"), "made"); }, "c/SUB/MADE.TXT",
         "made"},
        {"create in a linked current directory",
         [] {
             return dos_change_dir("C:\\INDIR") == 0 && write_dos(dos_create("HERE.TXT"), "here");
         },
         "c/SUB/HERE.TXT", "here"},
        {"current directory set through a link",
         [] { return set_current_from_text("C:\\INDIR") && read_dos("REAL.TXT") == "real"; },
         "c/SUB/REAL.TXT", "real"},
        {"make dir in a linked directory", [] { return dos_make_dir("C:\\INDIR\\NEWDIR") == 0; },
         "c/SUB/NEWDIR", "<dir>"},
        {"rename out of a linked directory",
         [] {
             return dos_rename("C:\\INDIR\\REAL.TXT", "C:\\MOVED.TXT") == 0 &&
                    read_dos("C:\\MOVED.TXT") == "real";
         },
         "c/SUB/REAL.TXT", nullptr},
        {"replace in a linked directory",
         [] { return dos_replace("C:\\SOURCE.TXT", "C:\\INDIR\\REAL.TXT") == 0; }, "c/SUB/REAL.TXT",
         "source"},
        {"replace onto a file link writes its target and keeps the link",
         [this] {
             // The link must survive: replacing BACK.TXT itself by a plain file would read back
             // the same text but leave OTHER.TXT as it was.
             return dos_replace("C:\\SOURCE.TXT", "C:\\SUB\\BACK.TXT") == 0 &&
                    fs::is_symlink(drive() / "SUB" / "BACK.TXT") &&
                    read_dos("C:\\SUB\\BACK.TXT") == "source";
         },
         "c/OTHER.TXT", "source"},
        {"replace onto a dangling link makes its target",
         [this] {
             return dos_replace("C:\\SOURCE.TXT", "C:\\FRESH.TXT") == 0 &&
                    fs::is_symlink(drive() / "FRESH.TXT");
         },
         "c/SUB/FRESH.TXT", "source"},
        {"delete removes the link, not its target",
         [] { return dos_delete("C:\\INNER.TXT") == 0 && !dos_exists("C:\\INNER.TXT"); },
         "c/INNER.TXT", nullptr},
    };
    for (const inside_case& c : cases) {
        SCOPED_TRACE(c.what);
        build_tree();
        const std::map<std::string, std::string> beyond = snapshot_tree(outside());
        EXPECT_TRUE(c.action());
        dos_files_reset();
        std::map<std::string, std::string> after = snapshot_tree(root);
        std::string key = c.host;
        if (c.contents == nullptr) {
            // Looked up with count because after[key] would insert an empty entry; below, that
            // empty text just makes the comparison fail.
            EXPECT_EQ(after.count(key), 0u);
        } else {
            EXPECT_EQ(after[key], c.contents);
        }
        EXPECT_EQ(snapshot_tree(outside()), beyond);
    }
    // The link deleted above left the file it led to.
    EXPECT_EQ(read_host("c/SUB/REAL.TXT"), "real");
    // Both closing checks read the tree left by the last case, so the delete case has to stay
    // last.
    EXPECT_TRUE(fs::is_symlink(drive() / "SUB" / "BACK.TXT"));
}

TEST_P(containment_test, only_names_inside_a_writable_drive_can_be_replaced) {
    // A name can be replaced when it is a file or could become one: NEW.TXT is free and FRESH.TXT
    // leads to a free name inside. SUB is a directory, NOWHERE is missing, R: is read-only and E:
    // is not mounted.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\OTHER.TXT", true},         {"C:\\NEW.TXT", true},         {"C:\\SUB\\BACK.TXT", true},
        {"C:\\FRESH.TXT", true},         {"C:\\INDIR\\REAL.TXT", true}, {"C:\\SUB", false},
        {"C:\\NOWHERE\\NEW.TXT", false}, {"R:\\OTHER.TXT", false},      {"E:\\NEW.TXT", false},
    };
    for (const auto& [path, replaceable] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(dos_replaceable(path), replaceable);
    }
}

// Bool() supplies false and true, so every TEST_P above runs twice; the lambda turns the value
// into the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(kernel_and_walk, containment_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "openat2" : "walk";
                         });

} // namespace
