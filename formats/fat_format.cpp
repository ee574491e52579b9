/*
 * Decodes the parameter block of a FAT boot sector into a fat_geometry, refusing values that
 * contradict each other, and converts file names between dotted text and the padded 11-byte
 * directory form. Parsing runs in dependency order: sector and FAT sizes give the start of the
 * data area, that gives the cluster count, and the count decides the FAT kind against which the
 * remaining fields are checked. The name converters share no state with the parser.
 */
#include "formats/fat_format.h"

#include <bit>

namespace qv::formats {

// Returns an empty string on success, otherwise the cause. After a refusal `g` may be partly
// filled, so use it only when the result is empty.
std::string parse_boot_sector(std::span<const std::uint8_t> sector, fat_geometry& g) {
    if (sector.size() < 512) return "boot sector cut short";
    if (!has_boot_jump(sector)) return "no boot sector jump";
    g = fat_geometry{};
    g.bytes_per_sector = get_le16(sector, bpb_bytes_per_sector);
    if (g.bytes_per_sector < 512 || g.bytes_per_sector > 4096 ||
        !std::has_single_bit(g.bytes_per_sector))
        return "bytes per sector " + std::to_string(g.bytes_per_sector);
    g.sectors_per_cluster = sector[bpb_sectors_per_cluster];
    if (g.sectors_per_cluster == 0 || !std::has_single_bit(g.sectors_per_cluster))
        return "sectors per cluster " + std::to_string(g.sectors_per_cluster);
    if (g.bytes_per_cluster() > 64 * 1024)
        return "clusters of " + std::to_string(g.bytes_per_cluster()) + " bytes";
    g.reserved_sectors = get_le16(sector, bpb_reserved_sectors);
    if (g.reserved_sectors == 0) return "no reserved sector";
    g.fat_count = sector[bpb_fat_count];
    if (g.fat_count == 0 || g.fat_count > 4) return "FAT count " + std::to_string(g.fat_count);
    const std::uint8_t media = sector[bpb_media];
    if (media != 0xF0 && media < 0xF8) return "media byte " + std::to_string(media);
    g.root_entries = get_le16(sector, bpb_root_entries);
    g.total_sectors = get_le16(sector, bpb_total_sectors_16);
    if (g.total_sectors == 0) g.total_sectors = get_le32(sector, bpb_total_sectors_32);
    g.fat_sectors = get_le16(sector, bpb_fat_sectors_16);
    // A zero 16-bit FAT size marks the FAT32 layout; the kind itself comes later from the cluster
    // count, and the two must agree.
    const bool fat32_layout = g.fat_sectors == 0;
    if (fat32_layout) {
        g.fat_sectors = get_le32(sector, bpb32_fat_sectors);
        if (g.root_entries != 0) return "FAT32 with a fixed root directory";
    }
    if (g.fat_sectors == 0) return "FAT of no sectors";
    // Rounds up to whole sectors: 224 entries of 32 bytes with 512-byte sectors give (7168 + 511)
    // / 512 = 14. FAT32 has no fixed root, so this yields 0.
    g.root_sectors = static_cast<std::uint32_t>(
        (std::uint64_t{g.root_entries} * dir_entry_bytes + g.bytes_per_sector - 1) /
        g.bytes_per_sector);
    // Summed in 64 bits so that a huge FAT size cannot wrap past the check; once it passes, the
    // 32-bit sums below are exact.
    const std::uint64_t meta = std::uint64_t{g.reserved_sectors} +
                               std::uint64_t{g.fat_count} * g.fat_sectors + g.root_sectors;
    if (meta >= g.total_sectors) return "no room for data after the FATs";
    g.first_root_sector =
        static_cast<std::uint32_t>(g.reserved_sectors + g.fat_count * g.fat_sectors);
    g.first_data_sector = static_cast<std::uint32_t>(meta);
    // Sectors left over at the end that do not fill a cluster are dropped.
    g.cluster_count = (g.total_sectors - g.first_data_sector) / g.sectors_per_cluster;
    if (g.cluster_count == 0) return "no data clusters";
    g.kind = fat_kind_for_clusters(g.cluster_count);
    if (fat32_layout != (g.kind == fat_kind::fat32))
        return fat32_layout
                   ? "FAT32 layout with " + std::to_string(g.cluster_count) + " clusters"
                   : "FAT12/16 layout with " + std::to_string(g.cluster_count) + " clusters";
    if (g.kind != fat_kind::fat32 && g.root_entries == 0) return "no root directory";
    if (g.cluster_count > 0x0FFFFFF5 - 2) return "too many clusters";
    const std::uint64_t bits = g.kind == fat_kind::fat12 ? 12 : g.kind == fat_kind::fat16 ? 16 : 32;
    // Entries 0 and 1 hold no cluster, hence the two extra. With 2847 clusters, FAT12 needs 2849 x
    // 12 = 34188 bits, and 9 sectors of 512 bytes hold 36864.
    if (std::uint64_t{g.fat_sectors} * g.bytes_per_sector * 8 < (g.cluster_count + 2ull) * bits)
        return "FAT too small for its clusters";
    if (g.kind == fat_kind::fat32) {
        if (get_le16(sector, bpb32_version) != 0) return "FAT32 version not 0";
        g.root_cluster = get_le32(sector, bpb32_root_cluster);
        // Clusters are numbered from 2, so the last is the count plus 1.
        if (g.root_cluster < 2 || g.root_cluster > g.cluster_count + 1)
            return "root cluster " + std::to_string(g.root_cluster) + " out of range";
        g.fsinfo_sector = get_le16(sector, bpb32_fsinfo_sector);
        // An unusable FSInfo sector does not refuse the volume; 0 stands for none.
        if (g.fsinfo_sector == 0xFFFF || g.fsinfo_sector >= g.reserved_sectors) g.fsinfo_sector = 0;
    }
    return "";
}

// "README.TXT" becomes "README", two spaces, "TXT". Longer parts are cut silently and case is
// kept, so callers must pass a valid upper-case name.
std::array<std::uint8_t, 11> short_name_bytes(std::string_view name) {
    std::array<std::uint8_t, 11> bytes;
    bytes.fill(' ');
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    for (std::size_t i = 0; i < base.size() && i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(base[i]);
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(ext[i]);
    // A first byte equal to the deleted marker would make a live entry look erased, so it is
    // stored escaped; short_name_text reverses this.
    if (bytes[0] == dir_deleted_marker) bytes[0] = dir_e5_escape;
    return bytes;
}

std::string short_name_text(std::span<const std::uint8_t, 11> bytes) {
    std::string name;
    for (std::size_t i = 0; i < 8 && bytes[i] != ' '; ++i) name += static_cast<char>(bytes[i]);
    if (!name.empty() && static_cast<std::uint8_t>(name[0]) == dir_e5_escape)
        name[0] = static_cast<char>(dir_deleted_marker);
    // A blank extension adds no dot.
    if (bytes[8] != ' ') {
        name += '.';
        for (std::size_t i = 8; i < 11 && bytes[i] != ' '; ++i) name += static_cast<char>(bytes[i]);
    }
    return name;
}

} // namespace qv::formats
