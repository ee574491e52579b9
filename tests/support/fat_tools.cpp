/*
 * Builds FAT disk images by running external programs, then fills, lists, copies out and checks
 * the volumes inside them. The programs run through run_program_with_args with the shared
 * tool_env, under a path found by which_tool. The byte offset from volume_offset is what the
 * mtools and fsck helpers need to find a volume behind a partition table. Partition tables and raw
 * patches involve no tool: patch_image writes them straight into the image file.
 */
#include "fat_tools.h"

#include "run_program.h"
#include "temp_dir.h"

#include <fstream>
#include <sstream>

namespace qv::test {

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> tool_env{{"MTOOLS_SKIP_CHECK", "1"},
                                                  {"MTOOLS_NO_VFAT", "0"}};

// The first directory holding the tool wins. The sbin directories are tried because mkfs.fat and
// fsck.fat often live there, outside an ordinary user's PATH. With no match the bare name is
// returned.
std::string which_tool(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/sbin/", "/bin/"})
        if (fs::exists(std::string(dir) + tool)) return std::string(dir) + tool;
    return tool;
}

} // namespace

const std::vector<image_kind>& image_kinds() {
    // Sizes cover the whole image, so a partitioned kind loses 1024 KB ahead of its volume: 6144
    // KB leaves 5120 KB.
    static const std::vector<image_kind> kinds{
        {"floppy_fat12", 12, 1440, false, true},
        {"fat12", 12, 4096, false, false},
        {"fat16", 16, 32768, false, false},
        {"fat32", 32, 66 * 1024, false, false},
        {"partitioned_fat12", 12, 6144, true, false},
        {"partitioned_fat16", 16, 34816, true, false},
        {"partitioned_fat32", 32, 68 * 1024, true, false},
    };
    return kinds;
}

// Gives 1048576 for partitioned kinds. It must agree with the --offset=2048 and the first sector
// 2048 used in make_image.
std::uint64_t volume_offset(const image_kind& kind) {
    return kind.partitioned ? 2048u * 512u : 0u;
}

bool make_image(const fs::path& path, const image_kind& kind) {
    std::error_code ignored;
    fs::remove(path, ignored);
    {
        // resize_file needs an existing file, so an empty one is created and closed first.
        std::ofstream out(path, std::ios::binary);
        if (!out) return false;
    }
    fs::resize_file(path, std::uint64_t{kind.size_kb} * 1024, ignored);
    // A successful resize_file clears the error code, so an error left by remove cannot cause a
    // failure here.
    if (ignored) return false;
    if (kind.floppy) {
        const program_result made = run_program_with_args(
            which_tool("mformat"), {"-i", path.string(), "-f", "1440", "-v", "QVTEST", "::"},
            tool_env);
        return made.exit_code == 0;
    }
    std::vector<std::string> args{"-F", std::to_string(kind.fat_bits), "-n", "QVTEST"};
    // One sector per cluster keeps the cluster count above the 65525 that FAT32 needs: 66 * 1024
    // KB is 135168 sectors.
    if (kind.fat_bits == 32) args.insert(args.end(), {"-s", "1"});
    // mkfs.fat counts this offset in sectors, whereas volume_offset counts bytes.
    if (kind.partitioned) args.push_back("--offset=2048");
    args.push_back(path.string());
    const program_result made = run_program_with_args(which_tool("mkfs.fat"), args, tool_env);
    if (made.exit_code != 0) return false;
    if (!kind.partitioned) return true;
    // Two sectors per KB, less those before the partition: 6144 KB gives 12288 - 2048 = 10240.
    const std::uint32_t sectors = kind.size_kb * 2 - 2048;
    const std::uint8_t type = kind.fat_bits == 12 ? 0x01 : kind.fat_bits == 16 ? 0x06 : 0x0C;
    return write_partition_table(path, {{0x80, type, 2048, sectors}});
}

// Replaces the whole first sector, so anything there before is lost. Entries past the fourth are
// ignored, and the cylinder/head/sector fields stay zero, leaving only the LBA fields to locate a
// partition.
bool write_partition_table(const fs::path& image, const std::vector<partition_entry>& entries) {
    std::vector<std::uint8_t> sector(512, 0);
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
        std::uint8_t* p = sector.data() + 446 + 16 * i;
        p[0] = entries[i].status;
        p[4] = entries[i].type;
        // Stored little-endian: 2048 (0x800) becomes 00 08 00 00.
        for (int b = 0; b < 4; ++b) {
            p[8 + b] = static_cast<std::uint8_t>(entries[i].first_lba >> (8 * b));
            p[12 + b] = static_cast<std::uint8_t>(entries[i].sectors >> (8 * b));
        }
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return patch_image(image, 0, sector);
}

tool_result run_mtool(const std::string& tool, const fs::path& image, std::uint64_t offset,
                      const std::vector<std::string>& args) {
    // With offset 1048576 the image argument ends in "@@1048576"; at offset 0 the suffix is left
    // out.
    std::vector<std::string> all{"-i", image.string() +
                                           (offset != 0 ? "@@" + std::to_string(offset) : "")};
    all.insert(all.end(), args.begin(), args.end());
    const program_result r = run_program_with_args(which_tool(tool), all, tool_env);
    return {r.exit_code, r.out, r.err};
}

// fsck.fat is given a file that starts with the volume, so for a nonzero offset everything from
// there to the image's end is copied out. The check therefore never touches the partitioned image
// itself.
tool_result check_volume(const fs::path& image, std::uint64_t offset) {
    fs::path volume = image;
    temp_dir copy("qv-fsck-");
    if (offset != 0) {
        volume = copy.path / "volume.img";
        std::ifstream in(image, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        // The stream closes at the end of this block, which flushes the copy before fsck.fat reads
        // it.
        std::ofstream out(volume, std::ios::binary);
        out << in.rdbuf();
    }
    const program_result r =
        run_program_with_args(which_tool("fsck.fat"), {"-n", volume.string()}, tool_env);
    return {r.exit_code, r.out, r.err};
}

// Works as a list of permitted lines: one unknown line makes the result false, and an empty report
// gives true. The exit status is not considered here.
bool fsck_found_only_lost_clusters(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
            line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos ||
            line.rfind("Free cluster summary uninitialized", 0) == 0)
            continue;
        return false;
    }
    return true;
}

bool put_tree(const fs::path& image, std::uint64_t offset, const fs::path& dir) {
    std::vector<std::string> args{"-s", "-Q"};
    for (const auto& entry : fs::directory_iterator(dir)) args.push_back(entry.path().string());
    // Only the two options are present, so the directory is empty and mcopy would have no source.
    if (args.size() == 2) return true;
    args.push_back("::/");
    return run_mtool("mcopy", image, offset, args).exit_code == 0;
}

bool take_tree(const fs::path& image, std::uint64_t offset, const fs::path& dir) {
    fs::create_directories(dir);
    const tool_result listed = run_mtool("mdir", image, offset, {"-b", "::/"});
    if (listed.exit_code != 0) return listed.out.empty();
    if (listed.out.empty()) return true;
    return run_mtool("mcopy", image, offset, {"-s", "-n", "::/*", dir.string() + "/"}).exit_code ==
           0;
}

std::vector<std::uint8_t> read_image_bytes(const fs::path& image, std::uint64_t at,
                                           std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // Cut to what was really read: a range crossing the end comes back shorter, and an unopened
    // image gives an empty vector.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool patch_image(const fs::path& image, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
    // Opening for both reading and writing keeps the existing contents and fails on a missing file
    // instead of creating one.
    std::fstream io(image, std::ios::binary | std::ios::in | std::ios::out);
    if (!io) return false;
    io.seekp(static_cast<std::streamoff>(at));
    io.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(io);
}

} // namespace qv::test
