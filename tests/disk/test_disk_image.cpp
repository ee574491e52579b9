// The floppy image of the disk that the build writes: a 1.44 MB FAT12 volume labelled QUORVEL
// that fsck.fat finds clean, holding every file of the disk byte for byte as mtools reads it,
// the same image again from the same files, and the installer's copy from it as A: the same as
// from the disk directory.
#include "fat_tools.h"
#include "run_program.h"
#include "screen_dumps.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Checks the built floppy image from the outside, by running the disk tools, the image tool and
// the installer as separate programs and comparing what they leave behind. The directory the image
// was made from serves as the reference: trees read out of the image or installed from it are
// compared with that directory's snapshot. Two tests read the built image, while the other two
// make their own images in temporary directories and take only input files from the disk
// directory. No test depends on another having run.
const fs::path disk = QV_DISK_DIR;
const fs::path disk_image = QV_DISK_IMAGE;

TEST(DiskImage, HoldsEveryFileOfTheDiskOnACleanFloppy) {
    ASSERT_EQ(fs::file_size(disk_image), 1474560u);
    const tool_result check = check_volume(disk_image, 0);
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const tool_result listing = run_mtool("mdir", disk_image, 0, {"-a", "::/"});
    EXPECT_NE(listing.out.find("Volume in drive : is QUORVEL"), std::string::npos) << listing.out;
    // Comparing whole snapshots works both ways: a file lost from the image fails, and so does one
    // that the directory lacks.
    temp_dir back;
    ASSERT_TRUE(take_tree(disk_image, 0, back.path));
    EXPECT_EQ(snapshot_tree(back.path), snapshot_tree(disk));
}

TEST(DiskImage, TheSameFilesGiveTheSameImage) {
    temp_dir out;
    // The output path comes first and the input files follow, so args[1] to args[5] below are the
    // same five files in the same order.
    std::vector<std::string> args{(out.path / "again.img").string()};
    for (const char* name : {"MENU.WD", "SCREEN", "NOTE.WD", "GLOBAL.GA", "NORM.LA"})
        args.push_back((disk / name).string());
    // Both runs get the same fixed time, so the clock cannot make the images differ.
    const program_result made =
        run_program_with_args(QV_DISK_IMAGE_TOOL, args, {{"SOURCE_DATE_EPOCH", "1700000000"}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const program_result again = run_program_with_args(
        QV_DISK_IMAGE_TOOL,
        {(out.path / "twice.img").string(), args[1], args[2], args[3], args[4], args[5]},
        {{"SOURCE_DATE_EPOCH", "1700000000"}});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(read_file(out.path / "again.img"), read_file(out.path / "twice.img"));
    // A finished run must not leave its .part file beside the image.
    EXPECT_FALSE(fs::exists(out.path / "again.img.part"));
    // 1700000000 is 2023-11-14 22:13:20 UTC: the files are dated so.
    const tool_result listing = run_mtool("mdir", out.path / "again.img", 0, {"::/"});
    EXPECT_NE(listing.out.find("MENU     WD       " +
                               std::to_string(fs::file_size(disk / "MENU.WD")) +
                               " 2023-11-14  22:13"),
              std::string::npos)
        << listing.out;
}

TEST(DiskImage, AFileItCannotTakeLeavesNoImageBehind) {
    struct refused {
        const char* what;
        std::string file; // after MENU.WD, which goes in first
    };
    temp_dir out;
    const fs::path big = out.path / "BIG.BIN";
    // As many bytes as the whole floppy: 1474560 cannot fit once the boot sector, FATs and root
    // directory have taken their sectors.
    write_file(big, std::string(1474560, 'x'));
    for (const refused& c : {refused{"missing", (out.path / "NONE.WD").string()},
                             refused{"larger than the floppy", big.string()}}) {
        SCOPED_TRACE(c.what);
        const fs::path image = out.path / "refused.img";
        const program_result made = run_program_with_args(
            QV_DISK_IMAGE_TOOL, {image.string(), (disk / "MENU.WD").string(), c.file}, {});
        EXPECT_EQ(made.exit_code, 1);
        // The message must name the refused file, not MENU.WD, which was accepted before it.
        EXPECT_NE(made.err.find(c.file), std::string::npos) << made.err;
        EXPECT_FALSE(fs::exists(image));
        EXPECT_FALSE(fs::exists(out.path / "refused.img.part"));
    }
}

TEST(DiskImage, TheInstallerCopiesFromItAsFromTheDiskDirectory) {
    temp_dir root;
    const fs::path c_dir = root.path / "c";
    // Each run gets its own empty C:, so the second cannot pass on files left by the first.
    const fs::path c_image_run = root.path / "c2";
    fs::create_directories(c_dir);
    fs::create_directories(c_image_run);
    const std::string keys = "b a c <Space> <wait:50> q <wait:1> x";
    const program_result from_dir = run_program(
        QV_INSTALLER_BIN, {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + c_dir.string()},
                           {"QV_CURRENT", "A:\\"},
                           {"QV_KEYS", keys}});
    ASSERT_EQ(from_dir.exit_code, 0) << from_dir.err;
    const program_result from_image =
        run_program(QV_INSTALLER_BIN,
                    {{"QV_DRIVES", "A=" + disk_image.string() + ",ro;C=" + c_image_run.string()},
                     {"QV_CURRENT", "A:\\"},
                     {"QV_KEYS", keys}});
    ASSERT_EQ(from_image.exit_code, 0) << from_image.err;
    EXPECT_EQ(snapshot_tree(c_image_run), snapshot_tree(c_dir));
    // Two runs that copied nothing would also match each other; this ties the result to the disk's
    // real contents, under QV.
    EXPECT_EQ(snapshot_tree(c_dir / "QV"), snapshot_tree(disk));
}

} // namespace
