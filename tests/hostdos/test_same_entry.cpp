// Whether two DOS paths reach one host file or directory: decided by what the host resolves
// them to, never by their names.
#include "hostdos/dos_files.h"

#include "host_tree.h"
#include "hostdos/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

using same_entry_test = host_tree_test;

TEST_F(same_entry_test, names_that_reach_one_entry_and_names_that_do_not) {
    write_host("DISK/MENU.WD", "menu");
    write_host("DISK/QV/MENU.WD", "copy");
    write_host("DISK/QV/TWIN.WD", "twin");
    fs::create_hard_link(root / "DISK/QV/TWIN.WD", root / "DISK/HARD.WD");
    fs::create_symlink("QV", root / "DISK/LINKED");
    fs::create_directory(root / "OTHER");
    // A: and C: are one directory under two letters; D: lies inside it.
    mount("A=@/DISK;C=@/DISK;D=@/DISK/QV;E=@/OTHER");
    ASSERT_TRUE(set_current_from_text("C:\\QV"));

    struct same_case {
        const char* a;
        const char* b;
        bool same;
    };
    const same_case cases[] = {
        {"A:", "C:\\", true},                 // two letters, one mount
        {"C:", "C:\\QV\\", true},             // the current directory of C: is \QV
        {"C:", "D:\\", true},                 // a drive mounted inside another
        {"A:\\LINKED", "D:\\", true},         // a link inside the drive
        {"A:\\HARD.WD", "D:\\TWIN.WD", true}, // a hard link: one file, two names
        {"a:\\menu.wd", "C:\\MENU.WD", true},
        {"A:\\MENU.WD", "A:\\QV\\MENU.WD", false}, // same name, different files
        {"A:", "A:\\QV", false},
        {"A:\\", "E:\\", false},
        {"A:\\NONE.WD", "C:\\NONE.WD", false}, // missing on both: nothing to be the same
        {"B:", "B:", false},                   // a drive that is not mounted
        {"A:\\MENU.WD", "A:\\", false},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(dos_same_entry(c.a, c.b), c.same);
        EXPECT_EQ(dos_same_entry(c.b, c.a), c.same);
    }
}

} // namespace
