// Keys A to G with the drives as disk images: A: a 1.44 MB floppy image of the disk, C: a
// partitioned FAT16 or FAT32 hard-disk image (or a FAT32 volume on its own). Each run is made
// once on directory drives and once on images holding the same files; the screens are the same,
// every file on the images afterwards (read back by mtools) is byte for byte the file on the
// directory drives, and fsck.fat finds both images clean.
#include "fat_tools.h"
#include "headless_run.h"
#include "px_file_builder.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

struct key_case {
    const char* name;
    const char* current;
    const char* keys;
    // What C: holds: nothing (a copy of the disk), or the disk's files in its root, and a PX
    // file in C:\PX or the disk's notes in C:\QV to convert.
    enum class c_drive { empty, disk, px, notes } c;
};
using c_drive = key_case::c_drive;

const key_case key_cases[] = {
    {"key_A", "A:\\", "a a c <Space> <wait:50> <dump> q <wait:1> <dump> x", c_drive::empty},
    {"key_B", "A:\\", "b a c <Space> <wait:50> <dump> q <wait:1> <dump> x", c_drive::empty},
    {"key_C", "C:\\", "C K <dump> q C A <dump> q x", c_drive::disk},
    {"key_D", "C:\\", "D <dump> q D <dump> q x", c_drive::disk},
    {"key_E", "C:\\", "E <dump> <Down> <Down> & <Down> * <dump> S 9 <Enter> <dump> <Esc> <dump> X",
     c_drive::disk},
    {"key_F", "C:\\", "F <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", c_drive::px},
    {"key_G", "C:\\", "G <Space> <Enter> <Enter> <wait:1> <dump> <Esc> <Esc>", c_drive::notes},
};

struct drive_case {
    const char* name;
    image_kind c_kind;
};

const drive_case drive_cases[] = {
    {"partitioned_fat16", {"partitioned_fat16", 16, 34816, true, false}},
    {"partitioned_fat32", {"partitioned_fat32", 32, 68 * 1024, true, false}},
};

struct image_run_case {
    key_case key;
    drive_case drives;
};

std::vector<image_run_case> all_cases() {
    std::vector<image_run_case> cases;
    for (const drive_case& d : drive_cases)
        for (const key_case& k : key_cases) cases.push_back({k, d});
    return cases;
}

// The drives a run starts from: A: the disk, C: as the case says.
void fill_drives(const fs::path& a, const fs::path& c, c_drive holds) {
    copy_disk_to(a);
    fs::create_directories(c);
    if (holds == c_drive::empty) return;
    copy_disk_to(c);
    fs::create_directories(c / "PX");
    fs::create_directories(c / "QV");
    if (holds == c_drive::px)
        write_file(c / "PX" / "NOTE.PX", px_front() + "40 12 4\r\nShopping\r\nbread" + gs + "\r\n" +
                                             "38 10 4\r\nOne line" + gs + "\r\n");
    if (holds == c_drive::notes)
        fs::copy_file(fs::path(QV_DISK_DIR) / "NOTE.WD", c / "QV" / "NOTE.WD");
}

template <typename Lines> std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ImageDriveRun : public ::testing::TestWithParam<image_run_case> {};

TEST_P(ImageDriveRun, WritesWhatTheSameRunWritesOnDirectoryDrives) {
    const image_run_case& c = GetParam();
    temp_dir root("qv-image-run-");

    // On directory drives.
    const fs::path a_dir = root.path / "a";
    const fs::path c_dir = root.path / "c";
    fill_drives(a_dir, c_dir, c.key.c);
    const headless_run on_dirs =
        run_headless("A=" + a_dir.string() + ";C=" + c_dir.string(), c.key.current, c.key.keys);
    ASSERT_EQ(on_dirs.result.exit_code, 0) << on_dirs.result.err;

    // On images holding the same files.
    const fs::path sources = root.path / "sources";
    fill_drives(sources / "a", sources / "c", c.key.c);
    const image_kind floppy = image_kinds()[0];
    const fs::path a_image = root.path / "a.img";
    const fs::path c_image = root.path / "c.img";
    ASSERT_TRUE(make_image(a_image, floppy));
    ASSERT_TRUE(make_image(c_image, c.drives.c_kind));
    const std::uint64_t c_offset = volume_offset(c.drives.c_kind);
    ASSERT_TRUE(put_tree(a_image, 0, sources / "a"));
    ASSERT_TRUE(put_tree(c_image, c_offset, sources / "c"));
    const headless_run on_images =
        run_headless("A=" + a_image.string() + ";C=" + c_image.string(), c.key.current, c.key.keys);
    ASSERT_EQ(on_images.result.exit_code, 0) << on_images.result.err;

    ASSERT_EQ(on_images.dumps.size(), on_dirs.dumps.size());
    for (std::size_t i = 0; i < on_dirs.dumps.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        EXPECT_EQ(joined(on_images.dumps[i].lines), joined(on_dirs.dumps[i].lines));
    }
    const fs::path a_back = root.path / "a_back";
    const fs::path c_back = root.path / "c_back";
    ASSERT_TRUE(take_tree(a_image, 0, a_back));
    ASSERT_TRUE(take_tree(c_image, c_offset, c_back));
    EXPECT_EQ(snapshot_tree(a_back), snapshot_tree(a_dir));
    EXPECT_EQ(snapshot_tree(c_back), snapshot_tree(c_dir));
    // The run changed files, so that the comparison compares what it wrote.
    EXPECT_TRUE(snapshot_tree(a_dir) != snapshot_tree(sources / "a") ||
                snapshot_tree(c_dir) != snapshot_tree(sources / "c"));
    const tool_result a_check = check_volume(a_image, 0);
    EXPECT_EQ(a_check.exit_code, 0) << a_check.out;
    const tool_result c_check = check_volume(c_image, c_offset);
    EXPECT_EQ(c_check.exit_code, 0) << c_check.out;
    // The program let go of the image at its end: FAT32's count of free clusters is written.
    EXPECT_EQ(c_check.out.find("uninitialized"), std::string::npos) << c_check.out;
}

std::string case_name(const ::testing::TestParamInfo<image_run_case>& info) {
    return std::string(info.param.key.name) + "_" + info.param.drives.name;
}

INSTANTIATE_TEST_SUITE_P(keys, ImageDriveRun, ::testing::ValuesIn(all_cases()), case_name);

} // namespace

namespace {

// A full image is a full disk, as a drive with ,free=K is: 4 KB left once C:\QV is made,
// GLOBAL.GA fits and MENU.WD (over 9 KB) does not, which the copy reports and leaves out whole.
TEST(ImageDriveFull, AFullImageKeepsEveryFileWhole) {
    temp_dir root("qv-image-full-");
    const fs::path c_image = root.path / "c.img";
    ASSERT_TRUE(make_image(c_image, image_kinds()[0]));
    // 2847 clusters of 512 bytes; the filler leaves nine: one for C:\QV, eight for the copy.
    write_file(root.path / "FILLER", std::string((2847 - 9) * 512, 'f'));
    ASSERT_EQ(
        run_mtool("mcopy", c_image, 0, {(root.path / "FILLER").string(), "::/FILLER"}).exit_code,
        0);
    const headless_run r =
        run_headless("A=" + std::string(QV_DISK_DIR) + ",ro;C=" + c_image.string(), "A:\\",
                     "b a c <Space> <wait:50> <dump> <Esc> <wait:1> <dump> x");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.shows(0, "could not be written in full"));
    EXPECT_NE(r.dumps[0].lines[24].find("(C:\\QV\\MENU.WD)"), std::string::npos)
        << r.dumps[0].lines[24];
    temp_dir back;
    ASSERT_TRUE(take_tree(c_image, 0, back.path));
    std::map<std::string, std::string> expected{
        {"FILLER", read_file(root.path / "FILLER")},
        {"QV", "<dir>"},
        {"QV/GLOBAL.GA", read_file(fs::path(QV_DISK_DIR) / "GLOBAL.GA")}};
    EXPECT_EQ(snapshot_tree(back.path), expected);
    const tool_result check = check_volume(c_image, 0);
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

} // namespace

namespace {

// A hidden or a system file on an image is not found by a search of the directory, but it is
// there all the same: the copy asks before it replaces it, and N keeps it. The question for the
// target directory's files finds none of them, as DOS finds none.
TEST(ImageDriveHiddenTarget, HiddenAndSystemFilesAreAskedAboutBeforeTheyAreReplaced) {
    struct attribute_case {
        const char* name;
        const char* attribute; // mattrib's
    };
    const attribute_case cases[] = {{"hidden", "+h"}, {"system", "+s"}};
    for (const attribute_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir root("qv-image-hidden-");
        const fs::path c_image = root.path / "c.img";
        ASSERT_TRUE(make_image(c_image, image_kinds()[0]));
        write_file(root.path / "NOTE.WD", "the user's own file");
        ASSERT_EQ(run_mtool("mcopy", c_image, 0, {(root.path / "NOTE.WD").string(), "::/NOTE.WD"})
                      .exit_code,
                  0);
        ASSERT_EQ(run_mtool("mattrib", c_image, 0, {c.attribute, "::/NOTE.WD"}).exit_code, 0);
        const headless_run r =
            run_headless("A=" + std::string(QV_DISK_DIR) + ",ro;C=" + c_image.string(), "A:\\",
                         "a a c <Space> <wait:1> <dump> n <wait:50> <dump> q <wait:1> x");
        EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
        ASSERT_EQ(r.dumps.size(), 3u);
        EXPECT_TRUE(r.shows(0, "Replace it? (Y/N)"));
        EXPECT_EQ(r.dumps[0].lines[24].rfind(" C:NOTE.WD", 0), 0u) << r.dumps[0].lines[24];
        EXPECT_TRUE(r.shows(1, "All files have been copied."));
        temp_dir back;
        ASSERT_TRUE(take_tree(c_image, 0, back.path));
        EXPECT_TRUE(read_file(back.path / "NOTE.WD") == "the user's own file") << "N kept it";
        EXPECT_TRUE(read_file(back.path / "MENU.WD") ==
                    read_file(fs::path(QV_DISK_DIR) / "MENU.WD"));
    }
}

} // namespace
