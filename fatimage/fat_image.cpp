/*
 * Reads and changes a FAT12, FAT16 or FAT32 volume inside an image file, and can also build a
 * blank floppy image. Mounting locks the image, finds the volume, loads its FAT into memory and
 * walks the directory tree before accepting it. Paths lead through find_place to a directory
 * entry; open files share one node per entry, which their handles point to. A file's new size
 * stays in memory until write_node, reached by flushing or closing. Disk writes are ordered with
 * syncs so that a stop half-way tends to leave unowned clusters, not clusters owned twice.
 */
#include "fatimage/fat_image.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qv::fatimage {

namespace fmt = qv::formats;

// The descriptor held so far is closed before the other one is taken, and the source is set to -1
// so that its destructor does not close the same number a second time. Without the self check,
// assigning an object to itself would close its descriptor and then lose it.
image_fd& image_fd::operator=(image_fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

// Closing the image is also what gives up the lock taken in mount_image, since that lock belongs
// to the open file. Resetting a fat_volume, as the failing paths of the mount do, therefore leaves
// the image free for other programs.
image_fd::~image_fd() {
    if (fd >= 0) ::close(fd);
}

namespace {

using path_parts = std::vector<std::string>;

// ---- Bytes of the image, never outside the volume.

// pread or pwrite over `count` bytes from `offset` of the image, again where interrupted, until
// every byte has passed or the image stops taking or giving them.
template <typename Byte, typename Transfer>
bool transfer_all(Transfer transfer, int fd, Byte* bytes, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        // One call may move fewer bytes than asked, so pointer, count and offset advance by what
        // passed. When 4096 bytes are wanted and 1000 pass, the next call asks for 3096 bytes,
        // 1000 further on.
        const ssize_t done = transfer(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        // Zero bytes read means the end of the image. Counting it as a failure keeps the loop from
        // turning forever on an image that was cut short.
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool read_bytes(const fat_volume& v, std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    // Positions are relative to the volume, and volume_start is added last. The limit is tested by
    // subtraction so that a huge `count` cannot wrap a sum: in a volume of 1000 bytes, a read at
    // 900 may take 100 bytes, and 101 are refused.
    if (at > v.volume_bytes || count > v.volume_bytes - at) return false;
    return transfer_all(::pread, v.image.fd, buffer, count, v.volume_start + at);
}

// Directory sectors, file data and the FSInfo sector are written through here, which keeps the
// directory cache equal to what goes to the image. The FAT copies go through write_fat_area
// instead, as they are not in that cache. A new writer that called pwrite itself on a directory
// would leave load_dir returning old entries.
bool write_bytes(fat_volume& v, std::uint64_t at, const std::uint8_t* data, std::size_t count) {
    if (v.read_only || at > v.volume_bytes || count > v.volume_bytes - at) return false;
    // Directory clusters kept in memory take what is written over them.
    for (auto it = v.directory_cache.upper_bound(at + count); it != v.directory_cache.begin();) {
        // upper_bound gives the first region that starts past the end of the write, so the walk
        // goes backwards from there over the regions that could overlap it.
        --it;
        const std::uint64_t start = it->first;
        const std::uint64_t end = start + it->second.size();
        if (end <= at) {
            // A region that ends before the write does not settle the search, because an earlier
            // and longer one might still reach into it. Once a region starts 2 MB or more before
            // `at`, neither it nor one before it can, as load_dir and the 16-bit root entry count
            // keep directories within that length.
            if (start + (std::uint64_t{1} << 21) <= at) break; // no cached region is longer
            continue;
        }
        // Just the overlap is copied. For a cached region at 1024 to 1536 and a write of 512 bytes
        // at 1280, `from` is 1280 and `to` is 1536: the first 256 bytes of the data land at offset
        // 256 of the region.
        const std::uint64_t from = std::max(start, at);
        const std::uint64_t to = std::min(end, at + count);
        std::copy(data + (from - at), data + (to - at),
                  it->second.begin() + static_cast<std::ptrdiff_t>(from - start));
    }
    return transfer_all(::pwrite, v.image.fd, data, count, v.volume_start + at);
}

// A directory's cluster (or the fixed root) from memory once read: the lock keeps every other
// writer away, and every write of the image passes write_bytes, which keeps the copy current.
bool read_directory_bytes(fat_volume& v, std::uint64_t at, std::uint8_t* buffer,
                          std::size_t count) {
    // The cache is keyed by the start of the region, and a copy of another length does not count
    // as a hit. The new bytes are read before the old copy is dropped, so a failed read leaves the
    // cache as it was.
    auto it = v.directory_cache.find(at);
    if (it == v.directory_cache.end() || it->second.size() != count) {
        std::vector<std::uint8_t> bytes(count);
        if (!read_bytes(v, at, bytes.data(), count)) return false;
        if (it != v.directory_cache.end()) v.directory_cache.erase(it);
        it = v.directory_cache.emplace(at, std::move(bytes)).first;
    }
    std::copy(it->second.begin(), it->second.end(), buffer);
    return true;
}

// Data on its way to the disk while the program goes on: the sync that must come before a
// file's entry then finds little left to write. Every 2 MB of file data written, the kernel is
// asked to start writing what the image holds back, and never waited for.
void start_writeback(fat_volume& v, std::uint64_t count) {
    constexpr std::uint64_t step = 2u << 20;
    v.unsent_bytes += count;
    if (v.unsent_bytes < step) return;
    // Offset 0 with length 0 covers the image from its start to its end. The call gives no promise
    // that the data is on the disk, so the order of steps must rest on sync_image alone, even
    // right after a writeback.
    v.unsent_bytes = 0;
    ::sync_file_range(v.image.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// The barrier between two steps whose order matters: what was written before it is on the disk
// before the next write begins. fdatasync is enough because writes to a mounted volume stay inside
// the image's existing length, so no new file size has to be stored with them.
bool sync_image(const fat_volume& v) {
    return ::fdatasync(v.image.fd) == 0;
}

std::uint64_t sector_bytes(const fat_volume& v) {
    return v.geometry.bytes_per_sector;
}
std::uint64_t cluster_bytes(const fat_volume& v) {
    return v.geometry.bytes_per_cluster();
}

// Cluster numbers start at 2, which is the first data sector. On a 1.44 MB floppy the data begins
// at sector 33 with one sector a cluster, so cluster 5 is sector 36, byte 18432 of the volume. A
// cluster below 2 would wrap the subtraction, so callers pass numbers that have been checked or
// come from find_free_cluster.
std::uint64_t cluster_at(const fat_volume& v, std::uint32_t cluster) {
    return (std::uint64_t{v.geometry.first_data_sector} +
            std::uint64_t{cluster - 2} * v.geometry.sectors_per_cluster) *
           sector_bytes(v);
}

// The last valid number is one more than the count, since numbering starts at 2. A floppy with
// 2847 data clusters uses 2 to 2848.
bool cluster_in_range(const fat_volume& v, std::uint32_t cluster) {
    return cluster >= 2 && cluster <= v.geometry.cluster_count + 1;
}

// ---- FAT entries, kept in memory and written back sector by sector.

std::uint32_t fat_get(const fat_volume& v, std::uint32_t n) {
    const std::span<const std::uint8_t> fat(v.fat);
    switch (v.geometry.kind) {
    case fmt::fat_kind::fat12: {
        // Two FAT12 entries share three bytes, so entry n begins at byte n + n / 2. Entry 4 is the
        // low 12 bits of the word at byte 6; entry 5 is the high 12 bits of the word at byte 7.
        const std::uint16_t word = fmt::get_le16(fat, n + n / 2);
        return (n & 1) != 0 ? word >> 4 : word & 0xFFFu;
    }
    case fmt::fat_kind::fat16: return fmt::get_le16(fat, std::size_t{n} * 2);
    case fmt::fat_kind::fat32:
        return fmt::get_le32(fat, std::size_t{n} * 4) & fmt::fat32_entry_mask;
    }
    return 0;
}

// Changes are tracked by sector within one FAT copy. write_fat then writes the same sectors to
// each copy on the disk.
void mark_fat_changed(fat_volume& v, std::size_t byte) {
    v.fat_changed[byte / sector_bytes(v)] = 1;
    v.fat_dirty = true;
}

// Changes the FAT in memory alone; nothing reaches the image until write_fat. The free count
// follows the move from free to used or back, so setting a used entry to another link, or freeing
// a free one, leaves it unchanged. Changes must pass through here, or free_clusters and the marks
// of changed sectors no longer fit the FAT.
void fat_set(fat_volume& v, std::uint32_t n, std::uint32_t value) {
    const std::span<std::uint8_t> fat(v.fat);
    const std::uint32_t old = fat_get(v, n);
    if (old == fmt::fat_free && value != fmt::fat_free) --v.free_clusters;
    if (old != fmt::fat_free && value == fmt::fat_free) ++v.free_clusters;
    std::size_t at = 0;
    switch (v.geometry.kind) {
    case fmt::fat_kind::fat12: {
        at = n + n / 2;
        std::uint16_t word = fmt::get_le16(fat, at);
        // Four bits of the word belong to the neighbouring entry and are kept: the low four when n
        // is odd, the high four when it is even.
        word = (n & 1) != 0 ? static_cast<std::uint16_t>((word & 0x000F) | (value << 4))
                            : static_cast<std::uint16_t>((word & 0xF000) | (value & 0xFFF));
        fmt::put_le16(fat, at, word);
        // A FAT12 entry can lie across two sectors. With 512-byte sectors, entry 341 begins at
        // byte 511 and ends in byte 512, so sectors 0 and 1 must both be marked. The mark after
        // the switch covers the first byte.
        mark_fat_changed(v, at + 1);
        break;
    }
    case fmt::fat_kind::fat16:
        at = std::size_t{n} * 2;
        fmt::put_le16(fat, at, static_cast<std::uint16_t>(value));
        break;
    case fmt::fat_kind::fat32: {
        at = std::size_t{n} * 4;
        // A FAT32 entry uses 28 of its 32 bits; the upper four are not part of the link and are
        // carried over from the old value.
        const std::uint32_t top = fmt::get_le32(fat, at) & ~fmt::fat32_entry_mask;
        fmt::put_le32(fat, at, top | (value & fmt::fat32_entry_mask));
        break;
    }
    }
    mark_fat_changed(v, at);
}

// FAT32 keeps a count of free clusters in its FSInfo sector. While a mount changes the FAT the
// count on the disk says "unknown", which the check of a volume stopped half-way accepts; the
// true count is written when the mount ends.
bool write_fsinfo(fat_volume& v, bool known) {
    // Volumes that are not FAT32, or that name no FSInfo sector, have nothing to update, and that
    // counts as success so that write_fat can go on.
    if (v.geometry.kind != fmt::fat_kind::fat32 || v.geometry.fsinfo_sector == 0) return true;
    std::vector<std::uint8_t> info(sector_bytes(v));
    const std::uint64_t at = v.geometry.fsinfo_sector * sector_bytes(v);
    if (!read_bytes(v, at, info.data(), info.size())) return false;
    // A sector without both signature words is not taken for FSInfo and stays untouched. The flag
    // is then not set either, so a later write_fat looks at the sector again.
    if (fmt::get_le32(info, fmt::fsinfo_lead) != fmt::fsinfo_lead_word ||
        fmt::get_le32(info, fmt::fsinfo_struct) != fmt::fsinfo_struct_word)
        return true;
    fmt::put_le32(info, fmt::fsinfo_free_count, known ? v.free_clusters : 0xFFFFFFFF);
    fmt::put_le32(info, fmt::fsinfo_next_free, known ? v.next_free : 0xFFFFFFFF);
    if (!write_bytes(v, at, info.data(), info.size())) return false;
    // Remembers that the disk already says "unknown", which saves write_fat from writing this
    // sector again on each call until the unmount stores the true count.
    v.fsinfo_unknown = !known;
    return true;
}

// Writes `count` bytes of the FAT area (every copy one after the other) from byte `at` of it in
// one system call: each copy's bytes come from the one FAT in memory.
bool write_fat_area(fat_volume& v, std::uint64_t at, std::uint64_t count) {
    const std::uint64_t fat_size = v.fat.size();
    // `at` counts through the copies as if they were one long area. On a floppy with FATs of 4608
    // bytes, 5120 bytes from 0 become two pieces: the whole FAT for the first copy, then the first
    // 512 bytes again for the second.
    const std::uint64_t area_start = std::uint64_t{v.geometry.reserved_sectors} * sector_bytes(v);
    if (v.read_only || area_start + at + count > v.volume_bytes) return false;
    while (count > 0) {
        // One call takes at most eight pieces; what is left over goes out in the next round of the
        // outer loop.
        std::array<iovec, 8> pieces{};
        std::size_t used = 0;
        std::uint64_t offset = at;
        std::uint64_t left = count;
        while (left > 0 && used < pieces.size()) {
            const std::uint64_t within = offset % fat_size;
            const std::uint64_t piece = std::min(left, fat_size - within);
            pieces[used].iov_base = const_cast<std::uint8_t*>(v.fat.data() + within);
            pieces[used].iov_len = piece;
            ++used;
            offset += piece;
            left -= piece;
        }
        const ssize_t put = ::pwritev(v.image.fd, pieces.data(), static_cast<int>(used),
                                      static_cast<off_t>(v.volume_start + area_start + at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        // After a short write the pieces are built anew from the new position, so a write that
        // ends in the middle of a copy goes on from the right byte of the FAT in memory.
        at += static_cast<std::uint64_t>(put);
        count -= static_cast<std::uint64_t>(put);
    }
    return true;
}

// Writes the changed FAT sectors to every copy. Where the FATs are small, the span from the
// first change in the first copy to the last change in the last goes in one write, so that a
// program stopped at any write leaves copies that agree.
bool write_fat(fat_volume& v) {
    if (!v.fat_dirty) return true;
    // The free count is marked unknown before the first changed FAT sector is written, so that the
    // volume does not claim a count that the FAT no longer matches.
    if (!v.fsinfo_unknown && !write_fsinfo(v, false)) return false;
    const std::uint64_t bytes = sector_bytes(v);
    const std::uint64_t fat_size = v.fat.size();
    std::size_t first = 0;
    while (first < v.fat_changed.size() && v.fat_changed[first] == 0) ++first;
    // `last` is one past the last changed sector. With sectors 3 and 5 changed, `first` is 3 and
    // `last` is 6.
    std::size_t last = v.fat_changed.size();
    while (last > first && v.fat_changed[last - 1] == 0) --last;
    if (first < last) {
        if (fat_size <= (4u << 20)) {
            const std::uint64_t from = first * bytes;
            // The span ends with the last change in the last copy. With two FATs of 4608 bytes and
            // only sector 0 changed, it runs from 0 to 4608 + 512 = 5120. Unchanged sectors
            // between are written too, with the bytes they hold in memory.
            const std::uint64_t to = (v.geometry.fat_count - 1) * fat_size + last * bytes;
            if (!write_fat_area(v, from, to - from)) return false;
        } else {
            // A large FAT is not rewritten whole for a few changes: each run of changed sectors is
            // written to each copy before the next run is looked for.
            for (std::size_t s = first; s < last;) {
                if (v.fat_changed[s] == 0) {
                    ++s;
                    continue;
                }
                std::size_t end = s;
                while (end < last && v.fat_changed[end] != 0) ++end;
                for (std::uint32_t copy = 0; copy < v.geometry.fat_count; ++copy)
                    if (!write_fat_area(v, copy * fat_size + s * bytes, (end - s) * bytes))
                        return false;
                s = end;
            }
        }
    }
    // The marks are cleared after the writes have succeeded. A failure returns earlier and leaves
    // them set, so that a later call writes the same sectors again.
    std::fill(v.fat_changed.begin(), v.fat_changed.end(), 0);
    v.fat_dirty = false;
    return true;
}

// The chain from `first`, checked: every link in range, no free or bad cluster inside, no
// loop (a chain longer than the volume's clusters).
fat_error read_chain(const fat_volume& v, std::uint32_t first, std::vector<std::uint32_t>& chain) {
    chain.clear();
    // First cluster 0 stands for an empty file and gives an empty chain without an error. Callers
    // that need a directory have to reject 0 themselves.
    if (first == 0) return fat_error::none;
    std::uint32_t cluster = first;
    while (true) {
        // The length is tested before a cluster is added, so a chain that holds all the volume's
        // clusters still passes, and a loop ends once it would need one more. A link to a free
        // entry fails as well, because 0 is not a cluster number. On failure `chain` holds the
        // part read so far.
        if (!cluster_in_range(v, cluster) || chain.size() >= v.geometry.cluster_count)
            return fat_error::damaged;
        chain.push_back(cluster);
        const std::uint32_t next = fat_get(v, cluster);
        if (fmt::fat_is_end(v.geometry.kind, next)) return fat_error::none;
        cluster = next;
    }
}

// A free cluster, or 0 when the disk is full.
std::uint32_t find_free_cluster(fat_volume& v) {
    // The search starts where the last one ended and goes round once, so clusters written one
    // after another tend to lie side by side, which lets run_bytes join them. The cluster is not
    // marked as used here: the caller must set its entry with fat_set, or a later search can
    // return it again.
    if (v.free_clusters == 0) return 0;
    const std::uint32_t last = v.geometry.cluster_count + 1;
    std::uint32_t start = v.next_free;
    if (start < 2 || start > last) start = 2;
    std::uint32_t c = start;
    do {
        if (fat_get(v, c) == fmt::fat_free) {
            // The hint wraps to 2 after the last cluster, as the search itself does.
            v.next_free = c == last ? 2 : c + 1;
            return c;
        }
        c = c == last ? 2 : c + 1;
    } while (c != start);
    return 0;
}

// Frees a chain the disk no longer refers to.
void release_chain(fat_volume& v, const std::vector<std::uint32_t>& chain) {
    // Works on the FAT in memory, so write_fat has to follow. The entry that led to the chain must
    // be off the disk or changed there first; otherwise a freed cluster could be given to another
    // file while the old entry still reaches it.
    for (std::uint32_t c : chain) fat_set(v, c, fmt::fat_free);
}

// ---- Directories.

struct dir_view {
    // Doubles as the identity of the directory: two views with the same value show the same
    // directory, which renaming and replacing rely on.
    std::uint32_t cluster = 0; // 0: the fixed root of FAT12/16
    std::vector<std::uint32_t> clusters;
    // A private copy of the directory's entries. A change here reaches the image only by
    // write_entry_sector, and a second view of the same directory does not see it.
    std::vector<std::uint8_t> bytes;
};

bool is_root_cluster(const fat_volume& v, std::uint32_t cluster) {
    return cluster == 0 ||
           (v.geometry.kind == fmt::fat_kind::fat32 && cluster == v.geometry.root_cluster);
}

// The FAT32 root is an ordinary chain with a start cluster, while the FAT12 and FAT16 root lies in
// a fixed area that has no cluster; 0 stands for that area throughout.
std::uint32_t root_cluster(const fat_volume& v) {
    return v.geometry.kind == fmt::fat_kind::fat32 ? v.geometry.root_cluster : 0;
}

// Fills the view with the whole directory, its clusters joined in the order of the chain, so that
// an entry index runs on across cluster borders. Spans taken from the view earlier are no longer
// valid afterwards.
fat_error load_dir(fat_volume& v, std::uint32_t cluster, dir_view& dir) {
    dir = dir_view{};
    dir.cluster = cluster;
    if (cluster == 0) {
        dir.bytes.resize(std::size_t{v.geometry.root_sectors} * sector_bytes(v));
        if (!read_directory_bytes(v, std::uint64_t{v.geometry.first_root_sector} * sector_bytes(v),
                                  dir.bytes.data(), dir.bytes.size()))
            return fat_error::io;
        return fat_error::none;
    }
    const fat_error chained = read_chain(v, cluster, dir.clusters);
    if (chained != fat_error::none) return chained;
    // A directory is at most 65536 entries long.
    if (dir.clusters.size() * cluster_bytes(v) > 65536 * fmt::dir_entry_bytes)
        return fat_error::damaged;
    // The bytes of cluster i of the chain land at i times the cluster size, which is the layout
    // entry_offset turns back into a place on the disk.
    dir.bytes.resize(dir.clusters.size() * cluster_bytes(v));
    for (std::size_t i = 0; i < dir.clusters.size(); ++i)
        if (!read_directory_bytes(v, cluster_at(v, dir.clusters[i]),
                                  dir.bytes.data() + i * cluster_bytes(v), cluster_bytes(v)))
            return fat_error::io;
    return fat_error::none;
}

std::size_t entry_count(const dir_view& dir) {
    return dir.bytes.size() / fmt::dir_entry_bytes;
}

std::span<std::uint8_t, fmt::dir_entry_bytes> entry_of(dir_view& dir, std::size_t index) {
    return std::span<std::uint8_t, fmt::dir_entry_bytes>(
        dir.bytes.data() + index * fmt::dir_entry_bytes, fmt::dir_entry_bytes);
}

// Turns an entry index into its byte in the volume, which also serves as the identity of an open
// file's entry. With 512-byte clusters, entry 20 is byte 640 of the directory, so it lies 128
// bytes into the second cluster of the chain. In the fixed root of a floppy, which starts at
// sector 19, it is byte 9728 + 640 = 10368.
std::uint64_t entry_offset(const fat_volume& v, const dir_view& dir, std::size_t index) {
    const std::uint64_t byte = index * fmt::dir_entry_bytes;
    if (dir.cluster == 0)
        return std::uint64_t{v.geometry.first_root_sector} * sector_bytes(v) + byte;
    return cluster_at(v, dir.clusters[byte / cluster_bytes(v)]) + byte % cluster_bytes(v);
}

// Writes the one sector of the directory that holds entry `index`.
bool write_entry_sector(fat_volume& v, const dir_view& dir, std::size_t index) {
    const std::uint64_t byte = index * fmt::dir_entry_bytes;
    // The sector is found twice, once in the view and once in the volume. Both name the same bytes
    // because a cluster is made of whole sectors. Other entries of that sector are written along,
    // so changes to them in the view go out in the same write.
    const std::uint64_t in_dir = byte - byte % sector_bytes(v);
    const std::uint64_t at = entry_offset(v, dir, index);
    return write_bytes(v, at - (at % sector_bytes(v)), dir.bytes.data() + in_dir, sector_bytes(v));
}

std::size_t sector_of(const fat_volume& v, std::size_t index) {
    return index * fmt::dir_entry_bytes / sector_bytes(v);
}

bool entry_is_live(std::span<const std::uint8_t> e) {
    const std::uint8_t first = e[fmt::dir_name];
    return first != fmt::dir_end_marker && first != fmt::dir_deleted_marker &&
           e[fmt::dir_attributes] != fmt::attr_long_name;
}

// An entry a path can name: a live file or directory, no label, no "." or "..".
bool entry_is_named(std::span<const std::uint8_t> e) {
    return entry_is_live(e) && (e[fmt::dir_attributes] & fmt::attr_volume_label) == 0 &&
           e[fmt::dir_name] != '.';
}

// The high half of the cluster number counts on FAT32 alone; on FAT12 and FAT16 that field is
// ignored, whatever it holds.
std::uint32_t entry_cluster(const fat_volume& v, std::span<const std::uint8_t> e) {
    std::uint32_t c = fmt::get_le16(e, fmt::dir_cluster_low);
    if (v.geometry.kind == fmt::fat_kind::fat32)
        c |= static_cast<std::uint32_t>(fmt::get_le16(e, fmt::dir_cluster_high)) << 16;
    return c;
}

void set_entry_cluster(const fat_volume& v, std::span<std::uint8_t> e, std::uint32_t c) {
    fmt::put_le16(e, fmt::dir_cluster_low, static_cast<std::uint16_t>(c));
    fmt::put_le16(e, fmt::dir_cluster_high,
                  v.geometry.kind == fmt::fat_kind::fat32 ? static_cast<std::uint16_t>(c >> 16)
                                                          : 0);
}

char upper(std::uint8_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Accepts names of one to eight characters with an optional extension of one to three. "README"
// and "A.TXT" pass; ".TXT", "A.", "A.B.C" and a name with a small letter are refused. Bytes from
// 0x80 up are let through.
bool valid_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    // Without a dot, find returns npos, and the minimum makes the whole name the base.
    const std::size_t base = std::min(dot, name.size());
    if (base == 0 || base > 8) return false;
    if (dot != std::string::npos && (name.size() - dot - 1 == 0 || name.size() - dot - 1 > 3 ||
                                     name.find('.', dot + 1) != std::string::npos))
        return false;
    for (char ch : name) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '.') continue;
        if (c < 0x20 || (c >= 'a' && c <= 'z') ||
            std::string_view("\"*+,/:;<=>?[\\]| ").find(static_cast<char>(c)) !=
                std::string_view::npos)
            return false;
    }
    return true;
}

// The index of the live named entry of `name`, or -1. Names are compared without case.
long find_in_dir(dir_view& dir, const std::string& name) {
    // The name is compared in its 11-byte directory form. Both an entry's letters and the bytes
    // found there go through upper, so an entry stored with small letters is still found by a name
    // that valid_name accepts.
    const std::array<std::uint8_t, 11> wanted = fmt::short_name_bytes(name);
    for (std::size_t i = 0; i < entry_count(dir); ++i) {
        const auto e = entry_of(dir, i);
        // The end marker closes the directory; what follows may be old data and must not be
        // matched.
        if (e[fmt::dir_name] == fmt::dir_end_marker) break;
        if (!entry_is_named(e)) continue;
        bool same = true;
        for (std::size_t k = 0; k < 11 && same; ++k)
            same = upper(e[k]) == static_cast<char>(wanted[k]);
        if (same) return static_cast<long>(i);
    }
    return -1;
}

// The long-name pieces that belong to the short entry at `index`: the run of long-name entries
// just before it carrying its checksum, up to the last piece.
std::vector<std::size_t> long_name_pieces(dir_view& dir, std::size_t index) {
    // Walks backwards from the short entry, because the pieces of a long name are stored in
    // reverse with the first one next to it. The indexes therefore come out in falling order,
    // which drop_long_name uses. A piece with another checksum belongs to some other file and
    // stops the walk.
    std::vector<std::size_t> pieces;
    const auto entry = entry_of(dir, index);
    const std::uint8_t sum = fmt::short_name_checksum(entry.first<11>());
    for (std::size_t i = index; i-- > 0;) {
        const auto e = entry_of(dir, i);
        if (e[fmt::dir_attributes] != fmt::attr_long_name || e[0] == fmt::dir_deleted_marker ||
            e[0] == fmt::dir_end_marker || e[fmt::lfn_checksum] != sum)
            break;
        pieces.push_back(i);
        if ((e[fmt::lfn_order] & fmt::lfn_last_piece) != 0) break;
    }
    return pieces;
}

// Marks the long-name pieces of entry `index` deleted and writes the sectors holding them, but
// the one holding the short entry itself, which the caller writes next: a stop in between leaves
// a file without its long name, never a long name without its file.
bool drop_long_name(fat_volume& v, dir_view& dir, std::size_t index) {
    const std::vector<std::size_t> pieces = long_name_pieces(dir, index);
    if (pieces.empty()) return true;
    for (std::size_t i : pieces) entry_of(dir, i)[0] = fmt::dir_deleted_marker;
    std::size_t written = static_cast<std::size_t>(-1);
    for (std::size_t i : pieces) {
        const std::size_t s = sector_of(v, i);
        // As the pieces come in falling order, those of one sector follow each other, and
        // comparing with the sector written last is enough to write it once. Pieces that share the
        // short entry's sector are marked in the view and go out with the caller's write, so the
        // caller must write that sector from the same view.
        if (s == sector_of(v, index) || s == written) continue;
        if (!write_entry_sector(v, dir, i)) return false;
        written = s;
    }
    return sync_image(v);
}

void stamp_now(const fat_volume& v, std::span<std::uint8_t> e, bool created) {
    // With a fixed time set, the stamp is taken in UTC, so the same run gives the same bytes in
    // any time zone; otherwise it is the local time, as is usual for FAT.
    const std::time_t now = v.fixed_time != 0 ? v.fixed_time : std::time(nullptr);
    std::tm local{};
    if (v.fixed_time != 0)
        gmtime_r(&now, &local);
    else
        localtime_r(&now, &local);
    // A FAT date counts years from 1980 in seven bits, so 2107 is the last one it can hold. A
    // clock set outside that range is moved to the nearer end rather than wrapped.
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    const std::uint16_t date = fmt::dos_date(year, local.tm_mon + 1, local.tm_mday);
    const std::uint16_t time =
        fmt::dos_time(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    fmt::put_le16(e, fmt::dir_write_time, time);
    fmt::put_le16(e, fmt::dir_write_date, date);
    fmt::put_le16(e, fmt::dir_access_date, date);
    if (created) {
        // The write time has steps of two seconds; this field holds the rest in hundredths. A file
        // created at second 37 gets 100 here.
        e[fmt::dir_create_tenths] = static_cast<std::uint8_t>(local.tm_sec % 2 * 100);
        fmt::put_le16(e, fmt::dir_create_time, time);
        fmt::put_le16(e, fmt::dir_create_date, date);
    }
}

// The directory a path names (its cluster), following every component.
fat_error find_dir(fat_volume& v, const path_parts& path, std::size_t count,
                   std::uint32_t& cluster) {
    // `count` says how many components to follow: find_place passes all but the last,
    // list_directory passes the whole path. With 0 the result is the root. A component that is
    // missing, or that is a file, gives path_not_found.
    cluster = root_cluster(v);
    dir_view dir;
    for (std::size_t i = 0; i < count; ++i) {
        const fat_error loaded = load_dir(v, cluster, dir);
        if (loaded != fat_error::none) return loaded;
        const long at = find_in_dir(dir, path[i]);
        if (at < 0) return fat_error::path_not_found;
        const auto e = entry_of(dir, static_cast<std::size_t>(at));
        if ((e[fmt::dir_attributes] & fmt::attr_directory) == 0) return fat_error::path_not_found;
        cluster = entry_cluster(v, e);
        // A subdirectory that points to cluster 0 must stop here as damaged: 0 would otherwise be
        // taken for the fixed root by load_dir.
        if (!cluster_in_range(v, cluster)) return fat_error::damaged;
    }
    return fat_error::none;
}

// The directory holding the last component, loaded, and the entry's index there (-1 when free).
struct place {
    dir_view dir;
    long index = -1;
};

fat_error find_place(fat_volume& v, const path_parts& path, place& p) {
    if (path.empty()) return fat_error::not_found;
    // All the names are checked before the disk is looked at, so a bad name is reported as such
    // even when an earlier directory does not exist.
    for (const std::string& part : path)
        if (!valid_name(part)) return fat_error::bad_name;
    std::uint32_t cluster = 0;
    const fat_error found = find_dir(v, path, path.size() - 1, cluster);
    if (found != fat_error::none) return found;
    const fat_error loaded = load_dir(v, cluster, p.dir);
    if (loaded != fat_error::none) return loaded;
    // A missing last component is not an error here: the caller gets `none` with index -1 and
    // decides whether the name must exist or must be free.
    p.index = find_in_dir(p.dir, path.back());
    return fat_error::none;
}

// A free slot in the directory, growing it by a zeroed cluster when it is a chain (the new
// cluster is written and linked before any entry in it is used).
fat_error free_slot(fat_volume& v, dir_view& dir, std::size_t& index) {
    for (std::size_t i = 0; i < entry_count(dir); ++i) {
        const std::uint8_t first = entry_of(dir, i)[0];
        // The first deleted entry is taken again, so a directory grows only when it holds neither
        // a deleted entry nor an end marker.
        if (first == fmt::dir_deleted_marker) {
            index = i;
            return fat_error::none;
        }
        if (first == fmt::dir_end_marker) {
            // Whatever lies past the end marker is not part of the directory: taking the
            // marker's slot moves the end to the next one first, so that none of it appears.
            if (i + 1 < entry_count(dir) && entry_of(dir, i + 1)[0] != fmt::dir_end_marker) {
                // If entry 7 is the end marker and entry 8 holds old data, entry 8 becomes the
                // marker and is synced before the caller fills entry 7. In the other order, a stop
                // between the two writes would make the old data from entry 8 on part of the
                // directory.
                entry_of(dir, i + 1)[0] = fmt::dir_end_marker;
                if (!write_entry_sector(v, dir, i + 1) || !sync_image(v)) return fat_error::io;
            }
            index = i;
            return fat_error::none;
        }
    }
    // The fixed root cannot grow: its length is set by the boot sector. A chained directory grows
    // until it would pass 65536 entries.
    if (dir.cluster == 0) return fat_error::directory_full;
    if ((dir.clusters.size() + 1) * cluster_bytes(v) > 65536 * fmt::dir_entry_bytes)
        return fat_error::directory_full;
    const std::uint32_t grown = find_free_cluster(v);
    if (grown == 0) return fat_error::disk_full;
    const std::vector<std::uint8_t> zeros(cluster_bytes(v));
    // The zeros must be on the disk before the link is: a zero first byte is the end marker, while
    // whatever the cluster held before would be read as entries.
    if (!write_bytes(v, cluster_at(v, grown), zeros.data(), zeros.size()) || !sync_image(v))
        return fat_error::io;
    fat_set(v, grown, fmt::fat_end_mark(v.geometry.kind));
    fat_set(v, dir.clusters.back(), grown);
    if (!write_fat(v) || !sync_image(v)) return fat_error::io;
    // The new slot is the first entry of the added cluster, which is the old entry count. The view
    // then grows to match, which can move its bytes, so spans into it must be taken after this
    // call.
    index = entry_count(dir);
    dir.clusters.push_back(grown);
    dir.bytes.resize(dir.bytes.size() + zeros.size(), 0);
    return fat_error::none;
}

// ---- Nodes and handles.

int node_at(fat_volume& v, std::uint64_t entry_at) {
    // Finds the open file that belongs to an entry. Nodes whose entry was deleted or replaced are
    // passed over, because a new file may by now use the same place in the directory.
    for (std::size_t i = 0; i < v.nodes.size(); ++i)
        if (v.nodes[i].handles > 0 && v.nodes[i].attached && v.nodes[i].entry_at == entry_at)
            return static_cast<int>(i);
    return -1;
}

// The handle is an index, and the lowest closed one is used again, so a number kept after closing
// may later mean another file. Closing gives back the count added to the node here.
int new_handle(fat_volume& v, int node, bool writable) {
    std::size_t h = 0;
    while (h < v.handles.size() && v.handles[h].open) ++h;
    if (h == v.handles.size()) v.handles.emplace_back();
    v.handles[h] = fat_handle{true, writable, node};
    ++v.nodes[static_cast<std::size_t>(node)].handles;
    return static_cast<int>(h);
}

// The node of an entry in a loaded directory, shared with handles already open on it. The
// chain must cover the size.
int attach_node(fat_volume& v, dir_view& dir, std::size_t index, fat_error& error) {
    const std::uint64_t at = entry_offset(v, dir, index);
    // Handles on the same entry must share one node: with two, each would hold its own size and
    // chain, and the one written last would undo the other. `error` is not touched on this path.
    const int open = node_at(v, at);
    if (open >= 0) return open;
    const auto e = entry_of(dir, index);
    fat_node node;
    node.entry_at = at;
    node.first_cluster = entry_cluster(v, e);
    node.size = fmt::get_le32(e, fmt::dir_size);
    error = read_chain(v, node.first_cluster, node.chain);
    if (error != fat_error::none) return -1;
    // A file of 1000 bytes needs two clusters of 512. If its chain has one, the later reads would
    // run off its end, so the file is refused here.
    if (node.chain.size() * cluster_bytes(v) < node.size) {
        error = fat_error::damaged;
        return -1;
    }
    // A node without handles is free for use, so the caller has to follow at once with new_handle,
    // which takes the node into use by counting it.
    std::size_t slot = 0;
    while (slot < v.nodes.size() && v.nodes[slot].handles > 0) ++slot;
    if (slot == v.nodes.size()) v.nodes.emplace_back();
    v.nodes[slot] = std::move(node);
    return static_cast<int>(slot);
}

// How many of `left` bytes from `within` cluster `index` of a node's chain lie in one run of
// consecutive clusters, read or written in one go.
std::uint64_t run_bytes(const fat_node& node, std::size_t index, std::uint64_t within,
                        std::uint64_t left, std::uint64_t bpc) {
    std::size_t last = index;
    // With 512-byte clusters, the chain 5, 6, 7, 9 and a start 100 bytes into the first cluster,
    // the run is 412 + 512 + 512 = 1436 bytes: 9 does not follow 7. If less than that is left, the
    // smaller number is returned.
    std::uint64_t run = bpc - within;
    while (run < left && last + 1 < node.chain.size() &&
           node.chain[last + 1] == node.chain[last] + 1) {
        ++last;
        run += bpc;
    }
    return std::min(run, left);
}

// Gives null for a number that is out of range or closed, and leaves `writable` as it was then.
// The caller decides whether a handle without write access is an error.
fat_node* node_of(fat_volume& v, int handle, bool& writable) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= v.handles.size() ||
        !v.handles[static_cast<std::size_t>(handle)].open)
        return nullptr;
    const fat_handle& h = v.handles[static_cast<std::size_t>(handle)];
    writable = h.writable;
    return &v.nodes[static_cast<std::size_t>(h.node)];
}

// Writes a node's chain, then its entry (size, first cluster, time) in one sector write, then
// frees the clusters it let go of.
fat_error write_node(fat_volume& v, fat_node& node) {
    // Changes to the FAT made for other files count as work too, so flushing one file can write
    // chains that belong to another.
    if (!node.entry_changed && node.release_after_entry.empty() && !v.fat_dirty)
        return fat_error::none;
    // The file's data and its chain must be on the disk before the entry tells of them. If the
    // entry came first, a stop would leave a size that reaches into clusters not yet linked or
    // written.
    if (!write_fat(v) || !sync_image(v)) return fat_error::io;
    // A deleted or replaced file that is still open has no entry of its own left. Writing to
    // entry_at would then change whatever entry has taken that place.
    if (node.attached && node.entry_changed) {
        const std::uint64_t sector = node.entry_at - node.entry_at % sector_bytes(v);
        std::vector<std::uint8_t> bytes(sector_bytes(v));
        // The sector is read again rather than taken from a view, because other entries in it may
        // have changed since the file was opened.
        if (!read_bytes(v, sector, bytes.data(), bytes.size())) return fat_error::io;
        const std::span<std::uint8_t> e(bytes.data() + (node.entry_at - sector),
                                        fmt::dir_entry_bytes);
        set_entry_cluster(v, e, node.first_cluster);
        fmt::put_le32(e, fmt::dir_size, node.size);
        e[fmt::dir_attributes] |= fmt::attr_archive;
        stamp_now(v, e, false);
        // Synced before clusters it let go of can be used again.
        if (!write_bytes(v, sector, bytes.data(), bytes.size()) ||
            (!node.release_after_entry.empty() && !sync_image(v)))
            return fat_error::io;
    }
    node.entry_changed = false;
    if (!node.release_after_entry.empty()) {
        // The entry on the disk no longer leads to these clusters, so they may now be given out.
        // This last FAT write needs no sync: a stop before it lands leaves clusters marked as used
        // that no file owns.
        release_chain(v, node.release_after_entry);
        node.release_after_entry.clear();
        if (!write_fat(v)) return fat_error::io;
    }
    return fat_error::none;
}

// What a named entry shows: its name in upper case, and the size an open file has reached.
fat_entry_info entry_info(fat_volume& v, dir_view& dir, std::size_t index) {
    const auto e = entry_of(dir, index);
    fat_entry_info info;
    info.name = fmt::short_name_text(e.first<11>());
    for (char& c : info.name) c = upper(static_cast<std::uint8_t>(c));
    info.attributes = e[fmt::dir_attributes];
    info.size = fmt::get_le32(e, fmt::dir_size);
    info.date = fmt::get_le16(e, fmt::dir_write_date);
    info.time = fmt::get_le16(e, fmt::dir_write_time);
    const int open = node_at(v, entry_offset(v, dir, index));
    // The entry on the disk may lag behind a file that is being written, so the size of the open
    // node is shown instead.
    if (open >= 0) info.size = v.nodes[static_cast<std::size_t>(open)].size;
    return info;
}

// Lets a chain go once no entry on the disk leads to it: now, or when its last handle closes.
void let_go_of(fat_volume& v, std::uint64_t entry_at, const std::vector<std::uint32_t>& chain) {
    // While a handle is open its node keeps the clusters, and close_file frees the node's own
    // chain, which may have grown since the entry was written. `chain`, read from the entry, is
    // used just when nobody has the file open.
    const int open = node_at(v, entry_at);
    if (open >= 0) {
        v.nodes[static_cast<std::size_t>(open)].attached = false;
        return;
    }
    release_chain(v, chain);
}

// ---- Mount.

std::string check_partition_table(std::span<const std::uint8_t> mbr, std::uint64_t image_bytes,
                                  int wanted, std::uint64_t& start, std::uint64_t& bytes) {
    if (fmt::get_le16(mbr, fmt::boot_signature) != fmt::boot_signature_word)
        return "no FAT file system and no partition table";
    // The first pass looks at the whole table before one entry is chosen, so a damaged status byte
    // in one partition refuses the image even when another was asked for.
    bool extended = false;
    for (std::size_t i = 0; i < fmt::mbr_partition_count; ++i) {
        const auto p = mbr.subspan(fmt::mbr_partition_table + i * fmt::mbr_partition_entry_bytes,
                                   fmt::mbr_partition_entry_bytes);
        if (p[fmt::part_status] != 0 && p[fmt::part_status] != 0x80)
            return "damaged partition table (partition " + std::to_string(i + 1) + ")";
        if (p[fmt::part_type] == fmt::part_type_gpt_protective)
            return "GPT partition table (not supported; an MBR partition table is)";
        extended = extended || fmt::is_extended_partition_type(p[fmt::part_type]);
    }
    for (std::size_t i = 0; i < fmt::mbr_partition_count; ++i) {
        const int number = static_cast<int>(i) + 1;
        // Partitions count from 1, and 0 means the first FAT partition. A partition asked for by
        // number gives its own reason when it cannot be used; in the search such entries are
        // skipped.
        if (wanted != 0 && wanted != number) continue;
        const auto p = mbr.subspan(fmt::mbr_partition_table + i * fmt::mbr_partition_entry_bytes,
                                   fmt::mbr_partition_entry_bytes);
        const std::uint8_t type = p[fmt::part_type];
        const std::string name = "partition " + std::to_string(number);
        if (wanted != 0) {
            if (type == 0) return name + " is empty";
            if (fmt::is_extended_partition_type(type))
                return name + " is an extended partition (not supported)";
            if (!fmt::is_fat_partition_type(type)) return name + " is no FAT partition";
        } else if (!fmt::is_fat_partition_type(type)) {
            continue;
        }
        const std::uint64_t first = fmt::get_le32(p, fmt::part_first_lba);
        const std::uint64_t sectors = fmt::get_le32(p, fmt::part_sectors);
        if (first == 0 || sectors == 0) return "damaged partition table (" + name + ")";
        // The sum is made in 64 bits, so two large 32-bit numbers cannot wrap round and seem to
        // fit into the image.
        if ((first + sectors) * fmt::mbr_sector_bytes > image_bytes)
            return name + " runs past the end of the image";
        start = first * fmt::mbr_sector_bytes;
        bytes = sectors * fmt::mbr_sector_bytes;
        return "";
    }
    return extended ? "no primary FAT partition (extended partitions are not supported)"
                    : "no FAT partition";
}

// Walks every directory from the root, marking each cluster that a directory or file holds: a
// cluster reached twice is a cross-link or a directory inside itself.
std::string check_tree(fat_volume& v) {
    // Indexed by cluster number up to the cluster count plus one, hence the two extra places; 0
    // and 1 stay unused.
    std::vector<std::uint8_t> held(std::size_t{v.geometry.cluster_count} + 2, 0);
    std::vector<std::uint32_t> pending{root_cluster(v)};
    std::vector<std::uint32_t> chain;
    // Marks the chain from `first` as held and gives the reason when it cannot. It leaves the
    // clusters in the shared `chain`, which the size check for files reads right after the call. A
    // first cluster of 0 gives an empty chain and marks nothing.
    auto hold = [&](std::uint32_t first, const char* what) -> std::string {
        const fat_error e = read_chain(v, first, chain);
        if (e != fat_error::none) return std::string(what) + " with a broken cluster chain";
        for (std::uint32_t c : chain) {
            if (held[c] != 0)
                return std::string_view(what) == "file"
                           ? std::string("cross-linked clusters")
                           : std::string("cross-linked clusters or a ") + what + " inside itself";
            held[c] = 1;
        }
        return "";
    };
    // The FAT32 root uses data clusters like other directories and has to be marked before the
    // walk, so that a subdirectory pointing back to it is noticed. The fixed root uses none.
    if (v.geometry.kind == fmt::fat_kind::fat32) {
        std::string root = hold(v.geometry.root_cluster, "root directory");
        if (!root.empty()) return root;
    }
    dir_view dir;
    while (!pending.empty()) {
        const std::uint32_t cluster = pending.back();
        pending.pop_back();
        const fat_error loaded = load_dir(v, cluster, dir);
        if (loaded == fat_error::io) return "cannot read a directory";
        if (loaded != fat_error::none) return "directory with a broken cluster chain";
        for (std::size_t i = 0; i < entry_count(dir); ++i) {
            const auto e = entry_of(dir, i);
            if (e[0] == fmt::dir_end_marker) break;
            if (!entry_is_named(e)) continue;
            const std::uint32_t first = entry_cluster(v, e);
            if (first != 0 && !cluster_in_range(v, first)) return "cluster number out of range";
            if ((e[fmt::dir_attributes] & fmt::attr_directory) != 0) {
                if (first == 0) return "directory without clusters";
                std::string why = hold(first, "directory");
                if (!why.empty()) return why;
                // A directory is queued after its clusters were marked, so none is visited twice
                // and the walk ends even on a tree that points back into itself. A list of pending
                // directories is used instead of recursion, so deep trees do not use up the stack.
                pending.push_back(first);
            } else {
                std::string why = hold(first, "file");
                if (!why.empty()) return why;
                if (chain.size() * cluster_bytes(v) < fmt::get_le32(e, fmt::dir_size))
                    return "file size past its cluster chain";
            }
        }
    }
    return "";
}

std::string mount_volume(fat_volume& v, const mount_options& options, std::uint64_t image_bytes) {
    std::array<std::uint8_t, 512> first{};
    if (image_bytes < first.size()) return "too small for a disk image";
    v.volume_start = 0;
    v.volume_bytes = image_bytes;
    if (!read_bytes(v, 0, first.data(), first.size())) return "cannot read the image";
    fmt::fat_geometry geometry;
    // With no partition chosen, the image is first tried as a bare volume without a partition
    // table. A chosen one skips that try: the placeholder text just has to be non-empty to lead
    // into the branch below.
    std::string why =
        options.partition == 0 ? fmt::parse_boot_sector(first, geometry) : "partition";
    if (!why.empty()) {
        std::uint64_t start = 0;
        std::uint64_t bytes = 0;
        std::string table =
            check_partition_table(first, image_bytes, options.partition, start, bytes);
        if (!table.empty()) {
            // A boot sector (it begins with a jump) whose parameters are wrong says more than the
            // partition table it does not hold.
            const bool boot_sector = fmt::has_boot_jump(first);
            if (options.partition == 0 && table.rfind("GPT", 0) != 0 &&
                (boot_sector ||
                 fmt::get_le16(first, fmt::boot_signature) != fmt::boot_signature_word))
                return "no FAT file system (" + why + ")";
            return table;
        }
        // From here on positions count from the start of the partition, and the same read at 0 now
        // fetches the partition's own boot sector.
        v.volume_start = start;
        v.volume_bytes = bytes;
        if (!read_bytes(v, 0, first.data(), first.size())) return "cannot read the image";
        why = fmt::parse_boot_sector(first, geometry);
        if (!why.empty())
            return "damaged boot sector of partition " +
                   std::to_string(options.partition == 0 ? 1 : options.partition) + " (" + why +
                   ")";
    }
    v.geometry = geometry;
    if (std::uint64_t{geometry.total_sectors} * geometry.bytes_per_sector > v.volume_bytes)
        return "file system larger than the image";
    // The limit is narrowed to what the file system itself claims, so later reads and writes
    // cannot touch spare sectors behind it in the partition.
    v.volume_bytes = std::uint64_t{geometry.total_sectors} * geometry.bytes_per_sector;
    // The FAT entries in use, clusters 0 .. cluster_count + 1, kept in memory whole.
    const std::uint64_t fat_bytes = std::uint64_t{geometry.fat_sectors} * geometry.bytes_per_sector;
    // FAT32 has 28-bit entries of four bytes each, so a FAT of 1 GB already covers as many
    // clusters as it can number. A larger claim is refused before memory is set aside for it.
    if (fat_bytes > (std::uint64_t{1} << 30)) return "FAT too large";
    v.fat.assign(fat_bytes, 0);
    v.fat_changed.assign(geometry.fat_sectors, 0);
    if (!read_bytes(v, std::uint64_t{geometry.reserved_sectors} * geometry.bytes_per_sector,
                    v.fat.data(), v.fat.size()))
        return "cannot read the FAT";
    v.free_clusters = 0;
    // Counted from the FAT itself, not taken from FSInfo, where the count may say "unknown". The
    // upper bound belongs to the range, as cluster_count + 1 is the last cluster.
    for (std::uint32_t c = 2; c <= geometry.cluster_count + 1; ++c)
        if (fat_get(v, c) == fmt::fat_free) ++v.free_clusters;
    // The walk comes last because it needs the geometry and the FAT in memory. It also leaves the
    // directories it read in the cache.
    const std::string tree = check_tree(v);
    if (!tree.empty()) return "damaged file system: " + tree;
    return "";
}

} // namespace

bool mount_image(const std::filesystem::path& path, const mount_options& options,
                 fat_volume& volume, std::string& cause) {
    // A volume still mounted in this object is closed properly first, so its changes are written
    // before the object is used again. This happens even if the new image then fails to open.
    unmount_image(volume);
    volume = fat_volume{};
    volume.path = path;
    volume.read_only = options.read_only;
    image_fd image(
        ::open(path.c_str(), (options.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY));
    if (image.fd < 0) {
        cause =
            errno == EACCES || errno == EROFS ? "cannot be opened for writing" : "cannot be opened";
        return false;
    }
    struct stat info {};
    if (::fstat(image.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        cause = "not a disk image";
        return false;
    }
    struct flock lock {};
    // Start and length are 0, which covers the whole file. Several readers can hold the image at
    // once, while a writer needs it alone. The call does not wait: a conflicting lock makes the
    // mount fail at once.
    lock.l_type = options.read_only ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(image.fd, F_OFD_SETLK, &lock) != 0) {
        cause = "in use by another program";
        return false;
    }
    // Until this point a failing return closes the image through the local object. Afterwards the
    // volume owns it and has to be reset on failure, which closes the image and drops the lock.
    volume.image = std::move(image);
    if (options.partition < 0 || options.partition > 4) {
        cause = "no partition " + std::to_string(options.partition);
        volume = fat_volume{};
        return false;
    }
    cause = mount_volume(volume, options, static_cast<std::uint64_t>(info.st_size));
    if (!cause.empty()) {
        volume = fat_volume{};
        return false;
    }
    return true;
}

void unmount_image(fat_volume& v) {
    if (v.image.fd < 0) return;
    // Open handles go first: closing writes their sizes and frees the clusters of deleted files,
    // and both must be in the FAT and the free count before these are written for the last time.
    for (std::size_t h = 0; h < v.handles.size(); ++h)
        if (v.handles[h].open) close_file(v, static_cast<int>(h));
    if (!v.read_only) {
        // The count is a hint: it goes to the disk with the last of the FAT in one sync.
        write_fat(v);
        if (v.fsinfo_unknown) write_fsinfo(v, true);
        sync_image(v);
    }
    // Resetting closes the image and gives up the lock, so it has to come after the last sync.
    v = fat_volume{};
}

fat_error stat_path(fat_volume& v, const path_parts& path, fat_entry_info& info) {
    info = fat_entry_info{};
    // The root has no entry of its own in a directory, so its information is made up here.
    if (path.empty()) {
        info.attributes = fmt::attr_directory;
        return fat_error::none;
    }
    place p;
    const fat_error found = find_place(v, path, p);
    if (found != fat_error::none) return found;
    if (p.index < 0) return fat_error::not_found;
    info = entry_info(v, p.dir, static_cast<std::size_t>(p.index));
    return fat_error::none;
}

fat_error list_directory(fat_volume& v, const path_parts& path,
                         std::vector<fat_entry_info>& entries) {
    entries.clear();
    for (const std::string& part : path)
        if (!valid_name(part)) return fat_error::bad_name;
    std::uint32_t cluster = 0;
    const fat_error found = find_dir(v, path, path.size(), cluster);
    // For a listing the whole path names the thing asked for, so a missing part, or a file in
    // place of a directory, is reported as not found.
    if (found != fat_error::none)
        return found == fat_error::path_not_found ? fat_error::not_found : found;
    dir_view dir;
    const fat_error loaded = load_dir(v, cluster, dir);
    if (loaded != fat_error::none) return loaded;
    for (std::size_t i = 0; i < entry_count(dir); ++i) {
        const auto e = entry_of(dir, i);
        if (e[0] == fmt::dir_end_marker) break;
        if (!entry_is_named(e)) continue;
        entries.push_back(entry_info(v, dir, i));
    }
    return fat_error::none;
}

int open_file(fat_volume& v, const path_parts& path, bool writable, fat_error& error) {
    place p;
    error = find_place(v, path, p);
    if (error != fat_error::none) return -1;
    if (p.index < 0) {
        error = fat_error::not_found;
        return -1;
    }
    const auto e = entry_of(p.dir, static_cast<std::size_t>(p.index));
    if ((e[fmt::dir_attributes] & fmt::attr_directory) != 0) {
        error = fat_error::is_directory;
        return -1;
    }
    if (writable && v.read_only) {
        error = fat_error::write_protected;
        return -1;
    }
    if (writable && (e[fmt::dir_attributes] & fmt::attr_read_only) != 0) {
        error = fat_error::access_denied;
        return -1;
    }
    // The checks above come before the node is made, so a refused open leaves nodes and handles as
    // they were.
    const int node = attach_node(v, p.dir, static_cast<std::size_t>(p.index), error);
    if (node < 0) return -1;
    error = fat_error::none;
    return new_handle(v, node, writable);
}

namespace {

int create(fat_volume& v, const path_parts& path, bool must_be_new, fat_error& error) {
    if (v.read_only) {
        error = fat_error::write_protected;
        return -1;
    }
    place p;
    error = find_place(v, path, p);
    if (error != fat_error::none) return -1;
    if (p.index >= 0) {
        if (must_be_new) {
            error = fat_error::exists;
            return -1;
        }
        const auto e = entry_of(p.dir, static_cast<std::size_t>(p.index));
        if ((e[fmt::dir_attributes] & fmt::attr_directory) != 0) {
            error = fat_error::is_directory;
            return -1;
        }
        if ((e[fmt::dir_attributes] & (fmt::attr_read_only | fmt::attr_volume_label)) != 0) {
            error = fat_error::access_denied;
            return -1;
        }
        const int node = attach_node(v, p.dir, static_cast<std::size_t>(p.index), error);
        if (node < 0) return -1;
        const int handle = new_handle(v, node, true);
        // An existing file keeps its directory entry and long name and is emptied through a
        // handle. The flush writes the empty entry before the caller gets the handle, and only
        // then are the old clusters free for new data. If either step fails, the handle is closed
        // again.
        error = truncate_file(v, handle, 0);
        if (error == fat_error::none) error = flush_file(v, handle);
        if (error != fat_error::none) {
            close_file(v, handle);
            return -1;
        }
        return handle;
    }
    std::size_t slot = 0;
    error = free_slot(v, p.dir, slot);
    if (error != fat_error::none) return -1;
    const auto e = entry_of(p.dir, slot);
    // The slot may hold a deleted entry, so it is cleared first. The zeros also give the new file
    // size 0 and no first cluster; clusters come with the first write.
    std::fill(e.begin(), e.end(), 0);
    const std::array<std::uint8_t, 11> name = fmt::short_name_bytes(path.back());
    std::copy(name.begin(), name.end(), e.begin());
    e[fmt::dir_attributes] = fmt::attr_archive;
    stamp_now(v, e, true);
    if (!write_entry_sector(v, p.dir, slot)) {
        error = fat_error::io;
        return -1;
    }
    const int node = attach_node(v, p.dir, slot, error);
    if (node < 0) return -1;
    error = fat_error::none;
    return new_handle(v, node, true);
}

} // namespace

int create_file(fat_volume& v, const path_parts& path, fat_error& error) {
    return create(v, path, false, error);
}

int create_new_file(fat_volume& v, const path_parts& path, fat_error& error) {
    return create(v, path, true, error);
}

long read_file(fat_volume& v, int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
               fat_error& error) {
    bool writable = false;
    fat_node* node = node_of(v, handle, writable);
    if (node == nullptr) {
        error = fat_error::bad_handle;
        return -1;
    }
    error = fat_error::none;
    // Reading at or past the end is not an error: it gives 0 bytes. A read that crosses the end is
    // cut to it, so from offset 900 of a 1000-byte file at most 100 bytes come back.
    if (offset >= node->size) return 0;
    const std::uint64_t bpc = cluster_bytes(v);
    std::uint64_t count = std::min<std::uint64_t>(buffer.size(), node->size - offset);
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        const auto index = static_cast<std::size_t>(at / bpc);
        const std::uint64_t within = at % bpc;
        const std::uint64_t piece = run_bytes(*node, index, within, count - done, bpc);
        if (index >= node->chain.size() ||
            !read_bytes(v, cluster_at(v, node->chain[index]) + within, buffer.data() + done,
                        piece)) {
            error = fat_error::io;
            // When an earlier piece was read, its length is returned with `error` set to io, so a
            // caller has to look at both.
            return done > 0 ? static_cast<long>(done) : -1;
        }
        done += piece;
    }
    return static_cast<long>(done);
}

namespace {

// Grows a node's chain to `clusters`, as far as the disk allows; false when it is full first.
bool grow_chain(fat_volume& v, fat_node& node, std::size_t clusters) {
    while (node.chain.size() < clusters) {
        // The new cluster is marked as the end of a chain before it is linked. That also takes it
        // out of the free clusters, so the next search cannot return it again.
        const std::uint32_t c = find_free_cluster(v);
        if (c == 0) return false;
        fat_set(v, c, fmt::fat_end_mark(v.geometry.kind));
        if (node.chain.empty())
            node.first_cluster = c;
        else
            fat_set(v, node.chain.back(), c);
        node.chain.push_back(c);
        // The first cluster may have changed, so the entry has to be written even if no data
        // follows. When the disk is full half-way, the clusters gained so far stay in the chain.
        node.entry_changed = true;
    }
    return true;
}

long write_span(fat_volume& v, fat_node& node, std::uint64_t offset, const std::uint8_t* data,
                std::uint64_t count, fat_error& error) {
    const std::uint64_t bpc = cluster_bytes(v);
    const std::uint64_t limit = 0xFFFFFFFFu;
    if (offset >= limit) return 0;
    // FAT stores a file's size in 32 bits, so a file ends at 4294967295 bytes. What would go past
    // that is cut off, and the caller sees a shorter count.
    count = std::min(count, limit - offset);
    // Rounded up to whole clusters: 100 bytes at offset 1000 end at 1100 and need three clusters
    // of 512.
    const std::size_t need = static_cast<std::size_t>((offset + count + bpc - 1) / bpc);
    if (!grow_chain(v, node, need)) {
        // On a full disk, as much is written as the chain can hold. If that chain of three stops
        // at two clusters, there is room for 1024 bytes, and 24 of the 100 are written.
        const std::uint64_t room = node.chain.size() * bpc;
        count = room > offset ? room - offset : 0;
    }
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        const auto index = static_cast<std::size_t>(at / bpc);
        const std::uint64_t within = at % bpc;
        const std::uint64_t piece = run_bytes(node, index, within, count - done, bpc);
        if (!write_bytes(v, cluster_at(v, node.chain[index]) + within, data + done, piece)) {
            error = fat_error::io;
            break;
        }
        start_writeback(v, piece);
        done += piece;
    }
    // The size grows by what was really written, and a write inside the file leaves it alone.
    // After an error part-way, the bytes that did go out still count.
    if (offset + done > node.size) {
        node.size = static_cast<std::uint32_t>(offset + done);
    }
    if (done > 0) node.entry_changed = true;
    return static_cast<long>(done);
}

} // namespace

long write_file(fat_volume& v, int handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                fat_error& error) {
    bool writable = false;
    fat_node* node = node_of(v, handle, writable);
    error = fat_error::none;
    if (node == nullptr || !writable) {
        error = fat_error::bad_handle;
        return -1;
    }
    if (v.read_only) {
        error = fat_error::write_protected;
        return -1;
    }
    // A gap between the end and `offset` reads as zeros.
    while (node->size < offset) {
        // A cluster fresh from the free list still holds what its last owner wrote, so the gap has
        // to be filled with real zeros. It is done in pieces of at most 4096 bytes, and the file's
        // size moves along with them.
        static const std::array<std::uint8_t, 4096> zeros{};
        const std::uint64_t gap = std::min<std::uint64_t>(zeros.size(), offset - node->size);
        const long put = write_span(v, *node, node->size, zeros.data(), gap, error);
        if (put <= 0 || static_cast<std::uint64_t>(put) < gap)
            return error == fat_error::none ? 0 : -1;
    }
    const long put = write_span(v, *node, offset, data.data(), data.size(), error);
    if (put == 0 && !data.empty() && error != fat_error::none) return -1;
    // write_span reports a full disk, or the size limit, just by a smaller count; here that
    // becomes an error while the count is still returned.
    if (put < static_cast<long>(data.size()) && error == fat_error::none)
        error = fat_error::disk_full;
    return put;
}

fat_error truncate_file(fat_volume& v, int handle, std::uint64_t size) {
    bool writable = false;
    fat_node* node = node_of(v, handle, writable);
    if (node == nullptr || !writable) return fat_error::bad_handle;
    // Growing is a write of no bytes at the new end: write_file fills the gap before it with
    // zeros. Whether it succeeded is then read from the size the file has reached.
    if (size > node->size) {
        fat_error error = fat_error::none;
        static const std::uint8_t none = 0;
        const long put =
            write_file(v, handle, size, std::span<const std::uint8_t>(&none, 0), error);
        return put < 0 ? error : node->size == size ? fat_error::none : fat_error::disk_full;
    }
    const std::uint64_t bpc = cluster_bytes(v);
    // The number of clusters still needed, rounded up: 700 bytes keep two clusters of 512, and 0
    // bytes keep none.
    const std::size_t keep = static_cast<std::size_t>((size + bpc - 1) / bpc);
    if (keep < node->chain.size()) {
        // The tail stays allocated until the shorter entry is on the disk.
        node->release_after_entry.insert(node->release_after_entry.end(),
                                         node->chain.begin() + static_cast<std::ptrdiff_t>(keep),
                                         node->chain.end());
        // The list is cut after the tail was copied from it. The last cluster kept is then marked
        // as the end in the FAT in memory, while the tail's own entries stay in use there, so
        // find_free_cluster cannot hand them out before write_node frees them.
        node->chain.resize(keep);
        if (keep == 0)
            node->first_cluster = 0;
        else
            fat_set(v, node->chain.back(), fmt::fat_end_mark(v.geometry.kind));
    }
    node->size = static_cast<std::uint32_t>(size);
    node->entry_changed = true;
    return fat_error::none;
}

std::uint64_t file_size(const fat_volume& v, int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= v.handles.size() ||
        !v.handles[static_cast<std::size_t>(handle)].open)
        return 0;
    return v.nodes[static_cast<std::size_t>(v.handles[static_cast<std::size_t>(handle)].node)].size;
}

fat_error flush_file(fat_volume& v, int handle) {
    bool writable = false;
    fat_node* node = node_of(v, handle, writable);
    if (node == nullptr) return fat_error::bad_handle;
    // Nothing can have changed on a read-only volume, so this is success and not write_protected.
    if (v.read_only) return fat_error::none;
    return write_node(v, *node);
}

fat_error close_file(fat_volume& v, int handle) {
    bool writable = false;
    fat_node* node = node_of(v, handle, writable);
    if (node == nullptr) return fat_error::bad_handle;
    fat_error error = fat_error::none;
    // The node is written each time one of its handles closes, not just the last. The handle is
    // given up even when that write fails, and the failure is returned.
    if (!v.read_only) error = write_node(v, *node);
    v.handles[static_cast<std::size_t>(handle)].open = false;
    // The last handle of a deleted or replaced file is gone, so its clusters have no owner left
    // and are freed here. For a file that still has its entry the chain stays, as the entry leads
    // to it.
    if (--node->handles == 0 && !node->attached && !v.read_only) {
        release_chain(v, node->chain);
        release_chain(v, node->release_after_entry);
        node->chain.clear();
        node->release_after_entry.clear();
        if (!write_fat(v) && error == fat_error::none) error = fat_error::io;
    }
    return error;
}

fat_error delete_file(fat_volume& v, const path_parts& path) {
    if (v.read_only) return fat_error::write_protected;
    place p;
    const fat_error found = find_place(v, path, p);
    if (found != fat_error::none) return found;
    if (p.index < 0) return fat_error::not_found;
    const auto index = static_cast<std::size_t>(p.index);
    const auto e = entry_of(p.dir, index);
    if ((e[fmt::dir_attributes] & fmt::attr_directory) != 0) return fat_error::is_directory;
    if ((e[fmt::dir_attributes] & fmt::attr_read_only) != 0) return fat_error::access_denied;
    std::vector<std::uint32_t> chain;
    // The chain is read before anything changes, so a file with a broken chain is refused while
    // its entry and long name are still whole.
    if (read_chain(v, entry_cluster(v, e), chain) != fat_error::none) return fat_error::damaged;
    if (!drop_long_name(v, p.dir, index)) return fat_error::io;
    e[0] = fmt::dir_deleted_marker;
    // The deleted entry must be on the disk before its clusters are freed. In the other order, a
    // stop could leave an entry that leads to free clusters, which later files would share.
    if (!write_entry_sector(v, p.dir, index) || !sync_image(v)) return fat_error::io;
    let_go_of(v, entry_offset(v, p.dir, index), chain);
    return write_fat(v) ? fat_error::none : fat_error::io;
}

fat_error rename_entry(fat_volume& v, const path_parts& from, const path_parts& to) {
    if (v.read_only) return fat_error::write_protected;
    place source;
    fat_error error = find_place(v, from, source);
    if (error != fat_error::none) return error;
    if (source.index < 0) return fat_error::not_found;
    place target;
    error = find_place(v, to, target);
    if (error != fat_error::none) return error;
    // A rename does not overwrite. A name that differs from the present one in nothing finds the
    // entry itself and is refused the same way.
    if (target.index >= 0) return fat_error::exists;
    const auto from_index = static_cast<std::size_t>(source.index);
    const std::array<std::uint8_t, 11> name = fmt::short_name_bytes(to.back());
    const std::uint64_t old_at = entry_offset(v, source.dir, from_index);
    // The entry stays where it is, so a node open on it keeps its entry_at and needs no update.
    if (target.dir.cluster == source.dir.cluster) {
        // In place: the new name in one sector write; the long name, which no longer fits the
        // short one, goes first.
        if (!drop_long_name(v, source.dir, from_index)) return fat_error::io;
        const auto e = entry_of(source.dir, from_index);
        std::copy(name.begin(), name.end(), e.begin());
        e[fmt::dir_case_flags] = 0;
        return write_entry_sector(v, source.dir, from_index) ? fat_error::none : fat_error::io;
    }
    const auto e = entry_of(source.dir, from_index);
    // A directory holds its parent's cluster in its ".." entry, which a move would leave pointing
    // at the old parent.
    if ((e[fmt::dir_attributes] & fmt::attr_directory) != 0) return fat_error::access_denied;
    fmt::dir_entry moved{};
    std::copy(e.begin(), e.end(), moved.begin());
    std::copy(name.begin(), name.end(), moved.begin());
    moved[fmt::dir_case_flags] = 0;
    std::size_t slot = 0;
    // The slot is found before the old entry is touched, so a full target directory or a full disk
    // leaves the source as it was.
    error = free_slot(v, target.dir, slot);
    if (error != fat_error::none) return error;
    // The old entry goes first: a stop between leaves lost clusters, never two entries on them.
    if (!drop_long_name(v, source.dir, from_index)) return fat_error::io;
    e[0] = fmt::dir_deleted_marker;
    if (!write_entry_sector(v, source.dir, from_index) || !sync_image(v)) return fat_error::io;
    // Taken after free_slot, which may have enlarged the target's bytes and so moved them.
    const auto t = entry_of(target.dir, slot);
    std::copy(moved.begin(), moved.end(), t.begin());
    if (!write_entry_sector(v, target.dir, slot)) return fat_error::io;
    // A file open under the old name must write its next size and first cluster into the new
    // entry, not into the deleted one.
    const int open = node_at(v, old_at);
    if (open >= 0)
        v.nodes[static_cast<std::size_t>(open)].entry_at = entry_offset(v, target.dir, slot);
    return fat_error::none;
}

fat_error replace_file(fat_volume& v, const path_parts& from, const path_parts& to) {
    if (v.read_only) return fat_error::write_protected;
    place source;
    fat_error error = find_place(v, from, source);
    if (error != fat_error::none) return error;
    if (source.index < 0) return fat_error::not_found;
    const auto from_index = static_cast<std::size_t>(source.index);
    if ((entry_of(source.dir, from_index)[fmt::dir_attributes] & fmt::attr_directory) != 0)
        return fat_error::is_directory;
    // The finished file's chain and entry on the disk first.
    const std::uint64_t from_at = entry_offset(v, source.dir, from_index);
    const int from_node = node_at(v, from_at);
    if (from_node >= 0) {
        error = write_node(v, v.nodes[static_cast<std::size_t>(from_node)]);
        if (error != fat_error::none) return error;
        // write_node changed the entry on the disk but not this view. Without loading it again,
        // the old size and first cluster would be copied into the target below.
        error = load_dir(v, source.dir.cluster, source.dir);
        if (error != fat_error::none) return error;
    } else if (v.fat_dirty && (!write_fat(v) || !sync_image(v))) {
        // A closed file's data and chain reached the disk as it closed: only FAT changes made
        // since then need a sync before the entry.
        return fat_error::io;
    }
    place target;
    error = find_place(v, to, target);
    if (error != fat_error::none) return error;
    // With nothing to replace, the work is a plain rename. The finished file has been written by
    // then, so its entry is complete.
    if (target.index < 0) return rename_entry(v, from, to);
    const auto to_index = static_cast<std::size_t>(target.index);
    // Replacing a file by itself has to stop here; further on its entry would be marked deleted
    // and its chain freed.
    if (target.dir.cluster == source.dir.cluster && to_index == from_index) return fat_error::none;
    const auto t = entry_of(target.dir, to_index);
    if ((t[fmt::dir_attributes] & fmt::attr_directory) != 0) return fat_error::is_directory;
    if ((t[fmt::dir_attributes] & (fmt::attr_read_only | fmt::attr_volume_label)) != 0)
        return fat_error::access_denied;
    std::vector<std::uint32_t> old_chain;
    if (read_chain(v, entry_cluster(v, t), old_chain) != fat_error::none) return fat_error::damaged;
    const auto s = entry_of(source.dir, from_index);
    const std::uint32_t new_first = entry_cluster(v, s);
    const std::uint32_t new_size = fmt::get_le32(s, fmt::dir_size);
    const std::uint64_t to_at = entry_offset(v, target.dir, to_index);
    // The target keeps its name, long name and attributes; it takes the new chain, size and time.
    auto take_new = [&](std::span<std::uint8_t> e) {
        set_entry_cluster(v, e, new_first);
        fmt::put_le32(e, fmt::dir_size, new_size);
        e[fmt::dir_attributes] |= fmt::attr_archive;
        stamp_now(v, e, false);
    };
    if (target.dir.cluster == source.dir.cluster &&
        sector_of(v, from_index) == sector_of(v, to_index)) {
        // With both entries in one sector, a single write takes the new chain into the target and
        // deletes the source. Both changes must be made in the view that is written, which is why
        // the source is marked in target.dir.
        take_new(t);
        entry_of(target.dir, from_index)[0] = fmt::dir_deleted_marker;
        if (!write_entry_sector(v, target.dir, to_index) || !sync_image(v)) return fat_error::io;
    } else {
        // Across two sectors the source goes first: a stop between the writes leaves the new data
        // without an entry and the old target intact, not two entries on the same clusters.
        s[0] = fmt::dir_deleted_marker;
        if (!write_entry_sector(v, source.dir, from_index) || !sync_image(v)) return fat_error::io;
        if (target.dir.cluster == source.dir.cluster)
            entry_of(target.dir, from_index)[0] = fmt::dir_deleted_marker;
        take_new(t);
        if (!write_entry_sector(v, target.dir, to_index) || !sync_image(v)) return fat_error::io;
    }
    // Handles open on the finished file now reach it at the target; those on the old target
    // keep its clusters until they close.
    const int old_node = node_at(v, to_at);
    // The replaced file's node is detached before the moved node takes over to_at. In the other
    // order, two attached nodes would have the same entry and node_at could find the wrong one.
    if (old_node >= 0)
        v.nodes[static_cast<std::size_t>(old_node)].attached = false;
    else
        release_chain(v, old_chain);
    const int moved = node_at(v, from_at);
    if (moved >= 0) v.nodes[static_cast<std::size_t>(moved)].entry_at = to_at;
    return write_fat(v) ? fat_error::none : fat_error::io;
}

fat_error make_directory(fat_volume& v, const path_parts& path) {
    if (v.read_only) return fat_error::write_protected;
    place p;
    fat_error error = find_place(v, path, p);
    if (error != fat_error::none) return error;
    if (p.index >= 0) return fat_error::exists;
    std::size_t slot = 0;
    // The parent's slot comes first because finding it may use up a cluster to grow the parent;
    // the new directory's cluster is then looked for in what remains.
    error = free_slot(v, p.dir, slot);
    if (error != fat_error::none) return error;
    const std::uint32_t cluster = find_free_cluster(v);
    if (cluster == 0) return fat_error::disk_full;
    std::vector<std::uint8_t> bytes(cluster_bytes(v), 0);
    fmt::dir_entry e{};
    // An entry's name is padded with spaces, while its other fields start as zeros. This entry
    // serves as the pattern for ".", ".." and the one in the parent, so the three carry the same
    // time.
    e.fill(' ');
    std::fill(e.begin() + fmt::dir_attributes, e.end(), 0);
    e[fmt::dir_attributes] = fmt::attr_directory;
    stamp_now(v, e, true);
    fmt::dir_entry dot = e;
    dot[0] = '.';
    set_entry_cluster(v, dot, cluster);
    fmt::dir_entry dotdot = e;
    dotdot[0] = '.';
    dotdot[1] = '.';
    // A parent that is the root is written as 0, on FAT32 too, where the root does have a cluster
    // number.
    set_entry_cluster(v, dotdot, is_root_cluster(v, p.dir.cluster) ? 0 : p.dir.cluster);
    std::copy(dot.begin(), dot.end(), bytes.begin());
    std::copy(dotdot.begin(), dotdot.end(), bytes.begin() + fmt::dir_entry_bytes);
    if (!write_bytes(v, cluster_at(v, cluster), bytes.data(), bytes.size())) return fat_error::io;
    fat_set(v, cluster, fmt::fat_end_mark(v.geometry.kind));
    // The directory's contents and its chain are on the disk before the parent names it. A stop
    // before the last write leaves one cluster without an owner and no half-made directory.
    if (!write_fat(v) || !sync_image(v)) return fat_error::io;
    const auto entry = entry_of(p.dir, slot);
    std::copy(e.begin(), e.end(), entry.begin());
    const std::array<std::uint8_t, 11> name = fmt::short_name_bytes(path.back());
    std::copy(name.begin(), name.end(), entry.begin());
    set_entry_cluster(v, entry, cluster);
    return write_entry_sector(v, p.dir, slot) ? fat_error::none : fat_error::io;
}

std::uint64_t free_bytes(const fat_volume& v) {
    return std::uint64_t{v.free_clusters} * v.geometry.bytes_per_cluster();
}

bool format_floppy_image(const std::filesystem::path& path, const std::string& label,
                         std::string& cause) {
    // The 1.44 MB floppy: 2880 sectors of 512 bytes, 18 a track on 2 heads, one a cluster, one
    // reserved, two FATs of 9 sectors, 224 root entries, media byte F0h.
    constexpr std::size_t sectors = 2880;
    std::vector<std::uint8_t> image(sectors * 512, 0);
    const std::span<std::uint8_t> boot(image.data(), 512);
    boot[fmt::boot_jump] = 0xEB;
    // The jump skips 0x3C bytes after its own two, so it lands at 2 + 0x3C = 0x3E, where the boot
    // code is placed below.
    boot[1] = 0x3C;
    boot[2] = 0x90;
    const char oem[] = "QUORVEL ";
    std::copy(oem, oem + 8, boot.begin() + 3);
    fmt::put_le16(boot, fmt::bpb_bytes_per_sector, 512);
    boot[fmt::bpb_sectors_per_cluster] = 1;
    fmt::put_le16(boot, fmt::bpb_reserved_sectors, 1);
    boot[fmt::bpb_fat_count] = 2;
    fmt::put_le16(boot, fmt::bpb_root_entries, 224);
    fmt::put_le16(boot, fmt::bpb_total_sectors_16, sectors);
    boot[fmt::bpb_media] = 0xF0;
    fmt::put_le16(boot, fmt::bpb_fat_sectors_16, 9);
    fmt::put_le16(boot, fmt::bpb_sectors_per_track, 18);
    fmt::put_le16(boot, fmt::bpb_heads, 2);
    boot[fmt::bpb_drive_number] = 0x00;
    boot[fmt::bpb_extended_signature] = 0x29;
    std::array<std::uint8_t, 11> name;
    name.fill(' ');
    // The label is cut at 11 bytes and filled up with spaces; it is stored as given, without a
    // change of case.
    for (std::size_t i = 0; i < label.size() && i < name.size(); ++i)
        name[i] = static_cast<std::uint8_t>(label[i]);
    std::copy(name.begin(), name.end(), boot.begin() + fmt::bpb_volume_label);
    const char kind[] = "FAT12   ";
    std::copy(kind, kind + 8, boot.begin() + fmt::bpb_file_system_type);
    // The boot code starts no system: it stops the machine.
    const std::size_t code = 0x3E;
    // The jump leads back to the halt, so an interrupt that wakes the processor in spite of cli
    // just halts it again.
    const std::uint8_t halt[] = {0xFA, 0xF4, 0xEB, 0xFD}; // cli; hlt; jmp $-1
    std::copy(std::begin(halt), std::end(halt), boot.begin() + code);
    fmt::put_le16(boot, fmt::boot_signature, fmt::boot_signature_word);
    for (std::size_t copy = 0; copy < 2; ++copy) {
        // The copies start at sectors 1 and 10. Their first three bytes fill entries 0 and 1,
        // which stand for no cluster: read as FAT12 they are 0xFF0, which repeats the media byte,
        // and 0xFFF.
        std::uint8_t* fat = image.data() + 512 * (1 + 9 * copy);
        fat[0] = 0xF0;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
    }
    // The root directory follows the reserved sector and both FATs: 1 + 2 * 9 = 19. Its 224
    // entries of 32 bytes take 14 sectors, so the data begins at sector 33.
    std::uint8_t* root = image.data() + 512 * 19;
    std::copy(name.begin(), name.end(), root);
    root[fmt::dir_attributes] = fmt::attr_volume_label;
    // A file already at this path is emptied and overwritten.
    image_fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0) {
        cause = "cannot be created";
        return false;
    }
    if (!transfer_all(::pwrite, out.fd, image.data(), image.size(), 0)) {
        cause = "cannot be written";
        return false;
    }
    return true;
}

const char* describe(fat_error error) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a value is added. The text after the switch serves a number outside the
    // enumeration.
    switch (error) {
    case fat_error::none: return "no error";
    case fat_error::not_found: return "file not found";
    case fat_error::path_not_found: return "path not found";
    case fat_error::exists: return "file exists";
    case fat_error::is_directory: return "is a directory";
    case fat_error::not_directory: return "not a directory";
    case fat_error::write_protected: return "write-protected";
    case fat_error::access_denied: return "access denied";
    case fat_error::disk_full: return "disk full";
    case fat_error::directory_full: return "directory full";
    case fat_error::damaged: return "damaged file system";
    case fat_error::io: return "image read or write failed";
    case fat_error::bad_name: return "invalid name";
    case fat_error::bad_handle: return "invalid handle";
    }
    return "unknown error";
}

} // namespace qv::fatimage
