/*
 * Checks how a drive list such as "C=dir,free=100;A=dir,ro" fills the global table `drives`, and
 * how DOS paths are then resolved to host files through it. Tests build host directories first and
 * mount them afterwards, because an entry naming a missing directory is refused. The first group
 * of tests covers accepted lists, refused lists and the choice of the current drive. The second
 * mounts one small tree as C: and turns DOS paths into host paths, for lookup and for creation.
 */
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"

#include "host_tree.h"
#include "hostdos/dos_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// Drive numbers count from A = 0 and index `drives.drives` directly, so C is 2 and D is 3.
constexpr int drive_a = 0;
constexpr int drive_c = 2;
constexpr int drive_d = 3;

using mount_drives_test = host_tree_test;

TEST_F(mount_drives_test, mounts_letters_with_their_options) {
    fs::create_directories(root / "disk");
    fs::create_directories(root / "dos");
    // The lower-case letter and the trailing ';' are both part of the check: neither makes the
    // list malformed.
    mount("A=@/disk,ro;c=@/dos,free=100;");
    EXPECT_TRUE(drive_ready(drive_a));
    EXPECT_TRUE(drive_ready(drive_c));
    // Drive 1 is B, which the list does not name, so it must stay unmounted between its two
    // mounted neighbours.
    EXPECT_FALSE(drive_ready(1));
    const drive_mount& a = drives.drives[drive_a];
    const drive_mount& c = drives.drives[drive_c];
    EXPECT_TRUE(a.read_only);
    EXPECT_FALSE(a.limited);
    EXPECT_FALSE(c.read_only);
    EXPECT_TRUE(c.limited);
    // free=K counts kilobytes while the table holds bytes: free=100 becomes 102400.
    EXPECT_EQ(c.free_bytes, 100u * 1024u);
    EXPECT_TRUE(fs::equivalent(a.host_dir, root / "disk"));
    EXPECT_TRUE(fs::equivalent(c.host_dir, root / "dos"));
}

TEST_F(mount_drives_test, relative_directories_start_at_the_working_directory) {
    fs::create_directories(root / "work" / "dos");
    fs::path before = fs::current_path();
    fs::current_path(root / "work");
    std::string bad_token;
    bool mounted = mount_drives("C=dos", bad_token);
    // The working directory belongs to the whole process. It is restored before the ASSERT, since
    // a failed ASSERT leaves the test at once and later tests would run inside "work".
    fs::current_path(before);
    ASSERT_TRUE(mounted) << bad_token;
    // The stored path has to be absolute, as the working directory has already changed back and a
    // relative "dos" would now point elsewhere.
    EXPECT_TRUE(drives.drives[drive_c].host_dir.is_absolute());
    EXPECT_TRUE(fs::equivalent(drives.drives[drive_c].host_dir, root / "work" / "dos"));
}

TEST_F(mount_drives_test, refuses_a_malformed_entry_and_mounts_nothing) {
    fs::create_directories(root / "dos");
    write_host("plain", "x");
    // The faults range from the letter to the last option. Options are case-sensitive, unlike
    // drive letters, so "RO" is refused, and "free=1,x" shows that a good option does not hide a
    // bad one after it.
    const char* bad_entries[] = {
        "C",           "CC=@/dos",      "1=@/dos",          "=@/dos",           "C=",
        "C=@/dos,rw",  "C=@/dos,free=", "C=@/dos,free=12x", "C=@/dos,ro,",      "C=@/dos,free=-1",
        "C=@/missing", "C=@/plain",     "C=@/dos,RO",       "C=@/dos,free=1,x",
    };
    for (const char* entry : bad_entries) {
        std::string text = at_root(entry);
        SCOPED_TRACE(text);
        // D is mounted beforehand so that the loop over all 26 letters also proves that a refused
        // list drops earlier mounts.
        mount("D=@/dos");
        std::string bad_token;
        // The A entry is valid and comes first, so this also catches a mount that keeps the good
        // entries read before the bad one.
        EXPECT_FALSE(mount_drives("A=" + root.string() + ";" + text, bad_token));
        EXPECT_EQ(bad_token, text);
        for (int drive = 0; drive < 26; ++drive) EXPECT_FALSE(drive_ready(drive));
    }
}

TEST_F(mount_drives_test, refuses_a_letter_mounted_twice) {
    fs::create_directories(root / "dos");
    std::string bad_token;
    // Letters are compared without regard to case, so "c" repeats "C", and the second entry is the
    // one reported.
    EXPECT_FALSE(mount_drives(at_root("C=@;c=@/dos"), bad_token));
    EXPECT_EQ(bad_token, at_root("c=@/dos"));
}

// Each refusal names the entry at fault, whole however long, and its cause; a list that names
// no drive is refused too, and nothing stays mounted after any of them.
TEST_F(mount_drives_test, refusals_name_the_entry_and_its_cause) {
    fs::create_directories(root / "dos");
    write_host("plain", "x");
    const std::string long_dir = "@/" + std::string(60, 'd') + "/missing";
    struct refusal_case {
        const char* name;
        std::string list;  // "@" stands for the root
        std::string entry; // the entry named, "@" for the root
        std::string cause;
    };
    // Some rows fix which fault is reported first: "C=@/plain,part=5" names the bad partition,
    // though the file is also too small for an image. A trailing ',' counts as an empty option,
    // while ";;" holds no entry at all and so gives an empty entry name.
    const refusal_case cases[] = {
        {"missing directory", "A=@/dos;C=@/missing", "C=@/missing", "no such directory"},
        {"missing directory at the end of a long path", "C=" + long_dir, "C=" + long_dir,
         "no such directory"},
        {"file that is no disk image", "C=@/plain", "C=@/plain", "too small for a disk image"},
        {"partition of a directory", "C=@/dos,part=1", "C=@/dos,part=1",
         "part=N is for disk images"},
        {"bad partition", "C=@/plain,part=5", "C=@/plain,part=5",
         "bad partition \"part=5\" (part=N, N from 1 to 4)"},
        {"letter twice", "C=@/dos;A=@;c=@", "c=@", "drive C: given twice"},
        {"unknown option", "C=@/dos,RO", "C=@/dos,RO",
         "unknown option \"RO\" (the options are ro, free=K and part=N)"},
        {"empty option", "C=@/dos,ro,", "C=@/dos,ro,",
         "an empty option (the options are ro, free=K and part=N)"},
        {"bad free space", "C=@/dos,free=12x", "C=@/dos,free=12x",
         "bad free space \"free=12x\" (free=K, K kilobytes)"},
        {"no letter", "@/dos", "@/dos", "not LETTER=directory"},
        {"bad letter", "1=@/dos", "1=@/dos", "the drive letter is not one of A to Z"},
        {"no directory", "C=", "C=", "no directory given"},
        {"empty list", "", "", "no drive given (LETTER=directory, joined by ';')"},
        {"separators only", ";;", "", "no drive given (LETTER=directory, joined by ';')"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        mount("D=@/dos");
        // A new refusal for each case, so that text left from the case before cannot satisfy the
        // checks.
        mount_refusal refusal;
        EXPECT_FALSE(mount_drives(at_root(c.list), refusal));
        EXPECT_EQ(refusal.entry, at_root(c.entry));
        EXPECT_EQ(refusal.cause, c.cause);
        EXPECT_EQ(describe_mount_refusal(refusal),
                  c.entry.empty() ? "QV_DRIVES: " + c.cause
                                  : "QV_DRIVES: \"" + at_root(c.entry) + "\": " + c.cause);
        for (int drive = 0; drive < 26; ++drive) EXPECT_FALSE(drive_ready(drive));
    }
    // Control characters in an entry are shown as '?', never sent to the terminal.
    EXPECT_EQ(describe_mount_refusal({"C=a\nb\x1b", "no such directory"}),
              "QV_DRIVES: \"C=a?b?\": no such directory");
}

TEST_F(mount_drives_test, set_current_from_text) {
    fs::create_directories(root / "Qv" / "sub");
    write_host("file.txt", "x");
    mount("C=@;A=@/Qv");
    struct current_case {
        const char* text;
        bool accepted;
        int drive;
        const char* dir;
    };
    // An accepted directory is kept in upper case without drive or leading backslash, and '/'
    // separates like '\': "c:/qv/SUB" gives "QV\SUB". In refused rows the drive and directory are
    // placeholders that are not compared.
    const current_case cases[] = {
        {"C:\\QV", true, drive_c, "QV"}, {"c:/qv/SUB", true, drive_c, "QV\\SUB"},
        {"A:\\", true, drive_a, ""},     {"C:", true, drive_c, ""},
        {"C:\\MISSING", false, 0, ""},   {"C:\\FILE.TXT", false, 0, ""},
        {"D:\\", false, 0, ""},          {"QV", false, 0, ""},
        {"C:\\Q*", false, 0, ""},        {"", false, 0, ""},
    };
    for (const current_case& c : cases) {
        SCOPED_TRACE(c.text);
        // D is not mounted here, so no accepted text can select it; finding it still current
        // proves that a refusal changed nothing.
        drives.current_drive = drive_d;
        // Cleared for each row, so that a directory set by an earlier row cannot carry over into
        // "C:", which names none.
        drives.current_dirs = {};
        EXPECT_EQ(set_current_from_text(c.text), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(drives.current_drive, drive_d);
            continue;
        }
        EXPECT_EQ(drives.current_drive, c.drive);
        EXPECT_EQ(drives.current_dirs[static_cast<std::size_t>(c.drive)], c.dir);
    }
}

class host_lookup_test : public host_tree_test {
  protected:
    void SetUp() override {
        host_tree_test::SetUp();
        write_host("ReadMe.Txt", "readme");
        write_host("notes", "notes");
        write_host("Sub/Inner.Wd", "inner");
        write_host("longfilename.txt", "long");
        write_host(".hidden", "hidden");
        mount("C=@");
    }

    // Lookups take the canonical form of the text, and an empty result means that the host has no
    // such entry.
    std::optional<fs::path> lookup(std::string_view text) {
        return find_host_path(canonical(text));
    }
};

TEST_F(host_lookup_test, matches_names_without_regard_to_case) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\README.TXT", "ReadMe.Txt"},
        {"c:\\readme.txt", "ReadMe.Txt"},
        {"C:\\NOTES", "notes"},
        {"C:\\sub\\INNER.WD", "Sub/Inner.Wd"},
        {"C:\\SUB\\..\\SUB\\inner.wd", "Sub/Inner.Wd"},
        {"C:\\SUB", "Sub"},
        {"C:\\Sub\\\\Inner.wd", "Sub/Inner.Wd"},
    };
    for (const auto& [text, host] : cases) {
        SCOPED_TRACE(text);
        std::optional<fs::path> found = lookup(text);
        ASSERT_TRUE(found.has_value());
        // The paths are compared as text, so the result must carry the host's own spelling and not
        // the one typed.
        EXPECT_EQ(*found, root / host);
    }
    EXPECT_EQ(lookup("C:\\"), root);
}

TEST_F(host_lookup_test, names_that_are_not_83_do_not_exist) {
    // "LONGFILENAME.TXT" is cut to "LONGFILE.TXT", which the host does not hold.
    EXPECT_FALSE(lookup("C:\\longfilename.txt").has_value());
    EXPECT_FALSE(lookup("C:\\LONGFILE.TXT").has_value());
    EXPECT_FALSE(dos_exists("C:\\longfilename.txt"));
    EXPECT_FALSE(lookup("C:\\.hidden").has_value());
    // NOTES is a plain file, so nothing can exist below it.
    EXPECT_FALSE(lookup("C:\\NOTES\\X").has_value());
    EXPECT_FALSE(lookup("C:\\MISSING").has_value());
}

// Needs a host file system that tells case apart; otherwise the three twins would be a single
// file.
TEST_F(host_lookup_test, the_exact_spelling_wins_over_other_cases) {
    write_host("twin.txt", "lower");
    write_host("TWIN.TXT", "upper");
    write_host("Twin.txt", "mixed");
    std::optional<fs::path> found = lookup("c:\\twin.txt");
    ASSERT_TRUE(found.has_value());
    // The exact spelling is the upper-case DOS name, not the text as typed: "twin.txt" was asked
    // for and also exists, yet TWIN.TXT is found.
    EXPECT_EQ(*found, root / "TWIN.TXT");

    // Without an exact spelling the choice is still fixed: the first in byte order.
    for (const char* name : {"pair.txt", "pAir.txt", "paIR.Txt", "Pair.TXT", "pair.tXT"}) {
        write_host(name, name);
    }
    found = lookup("C:\\PAIR.TXT");
    ASSERT_TRUE(found.has_value());
    // 'P' (0x50) sorts before 'p' (0x70), so Pair.TXT comes first although it was written fourth.
    EXPECT_EQ(*found, root / "Pair.TXT");
}

TEST_F(host_lookup_test, new_entries_get_upper_case_names) {
    std::optional<fs::path> fresh = host_path_for_create(canonical("c:\\sub\\new.wd"));
    ASSERT_TRUE(fresh.has_value());
    // Only the new last name is put in upper case; the existing directory keeps its host spelling
    // "Sub".
    EXPECT_EQ(*fresh, root / "Sub" / "NEW.WD");

    std::optional<fs::path> existing = host_path_for_create(canonical("C:\\SUB\\INNER.WD"));
    ASSERT_TRUE(existing.has_value());
    // An existing file is returned under its own spelling, so that creating over it does not leave
    // a twin INNER.WD beside it.
    EXPECT_EQ(*existing, root / "Sub" / "Inner.Wd");

    // Refused in turn: a missing parent, a parent that is a file, the root with no name to create,
    // a wildcard and an unmounted drive.
    EXPECT_FALSE(host_path_for_create(canonical("C:\\MISSING\\NEW.WD")).has_value());
    EXPECT_FALSE(host_path_for_create(canonical("C:\\NOTES\\NEW.WD")).has_value());
    EXPECT_FALSE(host_path_for_create(canonical("C:\\")).has_value());
    EXPECT_FALSE(host_path_for_create(canonical("C:\\*.WD", true)).has_value());
    EXPECT_FALSE(host_path_for_create(canonical("D:\\NEW.WD")).has_value());
}

} // namespace
