// The FAT layouts' pure rules: a boot sector's parameters read into the volume's geometry (the
// kind decided by the count of clusters) or refused with what is wrong; short names to and from
// their 11 stored bytes; the long-name checksum; DOS dates and times.
#include "formats/fat_format.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

using namespace qv::formats;

namespace {

// The boot sector of a 1.44 MB floppy: 512-byte sectors, one per cluster, one reserved, two
// FATs of nine sectors, 224 root entries, 2880 sectors.
std::array<std::uint8_t, 512> floppy_boot_sector() {
    // Starts from zeros, so each field not set below reads as 0, among them the 32-bit sector
    // count.
    std::array<std::uint8_t, 512> s{};
    s[boot_jump] = 0xEB;
    put_le16(s, bpb_bytes_per_sector, 512);
    s[bpb_sectors_per_cluster] = 1;
    put_le16(s, bpb_reserved_sectors, 1);
    s[bpb_fat_count] = 2;
    put_le16(s, bpb_root_entries, 224);
    put_le16(s, bpb_total_sectors_16, 2880);
    s[bpb_media] = 0xF0;
    put_le16(s, bpb_fat_sectors_16, 9);
    put_le16(s, boot_signature, boot_signature_word);
    return s;
}

// A FAT32 volume of 600000 sectors, one per cluster, 32 reserved, two FATs of 4700 sectors.
std::array<std::uint8_t, 512> fat32_boot_sector() {
    // Keeps the floppy's jump, signature, 512-byte sectors, one sector per cluster and two FATs,
    // and changes only what FAT32 stores differently.
    std::array<std::uint8_t, 512> s = floppy_boot_sector();
    put_le16(s, bpb_reserved_sectors, 32);
    put_le16(s, bpb_root_entries, 0);
    // A 16-bit count of 0 sends the reader to the 32-bit field set on the next line.
    put_le16(s, bpb_total_sectors_16, 0);
    put_le32(s, bpb_total_sectors_32, 600000);
    s[bpb_media] = 0xF8;
    put_le16(s, bpb_fat_sectors_16, 0);
    // 4700 sectors of 128 four-byte entries give 601600 entries, enough for the volume's 590568
    // clusters and the two reserved entries.
    put_le32(s, bpb32_fat_sectors, 4700);
    put_le32(s, bpb32_root_cluster, 2);
    put_le16(s, bpb32_fsinfo_sector, 1);
    return s;
}

TEST(fat_format_test, a_floppy_boot_sector_gives_its_geometry) {
    fat_geometry g;
    ASSERT_EQ(parse_boot_sector(floppy_boot_sector(), g), "");
    EXPECT_EQ(g.kind, fat_kind::fat12);
    // 224 entries of 32 bytes fill 14 sectors. The root starts after the reserved sector and two
    // FATs of nine, at 19, and the data at 33. That leaves 2880 - 33 = 2847 clusters, few enough
    // for FAT12.
    EXPECT_EQ(g.root_sectors, 14u);
    EXPECT_EQ(g.first_root_sector, 19u);
    EXPECT_EQ(g.first_data_sector, 33u);
    EXPECT_EQ(g.cluster_count, 2847u);
    EXPECT_EQ(g.bytes_per_cluster(), 512u);
}

TEST(fat_format_test, a_fat32_boot_sector_gives_its_geometry) {
    fat_geometry g;
    ASSERT_EQ(parse_boot_sector(fat32_boot_sector(), g), "");
    EXPECT_EQ(g.kind, fat_kind::fat32);
    // With no fixed root area, the data begins right after the reserved sectors and the FATs, at
    // 32 + 9400 = 9432.
    EXPECT_EQ(g.first_data_sector, 32u + 2 * 4700);
    EXPECT_EQ(g.cluster_count, 600000u - 9432);
    EXPECT_EQ(g.root_cluster, 2u);
    EXPECT_EQ(g.fsinfo_sector, 1u);
}

TEST(fat_format_test, a_damaged_boot_sector_is_refused_with_what_is_wrong) {
    using sector = std::array<std::uint8_t, 512>;
    // One change to an otherwise sound sector and the exact text it must be refused with; fat32
    // picks which of the two sectors is changed.
    struct damage {
        const char* what;
        bool fat32;
        std::function<void(sector&)> patch;
        const char* refusal;
    };
    // The numbers in the texts follow from the patch. A FAT of 2 sectors holds 682 entries of 12
    // bits, too few for 2861 clusters, and 20000 sectors less the 9432 before the data leave 10568
    // clusters, too few for FAT32.
    const damage cases[] = {
        {"no jump", false, [](sector& s) { s[boot_jump] = 0; }, "no boot sector jump"},
        {"odd sector size", false, [](sector& s) { put_le16(s, bpb_bytes_per_sector, 500); },
         "bytes per sector 500"},
        {"huge sector size", false, [](sector& s) { put_le16(s, bpb_bytes_per_sector, 8192); },
         "bytes per sector 8192"},
        {"no sectors per cluster", false, [](sector& s) { s[bpb_sectors_per_cluster] = 0; },
         "sectors per cluster 0"},
        {"clusters past 64 KB", false,
         [](sector& s) {
             // 4096 * 32 = 131072 bytes, twice the limit of 64 KB, though each value is allowed by
             // itself.
             put_le16(s, bpb_bytes_per_sector, 4096);
             s[bpb_sectors_per_cluster] = 32;
         },
         "clusters of 131072 bytes"},
        {"no reserved sector", false, [](sector& s) { put_le16(s, bpb_reserved_sectors, 0); },
         "no reserved sector"},
        {"five FATs", false, [](sector& s) { s[bpb_fat_count] = 5; }, "FAT count 5"},
        {"media byte", false, [](sector& s) { s[bpb_media] = 0x12; }, "media byte 18"},
        {"FATs fill the disk", false, [](sector& s) { put_le16(s, bpb_fat_sectors_16, 2000); },
         "no room for data after the FATs"},
        {"FAT too small", false, [](sector& s) { put_le16(s, bpb_fat_sectors_16, 2); },
         "FAT too small for its clusters"},
        {"no root", false, [](sector& s) { put_le16(s, bpb_root_entries, 0); },
         "no root directory"},
        {"FAT12/16 with FAT32 clusters", false,
         [](sector& s) {
             // The count moves to the 32-bit field because 4000000 doesn't fit in 16 bits. Less 1
             // reserved sector, 120000 of FATs and 14 of root, that leaves 3879985 clusters.
             put_le16(s, bpb_total_sectors_16, 0);
             put_le32(s, bpb_total_sectors_32, 4000000);
             put_le16(s, bpb_fat_sectors_16, 60000);
         },
         "FAT12/16 layout with 3879985 clusters"},
        {"FAT32 with few clusters", true,
         [](sector& s) { put_le32(s, bpb_total_sectors_32, 20000); },
         "FAT32 layout with 10568 clusters"},
        {"FAT32 with a fixed root", true, [](sector& s) { put_le16(s, bpb_root_entries, 16); },
         "FAT32 with a fixed root directory"},
        {"FAT32 root cluster past the disk", true,
         [](sector& s) { put_le32(s, bpb32_root_cluster, 900000); },
         "root cluster 900000 out of range"},
        {"FAT32 version", true, [](sector& s) { put_le16(s, bpb32_version, 1); },
         "FAT32 version not 0"},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that the patches don't add up.
        sector s = c.fat32 ? fat32_boot_sector() : floppy_boot_sector();
        c.patch(s);
        fat_geometry g;
        EXPECT_EQ(parse_boot_sector(s, g), c.refusal);
    }
    fat_geometry g;
    // The temporary array lives until the end of the whole expression, so the span of its first
    // 100 bytes stays valid during the call.
    EXPECT_EQ(parse_boot_sector(std::span<const std::uint8_t>(floppy_boot_sector().data(), 100), g),
              "boot sector cut short");
}

TEST(fat_format_test, the_kind_follows_the_count_of_clusters) {
    // The values on both sides of each limit: FAT12 ends at 4084 clusters and FAT16 at 65524.
    EXPECT_EQ(fat_kind_for_clusters(4084), fat_kind::fat12);
    EXPECT_EQ(fat_kind_for_clusters(4085), fat_kind::fat16);
    EXPECT_EQ(fat_kind_for_clusters(65524), fat_kind::fat16);
    EXPECT_EQ(fat_kind_for_clusters(65525), fat_kind::fat32);
    // End marks start at FF8h in the low bits of an entry; the value just below, FF7h, marks a bad
    // cluster and must not be taken for an end.
    EXPECT_TRUE(fat_is_end(fat_kind::fat12, 0xFF8));
    EXPECT_FALSE(fat_is_end(fat_kind::fat12, 0xFF7));
    EXPECT_TRUE(fat_is_end(fat_kind::fat16, 0xFFFF));
    EXPECT_FALSE(fat_is_end(fat_kind::fat32, 0x0FFFFFF7));
}

TEST(fat_format_test, short_names_go_to_their_stored_bytes_and_back) {
    struct name_case {
        const char* name;
        const char* stored;
    };
    // The name is padded with spaces to eight characters and the extension to three, and the dot
    // is not stored. Reading back drops the padding and puts in a dot only when there is an
    // extension.
    const name_case cases[] = {
        {"README.TXT", "README  TXT"},   {"A", "A          "},   {"HOLD$$$$", "HOLD$$$$   "},
        {"12345678.ABC", "12345678ABC"}, {"X.Y", "X       Y  "},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<std::uint8_t, 11> bytes = short_name_bytes(c.name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.stored);
        EXPECT_EQ(short_name_text(bytes), c.name);
    }
    // A first byte E5h is stored as 05h, which reads back as E5h.
    const std::array<std::uint8_t, 11> e5 = short_name_bytes("\xE5X.Y");
    EXPECT_EQ(e5[0], dir_e5_escape);
    // The X also ends the hex escape in the literal, since it is no hex digit.
    EXPECT_EQ(short_name_text(e5), "\xE5X.Y");
}

TEST(fat_format_test, the_long_name_checksum_and_dos_dates) {
    // Rotate right by one and add, over "README  TXT".
    std::uint8_t sum = 0;
    // Worked out here separately, so the function is checked against the rule itself; the cast to
    // one byte drops the carry.
    for (char c : std::string("README  TXT"))
        sum =
            static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<std::uint8_t>(c));
    EXPECT_EQ(short_name_checksum(short_name_bytes("README.TXT")), sum);
    // 41h for the A, then ten spaces: C0h, 80h, 60h, 50h, 48h, 44h, 42h, 41h, C0h, 80h.
    EXPECT_EQ(short_name_checksum(short_name_bytes("A")), 0x80);
    // Years count from 1980 in the bits above the month and day, so the first day is 0, 1 << 5 and
    // 1, together 21h.
    EXPECT_EQ(dos_date(1980, 1, 1), 0x0021);
    EXPECT_EQ(dos_date(2027, 1, 4), (47 << 9) | (1 << 5) | 4);
    // Seconds are stored in steps of two, so 59 becomes 29.
    EXPECT_EQ(dos_time(23, 59, 59), (23 << 11) | (59 << 5) | 29);
}

TEST(fat_format_test, partition_types) {
    // The last six are the first six with 10h added, the hidden forms of the same types.
    for (std::uint8_t t : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E})
        EXPECT_TRUE(is_fat_partition_type(t)) << int{t};
    // 15h is 05h with the same 10h added, which must not turn an extended partition into a FAT
    // one.
    for (std::uint8_t t : {0x00, 0x05, 0x07, 0x0F, 0x15, 0x83, 0xEE})
        EXPECT_FALSE(is_fat_partition_type(t)) << int{t};
    EXPECT_TRUE(is_extended_partition_type(0x05));
    EXPECT_TRUE(is_extended_partition_type(0x0F));
    EXPECT_FALSE(is_extended_partition_type(0x06));
}

} // namespace
