// The drive operations on a drive that is a disk image, through the same calls as on a directory
// drive: what mtools put on the image read back, hidden and system files and the label left out
// of a search as DOS leaves them out (yet opened by name), the read-only attribute a read-only
// file, a write-protected mount, the current directory, a rewrite through a work file, and the
// lock held from the mount to drives_reset.
#include "fat_tools.h"
#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::hostdos;

namespace {

namespace fs = std::filesystem;

class image_drive_test : public host_tree_test {
  protected:
    fs::path image = root / "dos.img";
    const qv::test::image_kind kind{"partitioned_fat16", 16, 34816, true, false};

    void SetUp() override {
        host_tree_test::SetUp();
        ASSERT_TRUE(qv::test::make_image(image, kind));
        write_host("src/README.TXT", "read me\r\n");
        write_host("src/HIDDEN.SYS", "hidden");
        write_host("src/SYSTEM.DAT", "system");
        write_host("src/RO.TXT", "read-only");
        write_host("src/QV/NOTE.WD", "notes");
        ASSERT_TRUE(qv::test::put_tree(image, qv::test::volume_offset(kind), root / "src"));
        for (const auto& [flag, name] :
             {std::pair{"+h", "::/HIDDEN.SYS"}, {"+s", "::/SYSTEM.DAT"}, {"+r", "::/RO.TXT"}})
            ASSERT_EQ(
                qv::test::run_mtool("mattrib", image, qv::test::volume_offset(kind), {flag, name})
                    .exit_code,
                0);
    }
};

TEST_F(image_drive_test, reads_and_searches_as_a_directory_drive) {
    mount("C=@/dos.img");
    EXPECT_EQ(read_dos("C:\\readme.txt"), "read me\r\n");
    EXPECT_EQ(read_dos("C:\\QV\\NOTE.WD"), "notes");
    EXPECT_EQ(read_dos("C:\\HIDDEN.SYS"), "hidden") << "opened by its name";
    EXPECT_EQ(search_all("C:\\*.*"), (std::vector<std::string>{"README.TXT", "RO.TXT"}));
    EXPECT_EQ(search_all("C:\\*.*", 0x10),
              (std::vector<std::string>{"QV", "README.TXT", "RO.TXT"}));
    EXPECT_EQ(search_all("C:\\QV\\*.WD"), (std::vector<std::string>{"NOTE.WD"}));
    EXPECT_TRUE(dos_entry_exists("C:\\QV"));
    EXPECT_TRUE(dos_entry_exists("C:\\README.TXT"));
    EXPECT_TRUE(dos_entry_exists("C:\\QV\\*.WD"));
    EXPECT_FALSE(dos_entry_exists("C:\\HIDDEN.SYS")) << "a search finds no hidden file";
    // Asked for by their attribute bits, as DOS searches them, they are found.
    EXPECT_TRUE(dos_entry_exists("C:\\HIDDEN.SYS", dos_attribute_hidden | dos_attribute_system));
    EXPECT_EQ(search_all("C:\\*.*", dos_attribute_hidden | dos_attribute_system),
              (std::vector<std::string>{"HIDDEN.SYS", "README.TXT", "RO.TXT", "SYSTEM.DAT"}));
    EXPECT_FALSE(dos_entry_exists("C:\\NONE"));
    EXPECT_TRUE(dos_exists("C:\\README.TXT"));
    EXPECT_FALSE(dos_exists("C:\\QV"));
    EXPECT_EQ(dos_change_dir("C:\\QV"), 0);
    EXPECT_EQ(read_dos("C:NOTE.WD"), "notes") << "relative to the current directory";
    EXPECT_EQ(dos_change_dir("C:\\NONE"), -1);
    EXPECT_TRUE(set_current_from_text("C:\\QV"));
    EXPECT_FALSE(set_current_from_text("C:\\README.TXT"));
    EXPECT_TRUE(dos_same_entry("C:\\QV\\NOTE.WD", "C:\\qv\\note.wd"));
    EXPECT_FALSE(dos_same_entry("C:\\QV\\NOTE.WD", "C:\\README.TXT"));
}

TEST_F(image_drive_test, writes_through_a_work_file_and_honours_read_only) {
    mount("C=@/dos.img");
    EXPECT_EQ(dos_open("C:\\RO.TXT", dos_open_mode::write), -1);
    EXPECT_EQ(dos_delete("C:\\RO.TXT"), -1);
    EXPECT_FALSE(dos_replaceable("C:\\RO.TXT"));
    EXPECT_TRUE(dos_replaceable("C:\\README.TXT"));
    EXPECT_TRUE(dos_replaceable("C:\\QV\\NEW.WD"));
    EXPECT_FALSE(dos_replaceable("C:\\QV"));

    int work = dos_create_work("C:\\QV\\HOLD$$$$");
    ASSERT_GE(work, 5);
    ASSERT_TRUE(write_dos(work, "new notes"));
    EXPECT_EQ(dos_replace("C:\\QV\\HOLD$$$$", "C:\\QV\\NOTE.WD"), 0);
    EXPECT_EQ(read_dos("C:\\QV\\NOTE.WD"), "new notes");
    EXPECT_FALSE(dos_exists("C:\\QV\\HOLD$$$$"));

    const int h = dos_create("C:\\QV\\SEEK.DAT");
    ASSERT_GE(h, 5);
    ASSERT_EQ(dos_write(h, bytes_of("abcdef")), 6);
    EXPECT_EQ(dos_seek(h, 2, 0), 2);
    ASSERT_EQ(dos_write(h, bytes_of("XY")), 2);
    EXPECT_EQ(dos_seek(h, 0, 2), 6);
    EXPECT_EQ(dos_seek(h, -7, 1), -1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_dos("C:\\QV\\SEEK.DAT"), "abXYef");
    EXPECT_EQ(dos_make_dir("C:\\QV\\SUB"), 0);
    EXPECT_EQ(dos_rename("C:\\QV\\SEEK.DAT", "C:\\QV\\SUB\\MOVED.DAT"), 0);
    EXPECT_EQ(read_dos("C:\\QV\\SUB\\MOVED.DAT"), "abXYef");
    EXPECT_EQ(dos_delete("C:\\QV\\SUB\\MOVED.DAT"), 0);
    drives_reset();

    EXPECT_EQ(
        qv::test::run_mtool("mtype", image, qv::test::volume_offset(kind), {"::/QV/NOTE.WD"}).out,
        "new notes");
    const auto check = qv::test::check_volume(image, qv::test::volume_offset(kind));
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST_F(image_drive_test, a_write_protected_mount_changes_nothing) {
    const std::string before = qv::test::read_file(image);
    mount("C=@/dos.img,ro");
    EXPECT_EQ(dos_create("C:\\NEW.TXT"), -1);
    EXPECT_EQ(dos_create_work("C:\\HOLD$$$$"), -1);
    EXPECT_EQ(dos_open("C:\\README.TXT", dos_open_mode::read_write), -1);
    EXPECT_EQ(dos_delete("C:\\README.TXT"), -1);
    EXPECT_EQ(dos_make_dir("C:\\D"), -1);
    EXPECT_FALSE(dos_replaceable("C:\\README.TXT"));
    EXPECT_EQ(read_dos("C:\\README.TXT"), "read me\r\n");
    drives_reset();
    EXPECT_EQ(qv::test::read_file(image), before);
}

TEST_F(image_drive_test, the_lock_is_held_from_the_mount_to_the_reset) {
    mount("C=@/dos.img");
    mount_refusal refusal;
    // A second mount list of the same image, as a second program would take it: refused.
    ASSERT_FALSE(mount_drives(at_root("D=@/dos.img"), refusal));
    EXPECT_EQ(refusal.cause, "in use by another program");
    // A refused list mounts nothing: C: is gone, and with it the lock.
    mount("C=@/dos.img");
    drives_reset();
    ASSERT_FALSE(mount_drives(at_root("D=@/dos.img;E=@/dos.img,ro"), refusal));
    EXPECT_EQ(refusal.cause,
              "the image is drive D: already (two drives share an image only read-only)");
    mount("D=@/dos.img,ro;E=@/dos.img,ro");
    EXPECT_EQ(read_dos("E:\\README.TXT"), "read me\r\n");
    EXPECT_TRUE(dos_same_entry("D:\\README.TXT", "E:\\README.TXT"));
}

} // namespace
