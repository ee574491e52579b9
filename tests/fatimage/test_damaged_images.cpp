// Damaged images, each made from a sound one by a patch of a few bytes: a mount refuses every one
// with its cause, and never reads or writes past the image. The damage is laid where the volume's
// own layout puts the bytes, found through its boot sector.
#include "fat_tools.h"
#include "fatimage/fat_image.h"
#include "formats/fat_format.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace qv::fatimage;
namespace fmt = qv::formats;
namespace fs = std::filesystem;

namespace {

// A FAT16 volume with A.TXT (three clusters), B.TXT (one) and SUB\C.TXT, and where their
// entries and clusters lie.
struct damaged_fixture {
    // The directory and its image live as long as the fixture, so each test damages a copy of its
    // own.
    qv::test::temp_dir dir{"qv-damaged-"};
    fs::path image = dir.path / "disk.img";
    // Byte offset of the volume in the image file, set by make(). The helpers below take offsets
    // within the volume, and bytes() and patch() add this one.
    std::uint64_t offset = 0;
    fmt::fat_geometry g;

    // Builds the image, fills it with mtools and reads the geometry. The other helpers compute
    // their positions from `g`, so they hold only after this has returned true.
    bool make(bool partitioned) {
        // Sizes are in KiB. 32768 is a bare volume of 65536 sectors of 512 bytes; 34816 is 69632
        // sectors, which holds the partition at sector 2048 with its 65536 sectors (end 67584) and
        // 2048 sectors to spare.
        const qv::test::image_kind kind{"fat16", 16, partitioned ? 34816u : 32768u, partitioned,
                                        false};
        offset = qv::test::volume_offset(kind);
        if (!qv::test::make_image(image, kind)) return false;
        // 3 * 2048 = 6144 bytes of 'a'. The cases that damage the middle of a chain need this file
        // to have more than one cluster.
        qv::test::write_file(dir.path / "a", std::string(g_cluster_guess * 3, 'a'));
        qv::test::write_file(dir.path / "b", "bbb");
        qv::test::write_file(dir.path / "c", "ccc");
        // The order counts: A.TXT goes first onto a fresh volume, so its clusters follow one
        // another and the cases can take first cluster + 1 as its second. SUB must exist before
        // C.TXT is copied into it.
        if (qv::test::run_mtool("mcopy", image, offset, {(dir.path / "a").string(), "::/A.TXT"})
                    .exit_code != 0 ||
            qv::test::run_mtool("mcopy", image, offset, {(dir.path / "b").string(), "::/B.TXT"})
                    .exit_code != 0 ||
            qv::test::run_mtool("mmd", image, offset, {"::/SUB"}).exit_code != 0 ||
            qv::test::run_mtool("mcopy", image, offset, {(dir.path / "c").string(), "::/SUB/C.TXT"})
                    .exit_code != 0)
            return false;
        // parse_boot_sector fills `g` and returns a cause, which is empty when the sector was
        // accepted.
        return fmt::parse_boot_sector(bytes(0, 512), g).empty();
    }
    static constexpr std::size_t g_cluster_guess = 2048; // at most a cluster of this volume

    std::vector<std::uint8_t> bytes(std::uint64_t at, std::size_t count) const {
        return qv::test::read_image_bytes(image, offset + at, count);
    }
    // Fatal assertions need a function that returns void, which is why the patch helpers return
    // nothing. A failed ASSERT leaves only this function; the calling damage step runs on, with
    // the test already marked as failed.
    void patch(std::uint64_t at, const std::vector<std::uint8_t>& b) const {
        ASSERT_TRUE(qv::test::patch_image(image, offset + at, b));
    }
    // FAT fields are little-endian, so the low byte goes first: 700 (0x02BC) is written as BC 02.
    void patch16(std::uint64_t at, std::uint16_t v) const {
        patch(at, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }
    void patch32(std::uint64_t at, std::uint32_t v) const {
        patch(at, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    }
    std::uint64_t root_at() const {
        return std::uint64_t{g.first_root_sector} * g.bytes_per_sector;
    }
    // The root entry whose 11 name bytes are `name`.
    std::uint64_t root_entry(const char* name) const {
        const std::vector<std::uint8_t> root =
            bytes(root_at(), g.root_sectors * g.bytes_per_sector);
        for (std::size_t i = 0; i + 32 <= root.size(); i += 32)
            if (std::string(root.begin() + static_cast<std::ptrdiff_t>(i),
                            root.begin() + static_cast<std::ptrdiff_t>(i + 11)) == name)
                return root_at() + i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // The low 16 bits are the whole cluster number on FAT16; the high half of the field counts
    // only on FAT32.
    std::uint16_t first_cluster(const char* name) const {
        const auto e = bytes(root_entry(name), 32);
        return fmt::get_le16(e, fmt::dir_cluster_low);
    }
    // Position in the first FAT, which starts right after the reserved sectors. An entry takes two
    // bytes, so cluster 5 lies 10 bytes in.
    std::uint64_t fat_entry(std::uint32_t cluster) const {
        return std::uint64_t{g.reserved_sectors} * g.bytes_per_sector + 2 * cluster;
    }
    // Data clusters are numbered from 2: cluster 2 starts at first_data_sector, and cluster 5 lies
    // three clusters after it. A number below 2 would wrap around in the subtraction.
    std::uint64_t cluster_at(std::uint32_t cluster) const {
        return (std::uint64_t{g.first_data_sector} + (cluster - 2) * g.sectors_per_cluster) *
               g.bytes_per_sector;
    }
    // Both FATs: a reader of either copy sees the damage.
    void set_fat(std::uint32_t cluster, std::uint16_t value) const {
        for (std::uint32_t copy = 0; copy < g.fat_count; ++copy)
            patch16(fat_entry(cluster) + std::uint64_t{copy} * g.fat_sectors * g.bytes_per_sector,
                    value);
    }
};

struct damage_case {
    const char* name;
    bool partitioned;
    // The partition asked of mount_image: 0 leaves the choice to it, and 1 and up are places in
    // the partition table.
    int partition;
    std::function<void(damaged_fixture&)> damage;
    // Compared as a whole string, so a change to the wording of a mount message has to be made
    // here too.
    const char* cause; // the refusal names this
};

const std::vector<damage_case>& damage_cases() {
    static const std::vector<damage_case> cases{
        {"chain_that_loops", false, 0,
         [](damaged_fixture& f) {
             // With A.TXT on clusters 2, 3 and 4, entry 3 now holds 2: the walk goes 2, 3, 2, 3
             // and meets no end mark, so a reader must bound its steps or remember where it has
             // been.
             f.set_fat(f.first_cluster("A       TXT") + 1, f.first_cluster("A       TXT"));
         },
         "damaged file system: file with a broken cluster chain"},
        {"chains_cross_linked", false, 0,
         [](damaged_fixture& f) {
             // B.TXT's only cluster now leads into A.TXT's second one. Both chains still end
             // properly, so the fault shows only when the clusters of different files are
             // compared.
             f.set_fat(f.first_cluster("B       TXT"), f.first_cluster("A       TXT") + 1);
         },
         "damaged file system: cross-linked clusters"},
        {"two_entries_on_one_chain", false, 0,
         [](damaged_fixture& f) {
             // The FAT stays as it was; only the directory entry changes, so both files claim one
             // whole chain from its first cluster.
             f.patch16(f.root_entry("B       TXT") + fmt::dir_cluster_low,
                       f.first_cluster("A       TXT"));
         },
         "damaged file system: cross-linked clusters"},
        {"chain_past_the_disk", false, 0,
         [](damaged_fixture& f) {
             // Valid numbers run from 2 to cluster_count + 1, so this is the first one past the
             // disk, where a check that is off by one would let it through.
             f.set_fat(f.first_cluster("B       TXT"),
                       static_cast<std::uint16_t>(f.g.cluster_count + 2));
         },
         "damaged file system: file with a broken cluster chain"},
        {"free_cluster_inside_a_chain", false, 0,
         [](damaged_fixture& f) { f.set_fat(f.first_cluster("A       TXT"), 0); },
         "damaged file system: file with a broken cluster chain"},
        {"first_cluster_out_of_range", false, 0,
         [](damaged_fixture& f) {
             // 0xFFF0 is 65520, while 32 MB in clusters of 2048 bytes or more gives at most 16384
             // of them. The bad number stands in the entry itself, before any chain is followed.
             f.patch16(f.root_entry("B       TXT") + fmt::dir_cluster_low, 0xFFF0);
         },
         "damaged file system: cluster number out of range"},
        {"directory_inside_itself", false, 0,
         [](damaged_fixture& f) {
             // SUB's own C.TXT entry turned into a directory leading back to SUB.
             const std::uint64_t sub = f.cluster_at(f.first_cluster("SUB        "));
             // Slots 0 and 1 of a subdirectory are "." and "..", so C.TXT has slot 2, 64 bytes in.
             f.patch(sub + 2 * 32 + fmt::dir_attributes, {fmt::attr_directory});
             f.patch16(sub + 2 * 32 + fmt::dir_cluster_low, f.first_cluster("SUB        "));
         },
         "damaged file system: cross-linked clusters or a directory inside itself"},
        {"size_past_the_chain", false, 0,
         [](damaged_fixture& f) {
             // 10 MB (10485760 bytes) claimed by a file whose chain has one cluster.
             f.patch32(f.root_entry("B       TXT") + fmt::dir_size, 10u << 20);
         },
         "damaged file system: file size past its cluster chain"},
        {"bytes_per_sector", false, 0,
         [](damaged_fixture& f) { f.patch16(fmt::bpb_bytes_per_sector, 700); },
         "no FAT file system (bytes per sector 700)"},
        {"sectors_per_cluster", false, 0,
         [](damaged_fixture& f) { f.patch(fmt::bpb_sectors_per_cluster, {3}); },
         "no FAT file system (sectors per cluster 3)"},
        {"no_fat", false, 0, [](damaged_fixture& f) { f.patch(fmt::bpb_fat_count, {0}); },
         "no FAT file system (FAT count 0)"},
        {"fat_too_small", false, 0,
         [](damaged_fixture& f) { f.patch16(fmt::bpb_fat_sectors_16, 2); },
         "no FAT file system (FAT too small for its clusters)"},
        {"file_system_larger_than_the_image", false, 0,
         [](damaged_fixture& f) { fs::resize_file(f.image, 16u << 20); },
         "file system larger than the image"},
        {"image_cut_short", false, 0, [](damaged_fixture& f) { fs::resize_file(f.image, 100); },
         "too small for a disk image"},
        {"zeros", false, 0,
         [](damaged_fixture& f) { f.patch(0, std::vector<std::uint8_t>(512, 0)); },
         "no FAT file system (no boot sector jump)"},
        {"partition_past_the_end", true, 0,
         [](damaged_fixture& f) {
             // The table is written to the image directly and not through patch(), which would add
             // the volume's offset. Each row is status, type, first sector and sector count; 2048
             // + 200000 lies far past the image's 69632 sectors.
             qv::test::write_partition_table(f.image, {{0, 0x06, 2048, 200000}});
         },
         "partition 1 runs past the end of the image"},
        {"gpt", true, 0,
         [](damaged_fixture& f) {
             qv::test::write_partition_table(f.image, {{0, 0xEE, 1, 60000}});
         },
         "GPT partition table (not supported; an MBR partition table is)"},
        {"extended_partition_chosen", true, 2,
         [](damaged_fixture& f) {
             // Partition 1 stays a sound FAT16 volume, so the refusal must come from the type of
             // the partition that was asked for, without falling back on the first.
             qv::test::write_partition_table(f.image,
                                             {{0, 0x06, 2048, 65536}, {0, 0x05, 100, 100}});
         },
         "partition 2 is an extended partition (not supported)"},
        {"only_an_extended_partition", true, 0,
         [](damaged_fixture& f) {
             qv::test::write_partition_table(f.image, {{0, 0x0F, 2048, 65536}});
         },
         "no primary FAT partition (extended partitions are not supported)"},
        {"empty_partition_chosen", true, 3, [](damaged_fixture&) {}, "partition 3 is empty"},
        {"partition_of_another_kind", true, 0,
         [](damaged_fixture& f) {
             // The FAT volume still lies at sector 2048, but the table gives it type 0x83, and the
             // mount has to go by the table.
             qv::test::write_partition_table(f.image, {{0, 0x83, 2048, 65536}});
         },
         "no FAT partition"},
        {"status_byte", true, 0,
         [](damaged_fixture& f) {
             // A status byte is 0x00 or 0x80 (active) in a valid table; 0x33 marks the table as
             // damaged although the rest of the row is right.
             qv::test::write_partition_table(f.image, {{0x33, 0x06, 2048, 65536}});
         },
         "damaged partition table (partition 1)"},
        {"partition_boot_sector", true, 0,
         [](damaged_fixture& f) { f.patch16(fmt::bpb_bytes_per_sector, 100); },
         "damaged boot sector of partition 1 (bytes per sector 100)"},
    };
    return cases;
}

class damaged_image_test : public ::testing::TestWithParam<damage_case> {};

// Mounts the image while it is sound, damages it, then expects the same refusal in both modes. The
// first mount shows that the damage alone causes the refusal.
TEST_P(damaged_image_test, is_refused_with_its_cause) {
    const damage_case& c = GetParam();
    damaged_fixture f;
    ASSERT_TRUE(f.make(c.partitioned));
    {
        // A case that asks for partition 2 or 3 has nothing there yet, so the sound mount asks for
        // 1. The block ends the volume's life before the bytes under it change.
        fat_volume sound;
        std::string cause;
        // The sound image, before the damage, mounts (its one partition is the first).
        ASSERT_TRUE(mount_image(f.image, {true, c.partition == 0 ? 0 : 1}, sound, cause)) << cause;
    }
    c.damage(f);
    // Taken after the damage, since some cases cut the file themselves; the check at the end is
    // that a refused mount, writable or not, leaves the length alone.
    const auto size_before = fs::file_size(f.image);
    for (const bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "writable");
        fat_volume volume;
        std::string cause;
        EXPECT_FALSE(mount_image(f.image, {read_only, c.partition}, volume, cause));
        EXPECT_EQ(cause, c.cause);
    }
    EXPECT_EQ(fs::file_size(f.image), size_before);
}

// GoogleTest puts this into the test's name, so the case names must be unique and hold only
// letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<damage_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(damage, damaged_image_test, ::testing::ValuesIn(damage_cases()),
                         case_name);

TEST(short_names_test, a_name_stored_in_lower_case_is_found_without_case) {
    damaged_fixture f;
    ASSERT_TRUE(f.make(false));
    // The entry must be looked up before the patch, because root_entry compares the stored bytes
    // exactly and would no longer find the upper-case name.
    const std::uint64_t at = f.root_entry("B       TXT");
    f.patch(at, {'b', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 't', 'x', 't'});
    fat_volume volume;
    std::string cause;
    ASSERT_TRUE(mount_image(f.image, {true, 0}, volume, cause)) << cause;
    fat_entry_info info;
    ASSERT_EQ(stat_path(volume, {"B.TXT"}, info), fat_error::none);
    EXPECT_EQ(info.name, "B.TXT");
    EXPECT_EQ(info.size, 3u);
}

TEST(partitions_test, part_picks_the_partition_and_the_first_fat_one_is_the_default) {
    qv::test::temp_dir dir("qv-parts-");
    const fs::path image = dir.path / "disk.img";
    // Two FAT16 volumes: one at sector 2048 of 16 MB, one behind it, and a partition of another
    // kind first.
    const qv::test::image_kind kind{"fat16", 16, (2048 + 65536) / 2, true, false};
    ASSERT_TRUE(qv::test::make_image(image, kind));
    // Copying /dev/null makes an empty file; its name alone tells which volume was mounted.
    ASSERT_EQ(qv::test::run_mtool("mcopy", image, 2048 * 512, {"/dev/null", "::/FIRST"}).exit_code,
              0);
    const fs::path second = dir.path / "second.img";
    // 16384 KiB is 32768 sectors, the count the third row of the table gives.
    ASSERT_TRUE(qv::test::make_image(second, {"fat16", 16, 16384, false, false}));
    ASSERT_EQ(qv::test::run_mtool("mcopy", second, 0, {"/dev/null", "::/SECOND"}).exit_code, 0);
    {
        std::ofstream out(image, std::ios::binary | std::ios::app);
        out << qv::test::read_file(second);
    }
    // Replaces the table make_image wrote. The 0x83 row fills sectors 1 to 2047, just short of the
    // first volume. The active flag is on the third row, yet choice 0 must give the second: table
    // order decides, not the flag.
    ASSERT_TRUE(qv::test::write_partition_table(
        image, {{0, 0x83, 1, 2047}, {0, 0x06, 2048, 65536}, {0x80, 0x0E, 2048 + 65536, 32768}}));
    struct choice {
        int partition;
        const char* file;
    };
    for (const choice& c : {choice{0, "FIRST"}, choice{2, "FIRST"}, choice{3, "SECOND"}}) {
        SCOPED_TRACE(c.partition);
        fat_volume volume;
        std::string cause;
        ASSERT_TRUE(mount_image(image, {false, c.partition}, volume, cause)) << cause;
        fat_entry_info info;
        EXPECT_EQ(stat_path(volume, {c.file}, info), fat_error::none);
        // Writing in the second leaves the first whole.
        fat_error error = fat_error::none;
        // Choices 0 and 2 reach the same volume, so in the second round NEW already exists and
        // create_file has to accept that.
        const int h = create_file(volume, {"NEW"}, error);
        ASSERT_GE(h, 0);
        EXPECT_EQ(
            write_file(volume, h, 0, {reinterpret_cast<const std::uint8_t*>("abc"), 3}, error), 3);
        close_file(volume, h);
        // The next round mounts the same image for writing, and check_volume reads it after the
        // loop, so the volume is given up first.
        unmount_image(volume);
    }
    EXPECT_EQ(qv::test::check_volume(image, 2048 * 512).exit_code, 0);
    EXPECT_EQ(qv::test::check_volume(image, (2048 + 65536) * 512ull).exit_code, 0);
    fat_volume volume;
    std::string cause;
    // By default the row of another kind is passed over; asked for by number, it is refused.
    EXPECT_FALSE(mount_image(image, {false, 1}, volume, cause));
    EXPECT_EQ(cause, "partition 1 is no FAT partition");
}

} // namespace

namespace {

// The fuzz target's seeds are sound volumes of each kind in its sparse form: each mounts and
// shows what make_seeds.sh put on it, so that the fuzzing starts from images the engine reads.
TEST(fuzz_seeds_test, every_seed_is_a_sound_volume) {
    const fs::path seeds = fs::path(QV_SOURCE_DIR) / "fuzz/fatimage/seeds/fuzz_fat_image";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string sparse = qv::test::read_file(entry.path());
        ASSERT_GE(sparse.size(), 4u);
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sparse[i]); };
        // Reads n bytes as a little-endian number, highest byte first into `v`: the bytes 34 12
        // give 0x1234.
        const auto le = [&](std::size_t at, int n) {
            std::uint32_t v = 0;
            for (int i = n; i-- > 0;) v = v << 8 | byte(at + static_cast<std::size_t>(i));
            return v;
        };
        // The sparse form starts with the image size in KiB in four bytes; whatever no record
        // covers stays zero.
        std::string image(std::size_t{le(0, 4)} * 1024, '\0');
        // A record is a four-byte offset, a two-byte length and that many bytes. Its header is at
        // least 6 bytes long, so the loop moves on even at length 0. One record carries at most
        // 65535 bytes, so longer runs need several.
        for (std::size_t at = 4; at + 6 <= sparse.size();) {
            const std::size_t offset = le(at, 4);
            const std::size_t length = le(at + 4, 2);
            // Both ranges are checked before the copy. The replacement is as long as what it
            // replaces, so the image keeps its size.
            ASSERT_LE(at + 6 + length, sparse.size());
            ASSERT_LE(offset + length, image.size());
            image.replace(offset, length, sparse, at + 6, length);
            at += 6 + length;
        }
        qv::test::temp_dir dir("qv-seed-");
        qv::test::write_file(dir.path / "seed.img", image);
        fat_volume volume;
        std::string cause;
        ASSERT_TRUE(mount_image(dir.path / "seed.img", {true, 0}, volume, cause)) << cause;
        fat_entry_info info;
        EXPECT_EQ(stat_path(volume, {"NOTE.TXT"}, info), fat_error::none);
        EXPECT_EQ(stat_path(volume, {"QV", "OTHER.TXT"}, info), fat_error::none);
        ++seen;
    }
    // A seed added or removed changes this count; it also keeps an empty directory from passing.
    EXPECT_EQ(seen, 3);
}

} // namespace

// Entries after a directory's end marker are not part of it, whatever their bytes: a file made
// in the marker's slot must not bring a stale entry behind it to life (one sharing A.TXT's
// clusters here, which a delete of it would free under A.TXT).
TEST(end_marker_test, an_entry_made_at_the_end_leaves_what_lies_past_it_unseen) {
    damaged_fixture f;
    ASSERT_TRUE(f.make(false));
    const std::vector<std::uint8_t> root = f.bytes(f.root_at(), 32 * 16);
    std::uint64_t end = 0;
    while (end < root.size() && root[end] != fmt::dir_end_marker) end += 32;
    // The marker and the slot after it must both lie within the 16 entries read; this also fails
    // when no marker was found. With the marker in slot 3, `end` is 96 and the stale entry goes to
    // 128.
    ASSERT_LT(end + 32, root.size());
    // From an index into `root` to an offset in the volume, as patch() expects.
    end += f.root_at();
    const std::uint16_t a_cluster = f.first_cluster("A       TXT");
    std::vector<std::uint8_t> stale(32, 0);
    const std::string name = "OLD     TXT";
    std::copy(name.begin(), name.end(), stale.begin());
    stale[fmt::dir_attributes] = fmt::attr_archive;
    stale[fmt::dir_cluster_low] = static_cast<std::uint8_t>(a_cluster);
    stale[fmt::dir_cluster_low + 1] = static_cast<std::uint8_t>(a_cluster >> 8);
    stale[fmt::dir_size] = 8;
    // The marker itself stays in place, so the volume is still sound, and the mount below must not
    // count the stale entry as a second owner of A.TXT's clusters.
    f.patch(end + 32, stale);

    fat_volume volume;
    std::string cause;
    ASSERT_TRUE(mount_image(f.image, {false, 0}, volume, cause)) << cause;
    fat_error error = fat_error::none;
    // NEW.TXT takes the marker's slot, so the directory's end has to move on to the slot of the
    // stale entry.
    const int h = create_file(volume, {"NEW.TXT"}, error);
    ASSERT_GE(h, 0) << describe(error);
    const std::vector<std::uint8_t> bytes(100, 0x5A);
    EXPECT_EQ(write_file(volume, h, 0, bytes, error), 100);
    EXPECT_EQ(close_file(volume, h), fat_error::none);
    std::vector<fat_entry_info> entries;
    ASSERT_EQ(list_directory(volume, {}, entries), fat_error::none);
    std::vector<std::string> names;
    for (const fat_entry_info& e : entries) names.push_back(e.name);
    // Names come in the order of their slots: NEW.TXT is last, and OLD.TXT does not appear.
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "SUB", "NEW.TXT"}));
    EXPECT_EQ(delete_file(volume, {"OLD.TXT"}), fat_error::not_found);
    const int a = open_file(volume, {"A.TXT"}, false, error);
    ASSERT_GE(a, 0) << describe(error);
    // One byte more than the file holds: the read must stop at 6144 and not fill all 6145.
    std::vector<std::uint8_t> back(damaged_fixture::g_cluster_guess * 3 + 1);
    EXPECT_EQ(read_file(volume, a, 0, back, error),
              static_cast<long>(damaged_fixture::g_cluster_guess * 3));
    close_file(volume, a);
    unmount_image(volume);
    // Checked after the unmount by a separate tool, which would also notice a chain shared by two
    // entries.
    const qv::test::tool_result check = qv::test::check_volume(f.image, f.offset);
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}
