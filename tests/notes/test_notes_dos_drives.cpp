// quorvel-notes on the kit's DOS drives: with QV_DRIVES set, C:\QV\NOTE.WD is a file on drive C:,
// a host directory or a disk image alike. The round trip (list, export, import, export again)
// inside an image gives the same files and output as on a directory, fsck.fat finds the image
// clean, an image another program holds is refused naming it, and without QV_DRIVES the name is
// a host path as before.
#include "fat_tools.h"
#include "held_image.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const fs::path disk = QV_DISK_DIR;

program_result notes(const std::string& drives, const std::vector<std::string>& args) {
    return run_program_with_args(QV_NOTES_BIN, args, {{"QV_DRIVES", drives}});
}

// The commands of one round trip and what each printed.
std::vector<std::string> round_trip(const std::string& drives) {
    std::vector<std::string> outputs;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "C:\\QV\\NOTE.WD"},
          {"export", "--format", "json", "-o", "C:\\QV\\NOTE.JSN", "C:\\QV\\NOTE.WD"},
          {"import", "--format", "json", "-o", "C:\\QV\\BACK.WD", "c:\\qv\\note.jsn"},
          {"export", "--format", "px", "-o", "C:\\QV\\BACK.PX", "C:\\QV\\BACK.WD"},
          {"grep", "-i", "phone", "C:\\QV\\BACK.PX"}}) {
        const program_result r = notes(drives, args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
        outputs.push_back(r.out + r.err);
    }
    return outputs;
}

TEST(NotesOnDosDrives, TheRoundTripInsideAnImageIsTheRoundTripOnADirectory) {
    temp_dir root;
    const fs::path c_dir = root.path / "c";
    fs::create_directories(c_dir / "QV");
    fs::copy_file(disk / "NOTE.WD", c_dir / "QV" / "NOTE.WD");
    const image_kind kind{"partitioned_fat32", 32, 68 * 1024, true, false};
    const fs::path image = root.path / "dos.img";
    ASSERT_TRUE(make_image(image, kind));
    ASSERT_TRUE(put_tree(image, volume_offset(kind), c_dir));

    const std::vector<std::string> on_dir = round_trip("C=" + c_dir.string());
    const std::vector<std::string> on_image = round_trip("C=" + image.string());
    EXPECT_EQ(on_image, on_dir);
    EXPECT_NE(on_dir[0].find("Phone numbers"), std::string::npos) << on_dir[0];
    EXPECT_EQ(read_file(c_dir / "QV" / "BACK.WD"), read_file(disk / "NOTE.WD"));
    for (const char* name : {"NOTE.JSN", "BACK.WD", "BACK.PX"}) {
        const tool_result r =
            run_mtool("mtype", image, volume_offset(kind), {std::string("::/QV/") + name});
        EXPECT_EQ(r.out, read_file(c_dir / "QV" / name)) << name;
    }
    const std::string listing = run_mtool("mdir", image, volume_offset(kind), {"-a", "::/QV"}).out;
    EXPECT_EQ(listing.find("$$$"), std::string::npos) << "no work file left: " << listing;
    EXPECT_EQ(check_volume(image, volume_offset(kind)).exit_code, 0);
}

TEST(NotesOnDosDrives, RefusalsNameTheDriveOrTheFile) {
    temp_dir root;
    const fs::path image = root.path / "disk.img";
    ASSERT_TRUE(make_image(image, image_kinds()[0]));
    ASSERT_TRUE(put_tree(image, 0, disk));
    {
        const held_image holder(QV_IMAGE_HOLDER_BIN, image);
        ASSERT_TRUE(holder.held);
        const program_result r = notes("A=" + image.string(), {"list", "A:\\NOTE.WD"});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "quorvel-notes: QV_DRIVES: \"A=" + image.string() +
                             "\": in use by another program\n");
    }
    const program_result missing = notes("A=" + image.string(), {"list", "A:\\NONE.WD"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.err,
              "quorvel-notes: A:\\NONE.WD: no such file on the drive, or it cannot be read\n");
    const program_result protected_drive =
        notes("A=" + image.string() + ",ro", {"export", "-o", "A:\\NOTE.TXT", "A:\\NOTE.WD"});
    EXPECT_EQ(protected_drive.exit_code, 2);
    EXPECT_NE(protected_drive.err.find("cannot write A:\\NOTE.TXT"), std::string::npos)
        << protected_drive.err;
    // Without QV_DRIVES the name is a host path (no such file here).
    const program_result host =
        run_program_with_args(QV_NOTES_BIN, {"list", "A:\\NOTE.WD"}, {}, "", root.path.string());
    EXPECT_EQ(host.exit_code, 2);
    EXPECT_EQ(host.err, "quorvel-notes: A:\\NOTE.WD: No such file or directory\n");
}

} // namespace
