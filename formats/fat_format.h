// The on-disk layouts of a FAT disk: the boot sector and its parameter block, the FAT entries of
// the three widths, the 32-byte directory entry and the long-name entry other systems write
// before it, DOS dates and times, and the partition table of a hard disk's first sector. Byte
// offsets are named once here; the parsing rules that can be pure functions are here too, so a
// damaged boot sector or partition table is told from a sound one without touching an image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::formats {

inline std::uint16_t get_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
inline void put_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Boot sector (the first sector of the volume) and its BIOS parameter block.
inline constexpr std::size_t boot_jump = 0;                // EB xx 90 or E9 xx xx
inline constexpr std::size_t bpb_bytes_per_sector = 11;    // word: 512, 1024, 2048 or 4096
inline constexpr std::size_t bpb_sectors_per_cluster = 13; // byte: a power of two, 1-128
inline constexpr std::size_t bpb_reserved_sectors = 14;    // word: sectors before the first FAT
inline constexpr std::size_t bpb_fat_count = 16;           // byte: copies of the FAT
inline constexpr std::size_t bpb_root_entries = 17;        // word: FAT12/16 root slots; 0 on FAT32
inline constexpr std::size_t bpb_total_sectors_16 = 19;    // word: 0 when the 32-bit count holds
inline constexpr std::size_t bpb_media = 21;               // byte: F0, F8-FF
inline constexpr std::size_t bpb_fat_sectors_16 = 22;      // word: 0 on FAT32
inline constexpr std::size_t bpb_sectors_per_track = 24;   // word: the BIOS geometry
inline constexpr std::size_t bpb_heads = 26;               // word
inline constexpr std::size_t bpb_hidden_sectors = 28;      // dword: sectors before the volume
inline constexpr std::size_t bpb_total_sectors_32 = 32;    // dword
inline constexpr std::size_t bpb32_fat_sectors = 36;       // dword: FAT32 sectors of one FAT
inline constexpr std::size_t bpb32_flags = 40;             // word: FAT mirroring
inline constexpr std::size_t bpb32_version = 42;           // word: 0
inline constexpr std::size_t bpb32_root_cluster = 44;      // dword: first cluster of the root
inline constexpr std::size_t bpb32_fsinfo_sector = 48;     // word: sector of the FSInfo record
// The extended parameter block of FAT12/16 (FAT32 has the same fields 28 bytes later).
inline constexpr std::size_t bpb_drive_number = 36;       // byte: 00h floppy, 80h hard disk
inline constexpr std::size_t bpb_extended_signature = 38; // byte: 29h when the fields follow
inline constexpr std::size_t bpb_volume_serial = 39;      // dword
inline constexpr std::size_t bpb_volume_label = 43;       // 11 bytes
inline constexpr std::size_t bpb_file_system_type = 54;   // 8 bytes, "FAT12   "
inline constexpr std::size_t boot_signature = 510;        // 55 AA
inline constexpr std::uint16_t boot_signature_word = 0xAA55;

// FAT32's FSInfo sector: the free-cluster count and the next free cluster, hints a writer keeps.
inline constexpr std::size_t fsinfo_lead = 0;         // dword 41615252h
inline constexpr std::size_t fsinfo_struct = 484;     // dword 61417272h
inline constexpr std::size_t fsinfo_free_count = 488; // dword, FFFFFFFFh when unknown
inline constexpr std::size_t fsinfo_next_free = 492;  // dword, FFFFFFFFh when unknown
inline constexpr std::uint32_t fsinfo_lead_word = 0x41615252;
inline constexpr std::uint32_t fsinfo_struct_word = 0x61417272;

enum class fat_kind { fat12, fat16, fat32 };

// The volume's geometry as the parameter block gives it, in sectors from the volume's start.
struct fat_geometry {
    fat_kind kind = fat_kind::fat12;
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t fat_sectors = 0;  // of one FAT
    std::uint32_t root_entries = 0; // FAT12/16 fixed root
    std::uint32_t root_sectors = 0; // FAT12/16 fixed root
    std::uint32_t total_sectors = 0;
    std::uint32_t first_root_sector = 0; // FAT12/16
    std::uint32_t first_data_sector = 0;
    std::uint32_t cluster_count = 0; // clusters 2 .. cluster_count + 1 exist
    std::uint32_t root_cluster = 0;  // FAT32
    std::uint32_t fsinfo_sector = 0; // FAT32; 0 when none
    std::uint32_t bytes_per_cluster() const { return bytes_per_sector * sectors_per_cluster; }
};

// Whether a sector begins as a boot sector does: a short or a near jump over its parameters.
inline bool has_boot_jump(std::span<const std::uint8_t> sector) {
    return !sector.empty() && (sector[boot_jump] == 0xEB || sector[boot_jump] == 0xE9);
}

// Reads the parameter block of a boot sector (at least 512 bytes) into `geometry`; the kind
// follows from the count of clusters, as every FAT reader decides it. Empty on success, else what
// is wrong with it ("bytes per sector 700", "FAT too small for its clusters", ...).
std::string parse_boot_sector(std::span<const std::uint8_t> sector, fat_geometry& geometry);

// The kind of FAT a volume of this many clusters has.
constexpr fat_kind fat_kind_for_clusters(std::uint32_t clusters) {
    return clusters < 4085 ? fat_kind::fat12 : clusters < 65525 ? fat_kind::fat16 : fat_kind::fat32;
}

// FAT entries: 0 free; 2 .. the last cluster the next one; the bad mark; end-of-chain marks from
// the first end value up. FAT32 entries keep their top four bits as found.
inline constexpr std::uint32_t fat_free = 0;
constexpr std::uint32_t fat_bad_mark(fat_kind kind) {
    return kind == fat_kind::fat12 ? 0xFF7u : kind == fat_kind::fat16 ? 0xFFF7u : 0x0FFFFFF7u;
}
constexpr std::uint32_t fat_end_mark(fat_kind kind) { // written at a chain's end
    return kind == fat_kind::fat12 ? 0xFFFu : kind == fat_kind::fat16 ? 0xFFFFu : 0x0FFFFFFFu;
}
constexpr bool fat_is_end(fat_kind kind, std::uint32_t entry) {
    return entry >= fat_bad_mark(kind) + 1;
}
inline constexpr std::uint32_t fat32_entry_mask = 0x0FFFFFFF;

// The 32-byte directory entry.
inline constexpr std::size_t dir_entry_bytes = 32;
inline constexpr std::size_t dir_name = 0; // 11 bytes: name and extension, blank-padded
inline constexpr std::size_t dir_attributes = 11;
inline constexpr std::size_t dir_case_flags = 12; // lower-case name or extension (NT)
inline constexpr std::size_t dir_create_tenths = 13;
inline constexpr std::size_t dir_create_time = 14;
inline constexpr std::size_t dir_create_date = 16;
inline constexpr std::size_t dir_access_date = 18;
inline constexpr std::size_t dir_cluster_high = 20; // FAT32: high word of the first cluster
inline constexpr std::size_t dir_write_time = 22;
inline constexpr std::size_t dir_write_date = 24;
inline constexpr std::size_t dir_cluster_low = 26;
inline constexpr std::size_t dir_size = 28;          // dword
inline constexpr std::uint8_t dir_end_marker = 0x00; // first name byte: no entry here or after
inline constexpr std::uint8_t dir_deleted_marker = 0xE5;
inline constexpr std::uint8_t dir_e5_escape = 0x05; // first name byte standing for E5h

inline constexpr std::uint8_t attr_read_only = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_volume_label = 0x08;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;
inline constexpr std::uint8_t attr_long_name =
    0x0F; // the four low bits together: a long-name entry

using dir_entry = std::array<std::uint8_t, dir_entry_bytes>;

// The long-name entry: pieces of a long name, last piece first, each carrying the checksum of
// the short name it belongs to.
inline constexpr std::size_t lfn_order = 0; // piece number, 40h on the last piece
inline constexpr std::size_t lfn_checksum = 13;
inline constexpr std::uint8_t lfn_last_piece = 0x40;

// The checksum a long-name entry carries of the 11 name bytes of its short entry.
constexpr std::uint8_t short_name_checksum(std::span<const std::uint8_t, 11> name) {
    std::uint8_t sum = 0;
    for (std::uint8_t c : name) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

// "README.TXT" as its 11 stored bytes ("README  TXT"); the caller passes a valid upper-case 8.3
// name. A first byte of E5h is stored as the escape 05h.
std::array<std::uint8_t, 11> short_name_bytes(std::string_view name);
// The stored 11 bytes as "README.TXT" (the escape undone, blanks dropped).
std::string short_name_text(std::span<const std::uint8_t, 11> bytes);

// DOS date (years since 1980, month, day) and time (hours, minutes, two-second steps).
constexpr std::uint16_t dos_date(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr std::uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// The partition table in a hard disk's first sector: four 16-byte entries.
inline constexpr std::size_t mbr_partition_table = 446;
inline constexpr std::size_t mbr_partition_entry_bytes = 16;
inline constexpr std::size_t mbr_partition_count = 4;
inline constexpr std::size_t part_status = 0; // 00h or 80h (active)
inline constexpr std::size_t part_type = 4;
inline constexpr std::size_t part_first_lba = 8; // dword
inline constexpr std::size_t part_sectors = 12;  // dword
inline constexpr std::size_t mbr_sector_bytes = 512;

inline constexpr std::uint8_t part_type_gpt_protective = 0xEE;
// The partition types of FAT volumes (hidden forms included).
constexpr bool is_fat_partition_type(std::uint8_t type) {
    switch (type & 0xEF) { // 1xh: the hidden form of 0xh
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E: return true;
    default: return false;
    }
}
constexpr bool is_extended_partition_type(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

} // namespace qv::formats
