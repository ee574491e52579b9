// Disk images made and checked by the FAT tools of the field (dosfstools and mtools), the
// independent implementation the image engine is held against: images of every FAT kind, on
// their own or behind a partition table, files put in and read back, and the file-system check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct image_kind {
    const char* name;
    int fat_bits;          // 12, 16 or 32
    std::uint32_t size_kb; // of the whole image
    bool partitioned;      // an MBR with one partition at sector 2048
    bool floppy;           // a 1.44 MB floppy made by mformat
};

// The kinds every image test runs over.
const std::vector<image_kind>& image_kinds();

// Makes the image (removing what stood at `path`), with the volume label "QVTEST".
bool make_image(const std::filesystem::path& path, const image_kind& kind);

// Byte offset of the volume in an image of this kind.
std::uint64_t volume_offset(const image_kind& kind);

// Writes an MBR partition table of up to four entries into the image's first sector.
struct partition_entry {
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t first_lba = 0;
    std::uint32_t sectors = 0;
};
bool write_partition_table(const std::filesystem::path& image,
                           const std::vector<partition_entry>& entries);

// An mtools command ("mcopy", "mdir", ...) with `-i image@@offset` put before its arguments;
// its exit status and output.
struct tool_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};
tool_result run_mtool(const std::string& tool, const std::filesystem::path& image,
                      std::uint64_t offset, const std::vector<std::string>& args);

// fsck.fat -n over the volume (copied out of a partitioned image first): clean is exit 0 and
// no line of repairs.
tool_result check_volume(const std::filesystem::path& image, std::uint64_t offset);

// Whether a report of check_volume names only what a volume stopped half-way may hold: clusters
// no entry holds, nothing else.
bool fsck_found_only_lost_clusters(const std::string& report);

// Copies everything below the host directory `dir` into the volume's root (mcopy -s), and
// everything on the volume into `dir` (made when missing); false when mtools refuses.
bool put_tree(const std::filesystem::path& image, std::uint64_t offset,
              const std::filesystem::path& dir);
bool take_tree(const std::filesystem::path& image, std::uint64_t offset,
               const std::filesystem::path& dir);

// Bytes of the image from `at`, and a patch of them.
std::vector<std::uint8_t> read_image_bytes(const std::filesystem::path& image, std::uint64_t at,
                                           std::size_t count);
bool patch_image(const std::filesystem::path& image, std::uint64_t at,
                 const std::vector<std::uint8_t>& bytes);

} // namespace qv::test
