// The installer and IR-TO-QV on drives that are disk images, from the outside: an image another
// program holds is refused at start, naming it, with status 2, while two read-only mounts share
// one; a damaged image is refused with its cause; and key B killed at every write to a C: image
// leaves it with at most lost clusters and every file absent or whole.
#include "fat_tools.h"
#include "held_image.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Used twice over: the tree put on the floppy images, and the reference that files copied by key B
// are compared with, byte for byte.
const fs::path disk = QV_DISK_DIR;

// The floppy image of the disk.
bool make_disk_image(const fs::path& image) {
    // put_tree needs the image to exist, and && skips it when make_image fails. Offset 0 means a
    // volume without a partition table in front. The looping-chain case patches fixed FAT sectors,
    // so it depends on this same image kind.
    return make_image(image, image_kinds()[0]) && put_tree(image, 0, disk);
}

// The current drive is A:, so `drives` has to mount an A, and `keys` has to bring a started
// installer to its end.
program_result run_installer(const std::string& drives, const std::string& keys) {
    return run_program(QV_INSTALLER_BIN,
                       {{"QV_DRIVES", drives}, {"QV_CURRENT", "A:\\"}, {"QV_KEYS", keys}});
}

program_result run_converter(const std::string& drives) {
    // The callers expect a refusal with status 2, so these answers count only if the converter
    // starts after all.
    return run_program(QV_CONVERTER_BIN, {{"QV_DRIVES", drives}}, "\n\n\nY\n");
}

TEST(ImageDrives, AnImageAnotherProgramHoldsIsRefusedAtStart) {
    temp_dir root;
    const fs::path image = root.path / "disk.img";
    ASSERT_TRUE(make_disk_image(image));
    const std::string drives = "A=" + image.string();
    const std::string refusal = "QV_DRIVES: \"" + drives + "\": in use by another program";
    {
        // Held for writing: the third argument is left out, and even the ,ro mount below is
        // refused. The hold lasts for this block only, so it is gone before the reader takes its
        // own.
        const held_image holder(QV_IMAGE_HOLDER_BIN, image);
        ASSERT_TRUE(holder.held);
        for (const std::string& mount : {drives, drives + ",ro"}) {
            SCOPED_TRACE(mount);
            const program_result installer = run_installer(mount, "x");
            EXPECT_EQ(installer.exit_code, 2);
            // The message repeats the entry as given, so for the second mount the quoted text must
            // include ",ro".
            EXPECT_NE(installer.err.find("QV_DRIVES: \"" + mount + "\": in use by another program"),
                      std::string::npos)
                << installer.err;
            const program_result converter = run_converter(mount);
            EXPECT_EQ(converter.exit_code, 2);
            EXPECT_NE(converter.err.find(mount), std::string::npos) << converter.err;
        }
    }
    {
        // Readers share an image; a writer is kept out while one reads.
        const held_image reader(QV_IMAGE_HOLDER_BIN, image, true);
        // Without a hold in place, the read-only run below would succeed for the wrong reason.
        ASSERT_TRUE(reader.held);
        EXPECT_EQ(run_installer(drives + ",ro", "x").exit_code, 0);
        const program_result writer = run_installer(drives, "x");
        EXPECT_EQ(writer.exit_code, 2);
        EXPECT_NE(writer.err.find(refusal), std::string::npos) << writer.err;
    }
    // The same writable mount that was refused twice now starts, so the refusals came from the
    // holds and not from the image.
    EXPECT_EQ(run_installer(drives, "x").exit_code, 0) << "the holder let go";
}

TEST(ImageDrives, ADamagedImageIsRefusedWithItsCause) {
    struct damage {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* cause;
    };
    const damage cases[] = {
        {"zeros", [](const fs::path& p) { write_file(p, std::string(1440 * 1024, '\0')); },
         "no FAT file system (no boot sector jump)"},
        {"cut short", [](const fs::path& p) { write_file(p, "short"); },
         "too small for a disk image"},
        {"GPT",
         [](const fs::path& p) {
             // 1 << 20 bytes are 2048 sectors of 512. The entry of type 0xEE starts at sector 1
             // and spans 2047, ending exactly with the image, so its type is the cause and not its
             // size.
             write_file(p, std::string(1 << 20, '\0'));
             write_partition_table(p, {{0, 0xEE, 1, 2047}});
         },
         "GPT partition table (not supported; an MBR partition table is)"},
        {"partition past the end",
         [](const fs::path& p) {
             // The image has sectors 0 to 2047, so a partition starting at 2048 lies wholly
             // outside it.
             write_file(p, std::string(1 << 20, '\0'));
             write_partition_table(p, {{0x80, 0x06, 2048, 100000}});
         },
         "partition 1 runs past the end of the image"},
        {"a chain that loops",
         [](const fs::path& p) {
             make_disk_image(p);
             // MENU.WD is the floppy's first file: its chain from cluster 2, which now leads back
             // to itself. Both FATs (sectors 1 and 10) say so.
             for (std::uint64_t fat : {512u, 10u * 512u}) patch_image(p, fat + 3, {0x02, 0x00});
         },
         "damaged file system: file with a broken cluster chain"},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir root;
        const fs::path image = root.path / "disk.img";
        c.make(image);
        const std::string drives = "A=" + image.string();
        // The cause must follow the quoted entry directly, so a refusal for some other reason
        // fails the case.
        const std::string message = "QV_DRIVES: \"" + drives + "\": " + c.cause;
        const program_result installer = run_installer(drives, "x");
        EXPECT_EQ(installer.exit_code, 2);
        EXPECT_NE(installer.err.find(message), std::string::npos) << installer.err;
        const program_result converter = run_converter(drives);
        EXPECT_EQ(converter.exit_code, 2);
        EXPECT_NE(converter.err.find(message), std::string::npos) << converter.err;
    }
}

TEST(ImageDrives, KeyBKilledAtEveryWriteLeavesEveryFileAbsentOrWhole) {
    const char* strace = "/usr/bin/strace";
    if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    temp_dir root;
    const fs::path a_image = root.path / "a.img";
    const fs::path sound = root.path / "c-sound.img";
    ASSERT_TRUE(make_disk_image(a_image));
    const image_kind c_kind{"partitioned_fat16", 16, 34816, true, false};
    ASSERT_TRUE(make_image(sound, c_kind));
    // The C: volume lies behind a partition table, so the check and the read-back below both need
    // its byte offset.
    const std::uint64_t offset = volume_offset(c_kind);
    const fs::path c_image = root.path / "c.img";
    int kills = 0;
    for (const std::string call : {"pwrite64", "pwritev"}) {
        // The n-th call of this kind is killed, with n rising until a run makes fewer than n. With
        // 12 such calls, n = 1 to 12 are killed and n = 13 runs through.
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            // Each try starts from the sound image; otherwise the damage of earlier kills would
            // add up and shift which write is the n-th.
            fs::copy_file(sound, c_image, fs::copy_options::overwrite_existing);
            const program_result r = run_program_with_args(
                strace,
                {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                 "inject=" + call + ":signal=KILL:when=" + std::to_string(n), QV_INSTALLER_BIN},
                {{"ASAN_OPTIONS", "detect_leaks=0"},
                 {"QV_DRIVES", "A=" + a_image.string() + ",ro;C=" + c_image.string()},
                 {"QV_CURRENT", "A:\\"},
                 {"QV_KEYS", "b a c <Space> <wait:50> q <wait:1> x"}});
            const tool_result check = check_volume(c_image, offset);
            // Clusters marked as used before a directory entry names them are lost if the kill
            // falls in between. That costs space but harms no file, so it is the one finding
            // allowed.
            EXPECT_TRUE(check.exit_code == 0 || fsck_found_only_lost_clusters(check.out))
                << check.out;
            temp_dir back;
            ASSERT_TRUE(take_tree(c_image, offset, back.path));
            std::size_t copied = 0;
            for (const auto& entry : fs::directory_iterator(disk)) {
                const fs::path name = entry.path().filename();
                const std::optional<std::string> bytes =
                    read_file_if_present(back.path / "QV" / name);
                // A file the kill came too early for may be missing; one that is there must be
                // complete.
                if (!bytes) continue;
                EXPECT_EQ(*bytes, read_file(entry.path())) << name << " torn";
                ++copied;
            }
            // strace ends itself with the signal that killed its program, so another outcome means
            // the installer finished. Then nothing is excused: status 0, a volume without findings
            // and every file of the disk copied.
            if (r.signal != SIGKILL) {
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(check.exit_code, 0) << check.out;
                EXPECT_EQ(copied, static_cast<std::size_t>(std::distance(
                                      fs::directory_iterator(disk), fs::directory_iterator())));
                break;
            }
            ++kills;
        }
    }
    // Summed over both calls. If the injection never struck, both loops would stop at n = 1 with
    // no kills, and the test would pass without having tested an interrupted write.
    EXPECT_GE(kills, 10);
}

} // namespace
